// The name questions and the cue rename window, dark and light, for make screenshots.
#include "../ToolsScreenshots.h"
#include "tools/names/ExportFormatPopup.h"
#include "tools/names/RenameDlg.h"
#include "view/widgets/rename_cue_window.h"

#include <QLineEdit>

using namespace dj::dbase;

namespace {

class TrackToolsScreenshots : public quvara::test::ToolsScreenshotsFixture
{ };

TEST_F(TrackToolsScreenshots, NameAndRenameDialogs)
{
    // The record is never added to a library; it just gives the rename dialog a name to show.
    auto record = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", "Deep house", QString());
    for (const bool light : {false, true}) {
        // Each dialog is built anew after the theme is set, so none carries colours over from the
        // other pass. The popup gets a text first, since its picture would otherwise show an empty
        // field.
        dj::global_settings.lightTheme = light;
        ExportFormatPopup popup(nullptr, ExportFormatPlaylist, "#", QString());
        popup.lineEdit()->setText("Warm up");
        shoot(popup, "name_popup");
        RenameDlg rename(record, "Rename Playlist");
        shoot(rename, "rename_dialog");
        dj::view::rename_cue_window cue(nullptr, "Drop");
        shoot(cue, "rename_cue");
    }
}

} // namespace
