/*
 * Builds a small dialog from a line edit and a button, and accepts it as soon as the button is
 * pressed. The typed text stays in the line edit, where it can be read as long as the dialog
 * lives.
 */
#include "view/widgets/rename_cue_window.h"

#include "view/widgets/NameDialogStyle.h"

namespace dj::view {

namespace {

const char* const kLineEditSheet
    = "QLineEdit { background-color: #666666; color: #E6E6E6; border-style: solid; border-width: 1px; "
      "border-color: #595959;}QLineEdit:disabled { background-color: #8C8C8C; color: #BFBFBF; border-style: solid; "
      "border-width: 1px; border-color: #595959;}";
const char* const kDialogSheet
    = "QDialog { background-color: #000000;}QPushButton { color: #E6E6E6; font-weight: bold; text-align: center;}"
      "QLabel { color: #E6E6E6; font-weight: bold;}";

} // namespace

// The field and the button are members and also children of the dialog. Members are destroyed
// before the QDialog base, so they leave its child list before it deletes what is left there.
rename_cue_window::rename_cue_window(QWidget* parent, const QString& cueName)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_edit(cueName, this)
    , m_done(tr("Done"), this)
{
    setWindowTitle(tr("Rename Cue"));
    setMaximumSize(363, 28);
    // No layout: the field and the button sit side by side at fixed places.
    m_edit.setObjectName(QStringLiteral("cueName"));
    // The field's 300 and the button's 63 add up to the maximum width of 363.
    m_edit.setGeometry(0, 0, 300, 28);
    m_done.setGeometry(300, 0, 63, 28);

    m_done.setStyleSheet(namestyle::buttonSheet());
    m_edit.setStyleSheet(namestyle::themed(kLineEditSheet));
    setStyleSheet(namestyle::themed(kDialogSheet));

    // Return presses the button; pressing, not clicking, accepts.
    m_done.setAutoDefault(true);
    m_edit.selectAll();
    // QDialog::done(int) has the same name, so qOverload<> has to pick the slot without arguments.
    connect(&m_done, &QPushButton::pressed, this, qOverload<>(&rename_cue_window::done));
}

void rename_cue_window::done()
{
    accept();
}

} // namespace dj::view
