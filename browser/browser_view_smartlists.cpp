// The browser panel's smart playlists: made and edited in the editor the track tools
// register (SmartPlaylistEditor); without it neither is offered.
#include "browser/browser_view.h"

#include "browser/ExplorerTreeView.h"
#include "browser/SmartPlaylistEditor.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/InternalPlaylist.h"
#include "view/skin/SkinPrompt.h"

#include <QAction>
#include <memory>

namespace dj::view {

using namespace dj::dbase;

namespace {

// The editor for the path, repainting with the panel; null without a registered editor.
std::unique_ptr<SmartPlaylistEditor> openSmartEditor(browser_view* panel, const QString& path, bool editing)
{
    const SmartPlaylistEditor::Maker& make = SmartPlaylistEditor::maker();
    if (!make)
        return nullptr;
    std::unique_ptr<SmartPlaylistEditor> editor(make(path, editing, panel));
    if (editor)
        QObject::connect(panel, &browser_view::vsyncUpdate, editor.get(), &SmartPlaylistEditor::vsyncUpdate);
    return editor;
}

} // namespace

void browser_view::CreateInternalSmartPlaylist()
{
    QString parentPath = m_addSmartPlaylistAction ? m_addSmartPlaylistAction->data().toString() : QString();
    if (parentPath.isEmpty())
        parentPath = QStringLiteral("#");
    const std::unique_ptr<SmartPlaylistEditor> editor = openSmartEditor(this, parentPath, false);
    if (!editor || SkinPrompt::instance().execDialog(*editor) != QDialog::Accepted)
        return;
    const InternalPlaylistPtr record = editor->getSmartPlaylist();
    if (!record)
        return;
    FPlaylistDatabase::getInstance()->addPlaylist(parentPath, record, true);
    m_tree->RefreshPlaylists(parentPath);
}

void browser_view::EditInternalSmartPlaylist(QString fullPath)
{
    auto* db = FPlaylistDatabase::getInstance();
    const InternalPlaylistPtr record = db->getPlaylistByFullPath(fullPath);
    if (!record)
        return;
    const std::unique_ptr<SmartPlaylistEditor> editor = openSmartEditor(this, record->getFullPath(), true);
    if (!editor || SkinPrompt::instance().execDialog(*editor) != QDialog::Accepted)
        return;
    const InternalPlaylistPtr edited = editor->getSmartPlaylist();
    if (!edited)
        return;
    // The library keeps its record; an editor that worked on a copy hands its changes over.
    if (edited != record) {
        if (edited->getName() != record->getName())
            record->setName(edited->getName());
        record->setSmartPlaylistMatch(edited->getSmartPlaylistMatch());
        record->setSmartPlayPlaylistSetRules(edited->getSmartPlayPlaylistSetRules());
        record->setLiveRefresh(edited->getLiveRefresh());
    }
    if (record->getFullPath() != fullPath)
        m_tree->DeleteFavFolder(fullPath);
    db->updatePlaylistInDbQueue(record);
    m_tree->RefreshPlaylists(record->getPath());
    UpdateTracksTables(record->getFullPath(), m_tree->GetCurrentCategory(), QVariant());
}

} // namespace dj::view
