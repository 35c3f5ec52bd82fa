/*
 * Checks that saving a track through the library database also writes its tags and analysis into
 * the audio file, and that the user is told the outcome. A test creates a real audio file, fills a
 * track with analysedTrack(), hands it to SaveTrackToDB(), then compares the texts caught from
 * send_error and what the file now holds. The write hook and the "write tags" setting outlive a
 * single test, so the fixture puts them back.
 */
#include "TagTestFiles.h"
#include "core/global_settings.h"
#include "dbase/LibraryFixture.h"
#include "dbase/LibraryServices.h"
#include "support/AudioFileFixture.h"
#include "support/WavFixture.h"

#include <QSignalSpy>

using namespace quvara::test;
using namespace dj::dbase;
using dj::audio::TagsManagement;

namespace {

class LibraryTagWritingTest : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        TagsManagement::installServices();
    }
    // Runs even when an ASSERT has ended the test early, so a failing write hook or a switched-off
    // setting does not reach the next test.
    void TearDown() override
    {
        LibraryFixture::TearDown();
        TagsManagement::setWriteHook(nullptr);
        TagsManagement::deleteInstance();
        setWriteTags(true);
    }
    static void setWriteTags(bool on)
    {
        dj::global_settings.browser.update([on](dj::cfg_browser& b) { b.writeTags = on; });
    }

    // Builds a track in memory with known values for the tests to look for in the file; nothing is
    // saved here. At 124 BPM a beat lasts 60 / 124 = 0.484 s, so the beat after 0.25 s falls at
    // about 0.73 s.
    TrackPtr analysedTrack(const QString& path)
    {
        auto track = TrackPtr::create(QFileInfo(path), false, false);
        track->setTag(ColTitle, "First title");
        track->setTag(ColArtist, "Artist");
        track->setTag(ColBpm, "124");
        track->setTag(ColKey, "9");
        track->setBeats(QList<std::pair<double, double>> {{0.25, 124}, {0.73, 124}}, dj::cfg_gen::BpmType(1));
        dj::AudioCue cue;
        cue.number = 1;
        cue.position = 0.5;
        cue.name = "Intro";
        cue.color = dj::PAD_CYAN;
        track->setTrackCuePoint(1, cue);
        track->setDanceability(1.5f);
        track->m_maxValGain = -3.0f;
        QList<unsigned char> waveform;
        for (int i = 0; i < 8192; ++i)
            waveform.append(static_cast<unsigned char>(i % 251));
        {
            // The list is filled before the lock, so the track's mutex is held for the assignment
            // alone and released at the closing brace.
            QMutexLocker lock(&track->m_mutex);
            track->m_waveform = waveform;
        }
        return track;
    }

    // The third argument of send_error carries the text; successes arrive this way as well as
    // failures, and the order of the signals is kept.
    QStringList notices(const QSignalSpy& spy)
    {
        QStringList texts;
        for (const QList<QVariant>& call : spy)
            texts << call.at(2).value<dj::UIDJError>().text;
        return texts;
    }
};

} // namespace

TEST_F(LibraryTagWritingTest, SavingATrackWritesItsTagsAndAnalysisIntoTheFile)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    QSignalSpy spy(db(), &FPlaylistDatabase::send_error);
    for (AudioFileKind kind : {AudioFileKind::Mp3, AudioFileKind::Flac}) {
        const QString path = musicFolder() + "/song." + suffixOf(kind);
        ASSERT_TRUE(writeAudioFile(path, kind, 0.5));
        TrackPtr track = analysedTrack(path);
        db()->SaveTrackToDB(track);
        ASSERT_TRUE(track->IsTrackInDB());

        // Drops whatever the first save reported, so that the check below sees the notices of the
        // second save, the one with the edited title, alone.
        spy.clear();
        track->setTag(ColTitle, "New title");
        track->m_modified = true;
        db()->SaveTrackToDB(track);
        EXPECT_EQ(notices(spy), QStringList({"Saved " + path}));

        // The values come from the file, not from the track object: the key set as the text "9"
        // reads back as the number 9.
        const dj::AudioMediaInfo info = read(path);
        EXPECT_EQ(info.title, "New title");
        EXPECT_EQ(info.key, 9);
        ASSERT_EQ(info.cues.size(), 1);
        EXPECT_EQ(info.cues.value(1).name, "Intro");
        EXPECT_DOUBLE_EQ(info.firstBeat, 0.25);
        EXPECT_FLOAT_EQ(info.gain, -3.0f);
        EXPECT_FLOAT_EQ(info.danceability, 1.5f);
        EXPECT_EQ(info.waveform.size(), 8192);
    }

    // A standard-field pass that fails reaches the user as a save failure.
    const QString path = musicFolder() + "/song.mp3";
    // The hook answers false for the standard-field stage, which makes it fail, and true for the
    // others. It stays set until TearDown().
    TagsManagement::setWriteHook(
        [](TagsManagement::WriteStage stage, const QString&) { return stage != TagsManagement::WriteStage::StandardPass; });
    spy.clear();
    TrackPtr track = analysedTrack(path);
    track->setTag(ColTitle, "Third title");
    track->SetTrackExistsInDatabase(true);
    db()->SaveTrackToDB(track);
    EXPECT_EQ(notices(spy), QStringList({"Cannot save " + path + ". File save issue"}));
    // The MP3 still has the title from its round of the loop above, so "Third title" did not get
    // into it.
    EXPECT_EQ(read(path).title, "New title");
}

// With "write tags" off a save keeps the file as it was, tells nothing (a read-only file
// included) and stores the values; with it on again the next save writes them.
TEST_F(LibraryTagWritingTest, WithWriteTagsOffTheLibraryKeepsTheEditsAndTheFileStays)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    const QString path = musicFolder() + "/kept.mp3";
    const QString readOnly = musicFolder() + "/locked.mp3";
    ASSERT_TRUE(writeAudioFile(path, AudioFileKind::Mp3, 0.5));
    ASSERT_TRUE(writeAudioFile(readOnly, AudioFileKind::Mp3, 0.5));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner));
    const QByteArray before = fileBytes(path);
    QSignalSpy spy(db(), &FPlaylistDatabase::send_error);
    setWriteTags(false);
    for (const QString& file : {path, readOnly}) {
        TrackPtr track = analysedTrack(file);
        db()->SaveTrackToDB(track);
        track->setTag(ColTitle, "Edited, not written");
        track->m_modified = true;
        db()->SaveTrackToDB(track);
    }
    EXPECT_EQ(notices(spy), QStringList());
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(column("SELECT COUNT(*) FROM tracks WHERE title = 'Edited, not written'").value(0).toInt(), 2);

    setWriteTags(true);
    // A new track object starts with "First title", so the edit is set again; it is marked as
    // existing since the row for this path was stored through another object.
    TrackPtr track = analysedTrack(path);
    track->setTag(ColTitle, "Edited, not written");
    track->SetTrackExistsInDatabase(true);
    db()->SaveTrackToDB(track);
    EXPECT_EQ(notices(spy), QStringList({"Saved " + path}));
    EXPECT_EQ(read(path).title, "Edited, not written");
    EXPECT_EQ(read(path).cues.value(1).name, "Intro");
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner);
}

// Files that load and play but whose tags are not written are told why, in words that are so;
// names long in bytes save as names long in letters do.
TEST_F(LibraryTagWritingTest, AFailedTagWriteSaysWhatFailed)
{
    db()->CheckDatabase(db()->GetDatabasePath());
    const QString folder = musicFolder();
    const QString silent = folder + "/silent.wav";
    ASSERT_TRUE(writeSilence(silent, 1.0));
    const QString silentSmall = folder + "/silent small.wav";
    WavSpec small;
    small.sampleRate = 8000;
    small.channels = 1;
    ASSERT_TRUE(writeSilence(silentSmall, 2.0, small));
    const QString oversized = folder + "/oversized.wav";
    ASSERT_TRUE(writeSine(oversized, 440.0, 1.0));
    {
        // The data chunk claims 2 GB in a file of 176 kB.
        QFile file(oversized);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype data = bytes.indexOf("data");
        ASSERT_GT(data, 0);
        // A chunk's size is the four little-endian bytes after its id, so 0x7FFFFF00 is stored as
        // 00 FF FF 7F.
        const quint32 claim = 0x7FFFFF00u;
        for (int i = 0; i < 4; ++i)
            bytes[data + 4 + i] = char((claim >> (8 * i)) & 0xFF);
        // readAll() left the position at the end; without the seek the bytes would be appended.
        // The file closes with this block, before a track is made from it.
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    const QString mp3 = folder + "/mp3 inside.mp3";
    ASSERT_TRUE(writeAudioFile(mp3, AudioFileKind::Mp3, 0.5));
    const QString misnamed = folder + "/mp3 inside.wav";
    // Renaming leaves the content alone: the suffix now says WAV while the bytes are still MP3.
    ASSERT_TRUE(QFile::rename(mp3, misnamed));
    // 255 bytes each: one of ASCII letters, one of two-byte letters (and one ASCII letter).
    const QString ascii = folder + "/" + QString(251, 'a') + ".mp3";
    // 125 letters of two bytes, one "a" and the four of ".mp3" make 255 bytes in 130 characters.
    // Common file systems allow 255 bytes per name, so a temporary name that adds to this one
    // would not fit.
    const QString utf8 = folder + "/" + QString(125, QChar(0x00E9)) + "a.mp3";
    ASSERT_EQ(QFile::encodeName(QFileInfo(utf8).fileName()).size(), 255);
    ASSERT_TRUE(writeAudioFile(ascii, AudioFileKind::Mp3, 0.5));
    ASSERT_TRUE(writeAudioFile(utf8, AudioFileKind::Mp3, 0.5));

    struct Case
    {
        QString path;
        QString notice;
    };
    const Case cases[] = {
        {silent, "Saved " + silent},
        {silentSmall, "Saved " + silentSmall},
        {oversized, "Cannot save tags into " + oversized
                + ": its header claims more than the file holds, so its tags are left as they are (it still plays)"},
        {misnamed, "Cannot save tags into " + misnamed
                + ": its contents are not of the format its name gives, so its tags are left as they are (it still plays)"},
        {ascii, "Saved " + ascii},
        {utf8, "Saved " + utf8},
    };
    QSignalSpy spy(db(), &FPlaylistDatabase::send_error);
    // The expected notice also picks the check on the file: after "Saved " the title must read
    // back from it, after a refusal its bytes must equal those taken before the save.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QByteArray before = fileBytes(c.path);
        TrackPtr track = analysedTrack(c.path);
        track->SetTrackExistsInDatabase(true);
        spy.clear();
        db()->SaveTrackToDB(track);
        EXPECT_EQ(notices(spy), QStringList({c.notice}));
        if (!c.notice.startsWith("Saved "))
            EXPECT_EQ(fileBytes(c.path), before) << "a refused write changed the file";
        else
            EXPECT_EQ(read(c.path).title, "First title");
        // No copy is left beside it.
        EXPECT_EQ(QDir(folder).entryList({".*.quvara-tag"}, QDir::Hidden | QDir::Files), QStringList());
    }
}
