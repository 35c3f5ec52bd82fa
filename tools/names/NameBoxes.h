#pragma once

// What the two name dialogs share: their row of field and buttons, the refusal boxes and the
// duplicate test.
#include <QString>

class QDialog;
class QLineEdit;
class QPushButton;
class QWidget;

namespace dj::names {

struct NameRow
{
    QLineEdit* edit;
    QPushButton* ok;
    QPushButton* cancel;
};
// Lays out the field (of the given width), "Cancel" and the default "Ok" in the dialog, the
// buttons with the dark look.
NameRow makeNameRow(QDialog* dialog, int editWidth);

// A box with one OK button (Escape too) handed to the popup queue, so the dialog stays open
// and keeps what was typed. sheet is the box's own look; its button gets the dark button.
void queueRefusal(QWidget* dialog, const QString& title, const QString& text, const QString& sheet);

// True when the library holds an item of that name in the playlist-tree folder parentPath
// (names compare exactly).
bool nameTaken(const QString& parentPath, const QString& name);

} // namespace dj::names
