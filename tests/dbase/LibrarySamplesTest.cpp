// Samples, recordings and sample packs registered in the library.
#include "core/paths.h"
#include "dbase/LoadedLibraryFixture.h"

#include <QSignalSpy>

using namespace dj::dbase;

namespace {

class LibrarySamplesTest : public quvara::test::LoadedLibraryFixture
{
protected:
    static QString writeText(const QString& path, const QByteArray& text)
    {
        makeFile(path);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
};

TEST_F(LibrarySamplesTest, SampleAndRecordingRowsAreWrittenOnce)
{
    const QString sample = makeFile(musicFolder() + "/loop.wav");
    db()->m_allTracksInsert(sample, TrackPtr::create(QFileInfo(sample), true, false));
    db()->SaveSampleToDB(sample);
    db()->SaveSampleToDB(sample);
    db()->SaveSampleToDB(musicFolder() + "/unknown.wav");
    EXPECT_EQ(column("SELECT sampleId FROM samples"), QStringList {sample});

    db()->SaveRecordingToDB("/rec/Mix.wav");
    db()->SaveRecordingToDB("/rec/Mix.wav");
    db()->SaveRecordingToDB("/rec/mix.wav");
    EXPECT_EQ(column("SELECT recordId FROM recordings ORDER BY id"), (QStringList {"/rec/Mix.wav", "/rec/mix.wav"}));

    EXPECT_TRUE(db()->CheckAndAddSample(musicFolder() + "/new.wav"));
    EXPECT_FALSE(db()->CheckAndAddSample(sample));
    EXPECT_TRUE(db()->CheckAndAddRecord(sample)) << "an ordinary track that is not yet a recording";
    EXPECT_FALSE(db()->CheckAndAddRecord(sample));
    EXPECT_EQ(db()->getSamples(false), QList<QString> {sample}) << "a missing file is skipped";
    EXPECT_TRUE(db()->getSamples(true).isEmpty()) << "a listed track that is not a pack";

    // A closed recording reaches the tag reader and the save queue.
    db()->received_audio_property_changed(
        dj::AUDIO_PROPERTY_45, 0, QVariant::fromValue(dj::AudioRecord {"/rec/new.wav", 0}));
    ASSERT_EQ(m_workers->saved.size(), 1);
    EXPECT_TRUE(m_workers->saved[0]->getIsRecording());
}

TEST_F(LibrarySamplesTest, PacksRegisterTheirSamplesAndStayInsideTheirFolder)
{
    const QString packFolder = dj::get_sample_pack_directory() + "/Pack";
    const QString victim = makeFile(dj::get_sample_pack_directory() + "/x.wav");
    const QByteArray before = "RIFF";
    const QString description
        = writeText(packFolder + "/pack.djs", R"(<pack title="" bpm="1234567" artist="A" cover-image="missing.png"/>)");
    dj::SampleInfo kick;
    kick.file = "kick.wav";
    kick.bpm = 128.0f;
    kick.length = 2.5f;
    dj::SampleInfo escape;
    escape.file = "../x.wav";
    escape.title = "escape";
    QSignalSpy notices(db(), &FPlaylistDatabase::send_error);
    float quant = -1.0f;
    bool quantOn = false;
    dj::SampleType type = dj::SAMPLE_TRIGGER_LOOP;
    db()->AddSamplePackToDatabase(packFolder, {{kick, escape}}, description, &quant, &quantOn, &type);

    const TrackPtr sample = db()->m_allTracksValue(packFolder + "/kick.wav");
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->getTitle(), "kick.wav");
    EXPECT_EQ(sample->getTag(ColBpm), "128");
    EXPECT_EQ(sample->getTag(ColLength), "2.5");
    EXPECT_FALSE(db()->m_allTracksContains(victim));
    const TrackPtr pack = db()->m_allTracksValue(description);
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->getTag(ColBpm), "1.23457e+06");
    EXPECT_EQ(pack->getTag(ColKey), "none");
    EXPECT_EQ(pack->getTag(ColCoverImage), "");
    EXPECT_EQ(pack->getTitle(), QFileInfo(description).canonicalFilePath());
    EXPECT_EQ(m_workers->saved.size(), 2);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0][2].value<dj::UIDJError>().text.contains("../x.wav"));
    QFile f(victim);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);

    // A description of the user's own, elsewhere, keeps its paths.
    const QString own = writeText(musicFolder() + "/mine/own.djs", R"(<pack title="Own"/>)");
    db()->AddSamplePackToDatabase(musicFolder() + "/mine", {{escape}}, own, &quant, &quantOn, &type);
    EXPECT_TRUE(db()->m_allTracksContains(musicFolder() + "/mine/../x.wav"));
}

} // namespace
