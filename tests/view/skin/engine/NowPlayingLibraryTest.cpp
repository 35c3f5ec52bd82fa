// The now-playing file with the library behind it, looked up the way the application
// installs the skin's track-description service.
#include "../../../dbase/LibraryFixture.h"
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "dbase/Track.h"
#include "view/skin/GUIView.h"
#include "view/skin/SkinServices.h"

#include <QFile>

using namespace dj;

namespace {

class NowPlayingLibraryTest : public quvara::test::LibraryFixture
{
protected:
    // Both the service and the record settings are process-wide, so they would outlive this test.
    // The installed lambda captures this fixture and must be cleared before the fixture goes away.
    void TearDown() override
    {
        view::SkinServices::instance().mediaInfo = nullptr;
        global_settings.record.set(cfg_record::withDefaults());
        LibraryFixture::TearDown();
    }
};

// A file that cannot be opened yields a marker, so a failed comparison tells it apart from an
// empty file.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST_F(NowPlayingLibraryTest, LinesComeFromTheLibrarysTags)
{
    registerCoreMetaTypes();
    db()->CheckDatabase(db()->GetDatabasePath());
    const QString path = makeFile(musicFolder() + "/blue.wav");
    auto track = dbase::TrackPtr::create(QFileInfo(path), false, false);
    track->setTag(dbase::ColTitle, "Blue");
    track->setTag(dbase::ColArtist, "Nova");
    track->setTag(dbase::ColAlbum, "Tides");
    db()->SaveTrackToDB(track);
    // The tags are saved first and loaded again after the restart, so the lookup below relies on
    // what the database kept.
    restart();
    db()->LoadTracksFromDb(nullptr, nullptr);

    // An unknown path still returns a record with its path set.
    view::SkinServices::instance().mediaInfo = [this](const QString& trackPath) {
        AudioMediaInfo media;
        media.path = trackPath;
        const dbase::TrackPtr known = db()->m_allTracksValue(trackPath);
        if (known) {
            media.title = known->getTag(dbase::ColTitle);
            media.artist = known->getTag(dbase::ColArtist);
            media.album = known->getTag(dbase::ColAlbum);
        }
        return media;
    };
    auto record = global_settings.record.get();
    record.outputEnabled = true;
    record.outputFormat = "%TI% %DE% %AR% %AL%";
    record.outputFile = QDir::home().filePath("now/playing.txt");
    global_settings.record.set(record);

    view::GUIView hub;
    // The path goes out before the heard flag, both for the same deck.
    auto hear = [&](int deck, const QString& file, bool heard) {
        hub.received_audio_property_changed(AUDIO_PROPERTY_8, deck, QVariant(file));
        hub.received_audio_property_changed(AUDIO_PROPERTY_62, deck, QVariant(heard));
    };
    hear(2, path, true);
    EXPECT_EQ(contents(record.outputFile), "Blue 2 Nova Tides\n");
    hear(3, musicFolder() + "/unknown.wav", true); // not in the library: empty tags
    hear(1, path, true);
    // Lines follow deck order, not the order of the calls (2, 3, 1). For deck 3 the format's
    // literal spaces remain around the empty tags, giving " 3  ".
    EXPECT_EQ(contents(record.outputFile), "Blue 1 Nova Tides\nBlue 2 Nova Tides\n 3  \n");
}
