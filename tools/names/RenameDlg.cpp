/*
 * Renames in one of two modes, chosen by whether m_track is set. Both constructors end in
 * initView, and accept() goes either to acceptTrack, which has the database rename the file at
 * once, or to acceptName, which only tests the text and leaves it in newName for the caller to
 * apply. Both end a success by emitting accepted() themselves and then calling close(), which
 * passes through reject(), so exec() returns Rejected even then.
 */
#include "tools/names/RenameDlg.h"

#include "core/QFNameValidator.h"
#include "dbase/FPlaylistDatabase.h"
#include "tools/names/NameBoxes.h"
#include "view/widgets/NameDialogStyle.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using namespace dj::dbase;
using namespace dj::namestyle;

namespace {

const char* const kRenameEditSheet
    = "QLineEdit { background-color: #141414; color: #b3b3b3; border-style: solid; border-width: 2px; "
      "border-color: #222222; margin: 1px;}QLineEdit:disabled { background-color: #8C8C8C; color: #BFBFBF; "
      "border-style: solid; border-width: 1px; border-color: #595959;}"
      "QLineEdit QMenu::item { color: #ffffff;}QLineEdit QMenu::item:disabled { color: #a9a9a9;}";
const char* const kRenameSheet = "QDialog { background-color: #000000;}QLabel { color: #E6E6E6; font-weight: bold;}"
                                 "QGroupBox { color: #E6E6E6; font-weight: bold;}";

} // namespace

RenameDlg::RenameDlg(TrackPtr track, QWidget* parent, const QString& title, const QString& initialText)
    : QDialog(parent)
    , oldName(initialText)
    , m_track(std::move(track))
{
    initView(title);
}

// Members are initialised in the order the class declares them: oldName stands before m_playlist,
// so the name is read before the pointer is moved from. Swapping the declarations would break
// that. A null playlist gives an empty old name.
RenameDlg::RenameDlg(InternalPlaylistPtr playlist, const QString& title)
    : QDialog(nullptr)
    , oldName(playlist ? playlist->getName() : QString())
    , m_playlist(std::move(playlist))
{
    initView(title);
}

void RenameDlg::initView(const QString& title)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    m_renameSucceeded = false;
    const dj::names::NameRow row = dj::names::makeNameRow(this, 300);
    m_edit = row.edit;
    m_ok = row.ok;
    m_cancel = row.cancel;
    m_message = row.message;
    m_edit->setStyleSheet(themed(kRenameEditSheet));
    setStyleSheet(themed(kRenameSheet));

    setWindowTitle(title);
    // A track shows its file name without the last extension, which the rename keeps. The
    // text goes in before the validator, which would drop the dots of "live.set".
    m_edit->setText(m_track ? QFileInfo(m_track->getTag(ColAbsolutePath)).completeBaseName() : oldName);
    // The field is the validator's parent and deletes it.
    m_edit->setValidator(new dj::QFNameValidator(m_edit));
    m_edit->selectAll();
    connect(m_ok, &QPushButton::clicked, this, &RenameDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &RenameDlg::reject);
}

void RenameDlg::accept()
{
    if (m_track)
        acceptTrack();
    else
        acceptName();
}

void RenameDlg::reject()
{
    QDialog::reject();
}

void RenameDlg::acceptTrack()
{
    // None of the tests in acceptName run for a track; the answer of RenameTrack alone decides.
    // newName stays empty in this mode.
    if (FPlaylistDatabase::getInstance()->RenameTrack(m_track, m_edit->text())) {
        m_renameSucceeded = true;
        emit accepted();
        close();
        return;
    }
    // The answer is needed before the user goes on, so the box runs in place.
    QMessageBox box(QMessageBox::NoIcon, QString(), tr("The file cannot be renamed"), QMessageBox::Ok, this);
    box.setStyleSheet(buttonSheet("height: 23px;"));
    box.exec();
    // The typed text stays, selected, so that the next key press replaces it.
    m_edit->selectAll();
}

// Works with or without a record. Without one there is no parent folder to search, so the test for
// a taken name is skipped.
void RenameDlg::acceptName()
{
    const QString text = m_edit->text();
    if (text.trimmed().isEmpty()) {
        dj::names::showRefusal(m_message, tr("Please enter a name!"));
        return;
    }
    if (const QString refusal = dj::names::refusalOf(text); !refusal.isEmpty()) {
        dj::names::showRefusal(m_message, refusal);
        return;
    }
    // The record's own name counts as taken: a rename to it changes nothing.
    if (m_playlist && dj::names::nameTaken(m_playlist->getPath(), text)) {
        dj::names::showRefusal(m_message, tr("A playlist with this name already exists!"));
        return;
    }
    // Set only after the tests have passed, so a refusal leaves it as it was. The record itself is
    // not changed here.
    newName = text;
    emit accepted();
    close();
}
