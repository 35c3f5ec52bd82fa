#pragma once

// Looks the controller dialogs share: the mapping editor's group boxes and the error box
// that goes through the modal queue.
#include <QByteArray>
#include <QString>

class QGroupBox;
class QMessageBox;
class QWidget;

namespace dj {

// A group box in the mapping editor's style (checkable ones start unchecked), rewritten for
// the light theme when it is in force.
QGroupBox* mappingGroupBox(QWidget* parent, const QByteArray& objectName, const QString& title, bool checkable);

// The controller pages' box look (black, or white in the light theme), on any message box.
void styleMessageBox(QMessageBox* box);

// A critical "Error" box with Ok, shown through the modal queue; the caller does not wait.
void queueErrorBox(QWidget* parent, const QString& text);

} // namespace dj
