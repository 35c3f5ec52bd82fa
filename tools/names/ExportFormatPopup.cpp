/*
 * Runs the name dialog on the widgets that makeNameRow builds: the constructor styles and connects
 * them, and accept() puts the typed text through three tests in order, empty, malformed, taken.
 * The first test that fails shows its reason through refuse() and returns without reaching done(),
 * so the dialog stays open.
 */
#include "tools/names/ExportFormatPopup.h"

#include "tools/names/NameBoxes.h"
#include "view/widgets/NameDialogStyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace dj::namestyle;

namespace {

const char* const kPopupEditSheet
    = "QLineEdit { background-color: #141414; color: #b3b3b3; border-style: solid; border-width: 2px; "
      "border-color: #222222; margin: 1px;}QLineEdit:disabled { background-color: #8C8C8C; color: #BFBFBF; "
      "border-style: solid; border-width: 1px; border-color: #60b1d6;}"
      "QLineEdit QMenu::item { color: #ffffff;}QLineEdit QMenu::item:disabled { color: #a9a9a9;}";
const char* const kPopupSheet
    = "QDialog { background-color: #000000; color: #191919;}QLabel { color: #E6E6E6; font-weight: bold;}";

} // namespace

ExportFormatPopup::ExportFormatPopup(
    QWidget* parent, ENUM_ExportFormatPopupType type, const QString& parentPath, const QString& initialName)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_type(type)
    , m_parentPath(parentPath)
{
    const dj::names::NameRow row = dj::names::makeNameRow(this, 200);
    m_edit = row.edit;
    m_ok = row.ok;
    m_cancel = row.cancel;
    m_message = row.message;
    m_edit->setStyleSheet(themedWithPalette(QString::fromLatin1(kPopupEditSheet)));
    setStyleSheet(themed(kPopupSheet));
    // The field does not take ownership of the validator, which is a member and lives as long as
    // the dialog.
    m_edit->setValidator(&m_validator);

    connect(m_ok, &QPushButton::clicked, this, &ExportFormatPopup::accept);
    connect(m_cancel, &QPushButton::clicked, this, &ExportFormatPopup::reject);
    setWindowTitle(tr("Name"));
    m_edit->setText(initialName);
}

void ExportFormatPopup::accept()
{
    // Trimming serves only the empty test below: a text of " Mix " is kept with its spaces. After
    // a refusal this still holds the refused text, so it counts only once the dialog was accepted.
    enteredName = m_edit->text();
    if (enteredName.trimmed().isEmpty()) {
        refuse(tr("Enter a valid file name first!"));
        return;
    }
    // Comes before the lookup because nameTaken builds a path from the name, where a separator
    // would not be part of a plain name.
    if (const QString refusal = dj::names::refusalOf(enteredName); !refusal.isEmpty()) {
        refuse(refusal);
        return;
    }
    // Streaming playlists are named freely; library names are unique within their folder.
    const bool checked = m_type == ExportFormatPlaylist || m_type == ExportFormatFolder;
    // For a streaming playlist the first operand is false, so the library database is not asked at
    // all.
    if (checked && dj::names::nameTaken(m_parentPath, enteredName)) {
        refuse(m_type == ExportFormatFolder ? tr("A folder with this name already exists!")
                                         : tr("A playlist with this name already exists!"));
        return;
    }
    done(QDialog::Accepted);
}

void ExportFormatPopup::reject()
{
    QDialog::reject();
}

void ExportFormatPopup::refuse(const QString& text)
{
    dj::names::showRefusal(m_message, text);
}
