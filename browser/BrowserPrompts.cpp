/*
 * Holds one process-wide table of callables through which questions reach the user, so a caller
 * can swap any entry for its own function. The table starts out filled with real dialogs, and a
 * reset fills it with them again. Apart from the folder chooser, which calls Qt directly, the
 * dialogs here run through SkinPrompt and block until answered.
 */
#include "browser/BrowserPrompts.h"

#include "core/MessageBoxProvider.h"
#include "core/global_settings.h"
#include "platform/system/FileManagerReveal.h"
#include "tools/names/ExportFormatPopup.h"
#include "tools/names/RenameDlg.h"
#include "view/skin/SkinPrompt.h"

#include <QFileDialog>
#include <QMessageBox>
#include <memory>

namespace dj::view {

namespace {

BrowserPrompts realPrompts()
{
    BrowserPrompts prompts;
    prompts.chooseFolder = [](const QString& caption, const QString& start) {
        // Cancelling gives an empty string; a chosen symbolic link keeps its own path instead of
        // its target's.
        return QFileDialog::getExistingDirectory(
            nullptr, caption, start, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    };
    prompts.askNewName = execNewNameDialog;
    prompts.renameTrack = execTrackRename;
    prompts.askRename = execRenameDialog;
    prompts.confirm = [](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No,
            MessageBoxProvider::instance().parent());
        // The result is compared with the Yes button itself, so No or closing the box both count
        // as a refusal.
        return SkinPrompt::instance().execMessageBox(box) == box.button(QMessageBox::Yes);
    };
    prompts.inform = [](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, MessageBoxProvider::instance().parent());
        SkinPrompt::instance().execMessageBox(box);
    };
    prompts.reveal = [](const QString& path) { quvara::system::revealInFileManager(path); };
    return prompts;
}

} // namespace

QString execNewNameDialog(QWidget* parent, int type, const QString& parentPath)
{
    ExportFormatPopup popup(parent, ENUM_ExportFormatPopupType(type), parentPath, QString());
    // Empty stands for cancelled, so an accepted but empty name looks the same to the caller.
    return SkinPrompt::instance().execDialog(popup) == QDialog::Accepted ? popup.enteredName : QString();
}

bool execTrackRename(const dj::dbase::TrackPtr& track)
{
    RenameDlg dialog(track, nullptr, QObject::tr("Rename track"), QString());
    SkinPrompt::instance().execDialog(dialog);
    // Success comes from the dialog's own flag, not from how it was closed.
    return dialog.GetRenameSucceded();
}

QString execRenameDialog(const dj::dbase::InternalPlaylistPtr& record, const QString& title)
{
    // Without a record (a favourite folder) the question starts empty and checks nothing.
    std::unique_ptr<RenameDlg> dialog = record
        ? std::make_unique<RenameDlg>(record, title)
        : std::make_unique<RenameDlg>(dj::dbase::TrackPtr(), nullptr, title, QString());
    SkinPrompt::instance().execDialog(*dialog);
    return dialog->newName;
}

BrowserPrompts& BrowserPrompts::instance()
{
    static BrowserPrompts prompts = realPrompts();
    return prompts;
}

void BrowserPrompts::reset()
{
    // Assigns into the existing object, so references from earlier instance() calls stay valid and
    // see the restored entries.
    instance() = realPrompts();
}

} // namespace dj::view
