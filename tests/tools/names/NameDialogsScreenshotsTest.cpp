// The name questions and the cue rename window, dark and light, for make screenshots.
#include "core/global_settings.h"
#include "dbase/LoadedLibraryFixture.h"
#include "support/Gallery.h"
#include "tools/names/ExportFormatPopup.h"
#include "tools/names/RenameDlg.h"
#include "view/widgets/rename_cue_window.h"

#include <QLineEdit>

using namespace dj::dbase;

namespace {

class TrackToolsScreenshots : public quvara::test::LoadedLibraryFixture
{
protected:
    void TearDown() override
    {
        dj::global_settings.lightTheme = false;
        LoadedLibraryFixture::TearDown();
    }
    // Saves the dialog's picture and returns its mean grey level.
    static double shoot(QWidget& dialog, const QString& name)
    {
        dialog.show();
        const QImage image = dialog.grab().toImage();
        quvara::test::saveToGallery(image, name);
        return quvara::test::meanGreyLevel(image);
    }
};

TEST_F(TrackToolsScreenshots, NameAndRenameDialogs)
{
    auto record = InternalPlaylistPtr::create(PLAYLIST_TYPE_PLAYLIST, "#", "Deep house", QString());
    QMap<QString, double> dark;
    for (const bool light : {false, true}) {
        dj::global_settings.lightTheme = light;
        const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
        ExportFormatPopup popup(nullptr, ExportFormatPlaylist, "#", QString());
        popup.lineEdit()->setText("Warm up");
        RenameDlg rename(record, "Rename Playlist");
        dj::view::rename_cue_window cue(nullptr, "Drop");
        const QMap<QString, QWidget*> shots {{"name_popup", &popup}, {"rename_dialog", &rename}, {"rename_cue", &cue}};
        for (auto it = shots.begin(); it != shots.end(); ++it) {
            const double grey = shoot(*it.value(), it.key() + "_" + theme);
            std::printf("%s %s: mean grey %.1f\n", qPrintable(it.key()), qPrintable(theme), grey);
            EXPECT_GT(grey, 1.0) << "blank " << it.key().toStdString(); // not blank
            if (!light)
                dark[it.key()] = grey;
            else
                EXPECT_GT(grey, dark[it.key()]) << it.key().toStdString();
        }
    }
}

} // namespace
