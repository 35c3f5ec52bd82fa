#include "view/widgets/rename_cue_window.h"

#include "core/global_settings.h"

namespace dj::view {

namespace {

const char* const kButtonSheet
    = "QPushButton { background-color: #191919; border-style: solid; border-width: 1px; border-radius: 1px; "
      "border-color: #60b1d6; padding: 6px; color: #b3b3b3; font-family: \"roboto\"; font-weight: bold; "
      "font-size: 12px;}QPushButton:hover { background-color: #2b2b2b; color: #ffffff;}QPushButton:pressed { "
      "background-color: #141414; color: #4C4C4C;}QPushButton:disabled { border-color: #111111; color: #4C4C4C; "
      "background-color: rgba(38, 38, 38, 50%);}QPushButton::menu-indicator{background: transparent;}";
const char* const kLineEditSheet
    = "QLineEdit { background-color: #666666; color: #E6E6E6; border-style: solid; border-width: 1px; "
      "border-color: #595959;}QLineEdit:disabled { background-color: #8C8C8C; color: #BFBFBF; border-style: solid; "
      "border-width: 1px; border-color: #595959;}";
const char* const kDialogSheet
    = "QDialog { background-color: #000000;}QPushButton { color: #E6E6E6; font-weight: bold; text-align: center;}"
      "QLabel { color: #E6E6E6; font-weight: bold;}";

} // namespace

rename_cue_window::rename_cue_window(QWidget* parent, const QString& cueName)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_edit(cueName, this)
    , m_done(tr("Done"), this)
{
    setWindowTitle(tr("Rename Cue"));
    setMaximumSize(363, 28);
    // No layout: the field and the button sit side by side at fixed places.
    m_edit.setObjectName(QStringLiteral("cueName"));
    m_edit.setGeometry(0, 0, 300, 28);
    m_done.setGeometry(300, 0, 63, 28);

    QString buttonSheet = global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kButtonSheet));
    global_settings.convertStyleSheetPalette(buttonSheet);
    m_done.setStyleSheet(buttonSheet);
    m_edit.setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kLineEditSheet)));
    setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kDialogSheet)));

    // Return presses the button; pressing, not clicking, accepts.
    m_done.setAutoDefault(true);
    m_edit.selectAll();
    connect(&m_done, &QPushButton::pressed, this, qOverload<>(&rename_cue_window::done));
}

void rename_cue_window::done()
{
    accept();
}

} // namespace dj::view
