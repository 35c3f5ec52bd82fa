/*
 * Gives the controller dialogs their shared look by passing fixed style sheets through the theme
 * conversion of the global settings. The error box takes its style from the same function that
 * callers can use on their own message boxes. The theme is read when a box is styled, so a later
 * theme change does not reach it through this code.
 */
#include "settings/controllers/DialogStyles.h"

#include "core/global_settings.h"
#include "view/widgets/ModalDialogManager.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QMessageBox>

namespace dj {

namespace {

const char* const kMappingGroupSheet
    = "QGroupBox { border: 2px solid #333333; margin-top: 12px; font-weight: bold; color: #ffffff; }\n"
      "QGroupBox::title { subcontrol-origin: margin; left: 8px; background: transparent; color: #ffffff; }\n"
      "QLabel, QCheckBox, QRadioButton { color: #b3b3b3; }";
const char* const kErrorBoxButtonSheet
    = "QPushButton { background-color: #191919; border: 1px solid #60b1d6; padding: 6px; color: #b3b3b3;"
      " font-weight: bold; font-family: roboto; font-size: 12px; min-width: 75px; min-height: 23px; }\n"
      "QPushButton:hover { background-color: #2b2b2b; color: #ffffff; }\n"
      "QPushButton:pressed { background-color: #141414; color: #4C4C4C; }\n"
      "QLabel { color: #ffffff; font-weight: bold; }";

} // namespace

QGroupBox* mappingGroupBox(QWidget* parent, const QByteArray& objectName, const QString& title, bool checkable)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setCheckable(checkable);
    // Qt checks a group box when it becomes checkable, so it is unchecked here; its contents then
    // stay disabled until the user ticks it.
    if (checkable)
        box->setChecked(false);
    box->setStyleSheet(QString::fromLatin1(kMappingGroupSheet));
    if (global_settings.isLightTheme())
        global_settings.convertWidgetToLightTheme(box);
    return box;
}

void styleMessageBox(QMessageBox* box)
{
    QString buttons = global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kErrorBoxButtonSheet));
    // The palette conversion changes the string in place, hence the named variable.
    global_settings.convertStyleSheetPalette(buttons);
    box->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QStringLiteral("QDialog {background:#000000;}")) + buttons);
}

void queueErrorBox(QWidget* parent, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Critical, QCoreApplication::translate("midi_message_edit", "Error"), text,
        QMessageBox::Ok, parent);
    // The box is styled before it is handed over, so it has its look whenever the queue shows it.
    box->setObjectName(QStringLiteral("controlEditorError"));
    styleMessageBox(box);
    ModalDialogManager::instance()->addDialog(box);
}

} // namespace dj
