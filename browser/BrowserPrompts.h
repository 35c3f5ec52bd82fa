#pragma once

// The questions and outside programs of the browser panel, replaceable as a whole so tests
// answer them at once and record what would have opened. Menus, message boxes and modal
// dialogs go through the skin's SkinPrompt (the real warnings below as well); these are the
// questions it has no form for.
#include "dbase/InternalPlaylist.h"
#include "dbase/Track.h"

#include <QString>
#include <functional>

class QWidget;

namespace dj::view {

struct BrowserPrompts
{
    // A folder chosen by the user, empty when cancelled.
    std::function<QString(const QString& caption, const QString& startFolder)> chooseFolder;
    // A name for a new item (ENUM_ExportFormatPopupType: 0 playlist, 1 folder, 3 streaming
    // playlist) under parentPath; empty when cancelled. The question refuses what it must.
    std::function<QString(QWidget* parent, int type, const QString& parentPath)> askNewName;
    // Renames the track's file (the extension stays); true when it was renamed.
    std::function<bool(const dj::dbase::TrackPtr& track)> renameTrack;
    // A new name for the record (null: a name with no record to check); empty when cancelled.
    std::function<QString(const dj::dbase::InternalPlaylistPtr& record, const QString& title)> askRename;
    // A warning with Yes and No; true for Yes.
    std::function<bool(const QString& title, const QString& text)> confirm;
    // A warning with an OK button.
    std::function<void(const QString& title, const QString& text)> inform;
    // Shows the file in the desktop's file manager.
    std::function<void(const QString& path)> reveal;

    // The prompts in force (the real dialogs unless replaced).
    static BrowserPrompts& instance();
    // Puts the real dialogs back.
    static void reset();
};

// The real name questions, shared by the panel's and the tree's prompts.
QString execNewNameDialog(QWidget* parent, int type, const QString& parentPath);
bool execTrackRename(const dj::dbase::TrackPtr& track);
QString execRenameDialog(const dj::dbase::InternalPlaylistPtr& record, const QString& title);

} // namespace dj::view
