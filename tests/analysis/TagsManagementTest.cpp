/*
 * Puts TagsManagement through whole writes on real encoded files and compares the results with
 * independent reads, raw file bytes and audio digests. A typical test makes a file, passes a
 * TagWriteInfo to write(), checks the result code, reads the file back and writes the same values
 * again, expecting nothing left to do. A static write hook lets tests fail, pause or end a write
 * at a chosen stage, and two tests run this binary again as a child process to be killed half way.
 * The hook, the manager singleton and the write-tags setting outlive a single test, so the fixture
 * resets them. Threaded tests must release a held write before they wait for its thread.
 */
#include "TagTestFiles.h"
#include "support/AudioFileFixture.h"
#include "support/TestHome.h"
#include "analysis/TagFileWriter.h"
#include "dbase/Track.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <functional>
#include "core/global_settings.h"
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v1tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/flacfile.h>
#include <taglib/aifffile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace quvara::test;
using dj::audio::TagsManagement;
using dj::audio::TagWriteInfo;
using namespace dj::dbase;

namespace {

class TagsManagementTest : public ::testing::Test
{
protected:
    void SetUp() override { folder = testHome() + QStringLiteral("/music"); QDir().mkpath(folder); }
    // gtest also runs this after an ASSERT has left a test early, so tests can change the hook,
    // the manager's marks and queue, and the settings without a cleanup of their own.
    void TearDown() override
    {
        // Hooks set by the tests capture locals of the test body by reference or by `this`. Those
        // are gone by now, so the hook must not outlive the test.
        TagsManagement::setWriteHook(nullptr);
        TagsManagement::deleteInstance();
        dj::global_settings.browser.update([](dj::cfg_browser& b) { b.writeTags = true; });
    }

    // A container that can't be encoded counts as a failure, but ADD_FAILURE does not return from
    // the test. Loops over containers therefore check for the empty path and go on, so one missing
    // encoder doesn't hide the results of the others.
    QString fileOf(TagContainer container, const QString& name = "track")
    {
        const QString path = makeTrackFile(folder, container, name);
        if (path.isEmpty())
            ADD_FAILURE() << "cannot encode " << containerName(container);
        return path;
    }

    QString folder;
};

// Gives the payload of the first GEOB frame with that description. A missing frame and a frame
// with an empty payload both come back as an empty vector, so compare with the expected bytes
// rather than test for emptiness alone.
TagLib::ByteVector geobPayload(const TagLib::ID3v2::Tag* tag, const char* description)
{
    for (const auto* frame : tag->frameList("GEOB")) {
        const auto* geob = dynamic_cast<const TagLib::ID3v2::GeneralEncapsulatedObjectFrame*>(frame);
        if (geob && geob->description() == description)
            return geob->object();
    }
    return {};
}

// QDir::Hidden adds hidden files to the listing instead of restricting it to them, so the filter
// is what keeps just the names with a leading dot. An empty list after a write means that no
// working copy was left beside the audio file.
QStringList hiddenFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\."));
}

// Holds the next write once its copy is made, until released.
struct HeldWrite
{
    // The hook runs on the thread that writes and keeps `this`, so the object has to outlive that
    // write. The writer must be another thread: a write from the thread that is to set `release`
    // would wait for itself.
    HeldWrite()
    {
        TagsManagement::setWriteHook([this](TagsManagement::WriteStage stage, const QString&) {
            if (stage == TagsManagement::WriteStage::Copied) {
                inWrite = true;
                while (!release)
                    QThread::msleep(1);
            }
            return true;
        });
    }
    // There is no timeout. The write being waited for has to reach the Copied stage, so give it
    // values that differ from those in the file; a write that returns earlier never sets the flag.
    void waitUntilHeld() const
    {
        while (!inWrite)
            QThread::msleep(1);
    }
    // Both flags are atomic because the test thread and the writing thread share them. Neither
    // goes back to false, so once released, later writes pass through the hook without stopping.
    std::atomic<bool> inWrite {false};
    std::atomic<bool> release {false};
};

} // namespace

TEST_F(TagsManagementTest, RoundTripsEveryValueAndLeavesTheAudioAlone)
{
    for (TagContainer container : allContainers()) {
        SCOPED_TRACE(containerName(container));
        const QString path = fileOf(container);
        if (path.isEmpty())
            continue;
        const auto audioBefore = audioDigest(path);
        // Two digests without packets would compare equal and the check after the write would
        // prove nothing, so the file must hold audio packets first.
        ASSERT_GT(audioBefore.packets, 0);
        const TagWriteInfo values = fullValues(path);
        ASSERT_EQ(write(values), TagsManagement::kWritten);
        EXPECT_EQ(audioDigest(path), audioBefore);
        EXPECT_TRUE(hiddenFiles(folder).isEmpty()) << hiddenFiles(folder).join(',').toStdString();

        const dj::AudioMediaInfo info = read(path);
        EXPECT_EQ(info.title, values.column(ColTitle));
        EXPECT_EQ(info.artist, values.column(ColArtist));
        EXPECT_EQ(info.album, values.column(ColAlbum));
        EXPECT_EQ(info.genre, values.column(ColGenre));
        EXPECT_EQ(info.year, QStringLiteral("2021"));
        EXPECT_EQ(info.comment, values.column(ColComment));
        EXPECT_EQ(info.trackNumber, QStringLiteral("7"));
        EXPECT_EQ(info.composer, values.column(ColComposer));
        EXPECT_EQ(info.albumArtist, values.column(ColAlbumArtist));
        EXPECT_FLOAT_EQ(info.bpm, 127.5f);
        EXPECT_EQ(info.key, 14);
        EXPECT_EQ(info.cues, values.cues);
        // This needs full double precision in storage. A first beat that went through a float
        // would return as about 0.123000003 and fail here, while the float comparisons around it
        // allow for that rounding.
        EXPECT_DOUBLE_EQ(info.firstBeat, 0.123);
        EXPECT_FLOAT_EQ(info.gain, -7.5f);
        EXPECT_FLOAT_EQ(info.danceability, 1.25f);
        EXPECT_EQ(info.rating, 4);
        EXPECT_EQ(info.waveform, values.waveform);

        // The same values again: nothing to do, and the file is not touched.
        const QByteArray bytes = fileBytes(path);
        // Equal bytes alone would also be seen after a rewrite with the same contents. The
        // modification time shows that the second write did not replace or save the file at all.
        const QDateTime modified = QFileInfo(path).lastModified();
        EXPECT_EQ(write(values), TagsManagement::kNothingToWrite);
        EXPECT_EQ(fileBytes(path), bytes);
        EXPECT_EQ(QFileInfo(path).lastModified(), modified);
    }
}

TEST_F(TagsManagementTest, ChangeTestsSeeWhatTheWritersLeave)
{
    for (TagContainer container : allContainers()) {
        SCOPED_TRACE(containerName(container));
        const QString path = fileOf(container);
        if (path.isEmpty())
            continue;
        // A track with no cues, waveform or key, no year and a first beat of many digits
        // settles after one write.
        TagWriteInfo sparse = sparseValues(path);
        EXPECT_EQ(write(sparse), TagsManagement::kWritten);
        EXPECT_EQ(write(sparse), TagsManagement::kNothingToWrite);

        TagWriteInfo values = fullValues(path);
        ASSERT_EQ(write(values), TagsManagement::kWritten);
        struct Edit
        {
            // Each edit changes a single field, so a result of kWritten means that the comparison
            // with the file noticed that very field. A field missing from the comparison would
            // give kNothingToWrite and the edit would be lost.
            const char* what;
            std::function<void(TagWriteInfo&)> apply;
            std::function<void(const dj::AudioMediaInfo&)> check;
        };
        const Edit edits[] = {
            {"album artist", [](TagWriteInfo& v) { v.tags[ColAlbumArtist] = "Other AA"; },
                [](const dj::AudioMediaInfo& i) { EXPECT_EQ(i.albumArtist, "Other AA"); }},
            {"composer", [](TagWriteInfo& v) { v.tags[ColComposer] = "Other C"; },
                [](const dj::AudioMediaInfo& i) { EXPECT_EQ(i.composer, "Other C"); }},
            {"track number", [](TagWriteInfo& v) { v.tags[ColTrackNumber] = "9"; },
                [](const dj::AudioMediaInfo& i) { EXPECT_EQ(i.trackNumber, "9"); }},
            {"cue colour", [](TagWriteInfo& v) { v.cues[1].color = dj::PAD_WHITE; },
                [](const dj::AudioMediaInfo& i) { EXPECT_EQ(i.cues.value(1).color, dj::PAD_WHITE); }},
            {"no cues", [](TagWriteInfo& v) { v.cues.clear(); },
                [](const dj::AudioMediaInfo& i) { EXPECT_TRUE(i.cues.isEmpty()) << i.cues.size(); }},
        };
        // The edits pile up in the same `values`, each starting from what the previous one wrote.
        // Order matters: the colour edit works on cues[1], so it has to come before the edit that
        // clears the cues.
        for (const Edit& edit : edits) {
            SCOPED_TRACE(edit.what);
            edit.apply(values);
            EXPECT_EQ(write(values), TagsManagement::kWritten);
            edit.check(read(path));
            EXPECT_EQ(write(values), TagsManagement::kNothingToWrite);
        }
    }
}

// ID3 containers write BPM, album artist and composer in that order and stop at the first
// empty one, leaving the frames after it as they were; the others write all three. Either
// way the write settles: the next write of the same values finds nothing to do.
TEST_F(TagsManagementTest, EmptyFieldsOfTheStandardPassSettleInEveryContainer)
{
    struct Case
    {
        // `what` names the case in failure messages; the next three go into the write. Other
        // containers must read back exactly the album artist and composer given here.
        const char* what;
        const char* bpmText;
        const char* albumArtist;
        const char* composer;
        // What reads back from an ID3 container, where an earlier empty field kept the old
        // frames, and from the others.
        const char* id3AlbumArtist;
        const char* id3Composer;
    };
    // Traced for ID3, starting from "Album Artist" and "Composer": in the first case BPM is
    // written, the empty album artist is cleared and ends the pass, so "New C" is never reached
    // and "Composer" stays. In the second the empty BPM ends it at once and both old names stay.
    // In the third the empty field is the last, so the new album artist is in and the composer is
    // gone.
    const Case cases[] = {
        {"no album artist, composer edited", "127.5", "", "New C", "", "Composer"},
        {"no BPM text, both edited", "", "New AA", "New C", "Album Artist", "Composer"},
        {"no composer", "127.5", "New AA", "", "New AA", ""},
        {"all three edited", "127.5", "New AA", "New C", "New AA", "New C"},
    };
    for (TagContainer container : allContainers()) {
        SCOPED_TRACE(containerName(container));
        const QString path = fileOf(container);
        if (path.isEmpty())
            continue;
        // WAV and AIFF belong here because their tags are ID3v2 too. A new container has to be put
        // on the right side of this test, since it selects which expectations of a case apply.
        const bool id3 = container == TagContainer::Mp3v24 || container == TagContainer::Mp3v23
            || container == TagContainer::Wav || container == TagContainer::Aiff;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Puts the full values back before each case. Otherwise the frames that an ID3 write
            // leaves alone would hold what the previous case wrote, and the expected "Album
            // Artist" and "Composer" would not be there.
            ASSERT_EQ(write(fullValues(path)), TagsManagement::kWritten);
            TagWriteInfo values = fullValues(path);
            // The title changes in every case, so there is something to write even where the ID3
            // pass stops at the BPM and drops the other two edits.
            values.tags[ColTitle] = "Edited";
            values.tags[ColBpm] = c.bpmText;
            values.tags[ColAlbumArtist] = c.albumArtist;
            values.tags[ColComposer] = c.composer;
            EXPECT_EQ(write(values), TagsManagement::kWritten);
            const dj::AudioMediaInfo info = read(path);
            EXPECT_EQ(info.title, "Edited");
            EXPECT_EQ(info.albumArtist, id3 ? c.id3AlbumArtist : c.albumArtist);
            EXPECT_EQ(info.composer, id3 ? c.id3Composer : c.composer);
            EXPECT_EQ(write(values), TagsManagement::kNothingToWrite);
        }
    }
}

// Another program's POPM frame is what the reader falls back to without ours: no stars must
// still read back as none.
TEST_F(TagsManagementTest, NoStarsReadBackBesideAnotherProgramsRating)
{
    // Makes a new frame on each call because addFrame hands ownership to the tag, which deletes it
    // with the file object. One frame shared between files would be deleted twice.
    const auto foreignFrame = [] {
        auto* popm = new TagLib::ID3v2::PopularimeterFrame();
        popm->setEmail("someone@else");
        popm->setRating(196);
        return popm;
    };
    const TagContainer id3Containers[] = {TagContainer::Mp3v24, TagContainer::Mp3v23, TagContainer::Wav,
        TagContainer::Aiff};
    for (TagContainer container : id3Containers) {
        SCOPED_TRACE(containerName(container));
        const QString path = fileOf(container);
        if (path.isEmpty())
            continue;
        TagWriteInfo values = fullValues(path);
        ASSERT_EQ(write(values), TagsManagement::kWritten);
        {
            // The block closes the TagLib file before the reader and the next write open the same
            // path.
            const QByteArray name = QFile::encodeName(path);
            if (container == TagContainer::Wav) {
                TagLib::RIFF::WAV::File file(name.constData());
                file.ID3v2Tag()->addFrame(foreignFrame());
                ASSERT_TRUE(file.save());
            } else if (container == TagContainer::Aiff) {
                TagLib::RIFF::AIFF::File file(name.constData());
                file.tag()->addFrame(foreignFrame());
                ASSERT_TRUE(file.save());
            } else {
                TagLib::MPEG::File file(name.constData());
                file.ID3v2Tag(true)->addFrame(foreignFrame());
                // The version has to be given: TagLib saves v2.4 by default, which would turn the
                // v2.3 file into a second v2.4 case.
                ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone,
                    container == TagContainer::Mp3v23 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4));
            }
        }
        // Both ratings are in the tag now, and the 4 written through the manager must win over the
        // foreign 196.
        EXPECT_EQ(read(path).rating, 4);
        // Zero is the hard value. If it were stored by just dropping our frame, the foreign one
        // would be the only rating left and the track would show stars again.
        values.tags[ColRating] = "0";
        EXPECT_EQ(write(values), TagsManagement::kWritten);
        EXPECT_EQ(read(path).rating, 0);
        EXPECT_EQ(write(values), TagsManagement::kNothingToWrite);
        values.tags[ColRating] = "2";
        EXPECT_EQ(write(values), TagsManagement::kWritten);
        EXPECT_EQ(read(path).rating, 2);
    }
}

TEST_F(TagsManagementTest, ResultsForFilesThatCannotOrNeedNotBeWritten)
{
    // An MP3 with only an ID3v1 tag is left alone.
    const QString v1 = fileOf(TagContainer::Mp3v24, "v1only");
    {
        TagLib::MPEG::File file(QFile::encodeName(v1).constData());
        file.ID3v1Tag(true)->setTitle("v1");
        // The generated MP3 comes with an ID3v2 tag. StripOthers removes it along with this save,
        // which leaves ID3v1 as the only tag.
        file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripOthers);
    }
    // Taken after the block above has closed the file, so these are the bytes with the v1 tag, and
    // the comparison below covers only what write() does.
    const QByteArray v1Bytes = fileBytes(v1);
    EXPECT_EQ(write(fullValues(v1)), TagsManagement::kUnreadable);
    EXPECT_EQ(fileBytes(v1), v1Bytes);

    // An MP3 without any tag gets a v2.4 tag.
    const QString bare = folder + "/bare.mp3";
    // Encoded directly because fileOf() would add an ID3v2 tag. Together with the case above this
    // separates "no tag", which is written, from "only an old tag", which is refused.
    ASSERT_TRUE(writeAudioFile(bare, AudioFileKind::Mp3, 0.5));
    EXPECT_EQ(write(fullValues(bare)), TagsManagement::kWritten);
    {
        TagLib::MPEG::File file(QFile::encodeName(bare).constData());
        ASSERT_TRUE(file.hasID3v2Tag());
        EXPECT_EQ(file.ID3v2Tag()->header()->majorVersion(), 4u);
    }

    // The temporary QFile creates an empty file and closes it at the end of the statement. Both
    // files are empty, so the different results below can come only from their names.
    QFile(folder + "/pack.djs").open(QIODevice::WriteOnly);
    QFile(folder + "/list.xml").open(QIODevice::WriteOnly);
    EXPECT_EQ(write(fullValues(folder + "/pack.djs")), TagsManagement::kNothingToWrite);
    EXPECT_EQ(write(fullValues(folder + "/list.xml")), TagsManagement::kQueuedOrNotWritable);

    const QString readOnly = fileOf(TagContainer::Flac, "readonly");
    // Only the file loses its write permission; the folder stays writable. A tagged copy could
    // still be renamed over the file there, so this expects the file's own permission to be
    // respected.
    QFile::setPermissions(readOnly, QFile::ReadOwner);
    if (::geteuid() != 0) { // permissions don't bind root
        EXPECT_EQ(write(fullValues(readOnly)), TagsManagement::kQueuedOrNotWritable);
    }

    // Not an MP3 at all, under an MP3 name.
    const QString garbage = folder + "/garbage.mp3";
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A run of 'x' holds neither an ID3 header nor the set bits that start an MPEG frame, so
        // only the extension says MP3.
        file.write(QByteArray(4096, 'x'));
    }
    EXPECT_EQ(write(fullValues(garbage)), TagsManagement::kUnreadable);
}

TEST_F(TagsManagementTest, FailedPassesLeaveTheOriginalUntouched)
{
    const QString path = fileOf(TagContainer::Mp3v24);
    const QByteArray before = fileBytes(path);

    // A hook that returns false makes the stage it was called for count as failed. Stopping the
    // standard pass has its own result code, while stopping the verification is reported as a
    // failed save.
    TagsManagement::setWriteHook([](TagsManagement::WriteStage stage, const QString&) {
        return stage != TagsManagement::WriteStage::StandardPass;
    });
    EXPECT_EQ(write(fullValues(path)), TagsManagement::kStandardPassFailed);
    EXPECT_EQ(fileBytes(path), before);

    TagsManagement::setWriteHook(
        [](TagsManagement::WriteStage stage, const QString&) { return stage != TagsManagement::WriteStage::Verify; });
    EXPECT_EQ(write(fullValues(path)), TagsManagement::kSaveFailed);
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_TRUE(hiddenFiles(folder).isEmpty());

    // A file with a second name is written in place after a backup; the failure restores it.
    const QString link = folder + "/second-name.mp3";
    // A hard link gives one file two names. Renaming a copy over one name would leave the other on
    // the old contents, which is why this case takes the route through a backup.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    // The hook that fails the verification is still set, so the in-place write has already changed
    // the file when it fails and the old bytes must come back from the backup.
    EXPECT_EQ(write(fullValues(path)), TagsManagement::kSaveFailed);
    EXPECT_EQ(fileBytes(path), before);
    TagsManagement::setWriteHook(nullptr);
    EXPECT_EQ(write(fullValues(path)), TagsManagement::kWritten);
    // Reading through the other name proves that the shared file itself was written. Had the path
    // been replaced by a copy, this name would still show the old title.
    EXPECT_EQ(read(link).title, fullValues(path).column(ColTitle));
}

// The file changes hands while its tags are written (a person moves it in a file manager, or
// puts another file in its place): the tagged copy does not replace what now stands there, and
// nothing comes back at the old place.
TEST_F(TagsManagementTest, AFileMovedOrReplacedDuringTheWriteIsLeftAsItIs)
{
    const QString path = fileOf(TagContainer::Mp3v24);
    const QByteArray before = fileBytes(path);
    const QString moved = folder + "/moved.mp3";
    // Runs `change` at the last stage before the tagged copy takes the file's place, when the copy
    // is finished but the original has not been touched. The hook returns true, so a refusal must
    // come from the writer's own check of what stands at the path.
    const auto during = [](std::function<void()> change) {
        TagsManagement::setWriteHook([change](TagsManagement::WriteStage stage, const QString&) {
            if (stage == TagsManagement::WriteStage::BeforeReplace)
                change();
            return true;
        });
    };

    during([&] { QFile::rename(path, moved); });
    EXPECT_EQ(write(fullValues(path)), TagsManagement::kSaveFailed);
    EXPECT_FALSE(QFileInfo::exists(path)) << "the moved file came back at its old place";
    EXPECT_EQ(fileBytes(moved), before);

    const QByteArray other("another file put in its place");
    // Puts the untouched original back for the second half. The earlier hook is still set, but it
    // acts only during a write and is replaced before the next one.
    ASSERT_TRUE(QFile::rename(moved, path));
    during([&] {
        QFile::remove(path);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(other);
    });
    // A check that merely asks whether the path exists would pass here, since a file stands there
    // again. The write has to notice that it is not the file it copied.
    EXPECT_EQ(write(fullValues(path)), TagsManagement::kSaveFailed);
    EXPECT_EQ(fileBytes(path), other) << "the new file was lost under the old one's copy";
    EXPECT_TRUE(hiddenFiles(folder).isEmpty()) << hiddenFiles(folder).join(',').toStdString();
}

TEST_F(TagsManagementTest, PathsReachTheFileAsTheyAre)
{
    // A precomposed letter in the name: both passes and the reader find the same file.
    const QString path = fileOf(TagContainer::Flac, QStringLiteral("Caf\u00e9 \u00dcn\u00efcode"));
    // The name must not be normalised on the way. As U+00E9 the é takes two bytes in UTF-8, while
    // e with a combining accent takes three, which is a different file name wherever the file
    // system compares bytes.
    EXPECT_EQ(write(fullValues(path)), TagsManagement::kWritten);
    EXPECT_EQ(read(path).title, fullValues(path).column(ColTitle));
    // The title is a standard field and the key is private data, so the two reads together show
    // that both passes reached the same file.
    EXPECT_EQ(read(path).key, 14);
}

TEST_F(TagsManagementTest, SymbolicLinksStayLinks)
{
    const QString target = fileOf(TagContainer::Flac);
    const QString link = folder + "/link.flac";
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(write(fullValues(link)), TagsManagement::kWritten);
    // A rename over the link's own path would put a regular file there and leave the target
    // without the new tags. The link must survive and the values must arrive in the target.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(read(target).title, fullValues(link).column(ColTitle));
}

// Run as its own process by the test below: stops dead after the copy was written.
TEST_F(TagsManagementTest, DISABLED_KilledInTheMiddle)
{
    // The file and the stage come from killWriteOf() through the environment, because a filter on
    // the command line can select the test but not pass it arguments.
    const QString path = qEnvironmentVariable("QUVARA_TAG_KILL_FILE");
    // The session that comes next is the parent's: its cache holds this write's list.
    qputenv("XDG_CACHE_HOME", qgetenv("QUVARA_TAG_KILL_CACHE"));
    // Before the copy replaces the file, or (a write in place) after the first pass wrote it.
    static const auto stage = qEnvironmentVariable("QUVARA_TAG_KILL_STAGE") == "standard"
        ? TagsManagement::WriteStage::StandardPass
        : TagsManagement::WriteStage::BeforeReplace;
    // `stage` is static so that this lambda can use it without a capture.
    TagsManagement::setWriteHook([](TagsManagement::WriteStage now, const QString&) {
        // _exit ends the process without destructors or exit handlers, so the writer gets no
        // chance to tidy up, much as in a crash. The 9 tells the parent that the stage was
        // reached.
        if (now == stage)
            ::_exit(9);
        return true;
    });
    // If the hook never meets its stage, this returns and the process ends with gtest's own status
    // of 0 or 1, which fails the parent's check for 9.
    write(fullValues(path));
}

namespace {

// Runs DISABLED_KilledInTheMiddle on the file as its own process; its exit status.
int killWriteOf(const QString& path, const char* stage)
{
    // The exec after the fork gives the child a fresh manager with no marks, queue or hook
    // inherited from this process. Variables set between the two calls reach only the child.
    const pid_t child = ::fork();
    if (child == 0) {
        qputenv("QUVARA_TAG_KILL_FILE", path.toUtf8());
        qputenv("QUVARA_TAG_KILL_STAGE", stage);
        // Handed over under another name, and put back into XDG_CACHE_HOME by the child's test
        // body, so that the child lists its write where this process will look for it.
        qputenv("QUVARA_TAG_KILL_CACHE", qgetenv("XDG_CACHE_HOME"));
        const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
        ::execl(self.constData(), self.constData(), "--gtest_also_run_disabled_tests",
            "--gtest_filter=TagsManagementTest.DISABLED_KilledInTheMiddle", nullptr);
        ::_exit(127);
    }
    int status = 0;
    // A child ended by a signal has no exit status. The -1 lies outside the range 0 to 255 of real
    // ones, so it can't be taken for the expected 9, nor for the 127 of a failed exec.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST_F(TagsManagementTest, AWriteKilledBeforeTheReplaceLosesNothing)
{
    const QString path = fileOf(TagContainer::Mp3v24);
    const QByteArray before = fileBytes(path);
    const auto audio = audioDigest(path);
    ASSERT_EQ(killWriteOf(path, "replace"), 9);

    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(audioDigest(path), audio);
    // The killed write must have left its copy behind; without it, the recovery below would have
    // nothing to prove.
    const QString stray = dj::audio::TagFileWriter::temporaryPattern(path);
    ASSERT_TRUE(QFile::exists(stray));
    // The next start removes it (and only what the killed write listed).
    const QString lookalike = QFileInfo(path).absolutePath() + "/.mine.quvara-tag";
    QFile(lookalike).open(QIODevice::WriteOnly);
    // The count covers the listed copy and not the lookalike. The second call further down returns
    // 0 because a recovery also clears its list, so nothing is handled twice.
    EXPECT_EQ(dj::audio::TagFileWriter::recoverInterruptedWrites(), 1);
    EXPECT_FALSE(QFile::exists(stray));
    EXPECT_TRUE(QFile::exists(lookalike));
    EXPECT_EQ(dj::audio::TagFileWriter::recoverInterruptedWrites(), 0);
    EXPECT_EQ(write(fullValues(path)), TagsManagement::kWritten);
    EXPECT_NE(fileBytes(path), before);
}

// A file with a second name is written in place after a backup: a kill after the first
// pass leaves it half written, and the next start puts its old contents back, under both
// names.
TEST_F(TagsManagementTest, AWriteInPlaceKilledHalfWayIsPutBackAtTheNextStart)
{
    const QString path = fileOf(TagContainer::Mp3v24);
    const QString other = QFileInfo(path).absolutePath() + "/second-name.mp3";
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const QByteArray before = fileBytes(path);
    ASSERT_EQ(killWriteOf(path, "standard"), 9);
    // Makes sure that the kill came late enough. With unchanged bytes the recovery could do
    // nothing at all and the checks after it would still pass.
    ASSERT_NE(fileBytes(path), before) << "the first pass had written the file";

    EXPECT_EQ(dj::audio::TagFileWriter::recoverInterruptedWrites(), 1);
    EXPECT_EQ(fileBytes(path), before);
    // The old contents must go back into the existing file. Renaming the backup over `path` would
    // repair that name alone and leave this one half written.
    EXPECT_EQ(fileBytes(other), before);
    EXPECT_EQ(dj::audio::TagFileWriter::recoverInterruptedWrites(), 0);
    EXPECT_EQ(write(fullValues(path)), TagsManagement::kWritten);
    // Equal bytes after a new write show that the two names still share one file, so the recovery
    // did not break the link.
    EXPECT_EQ(fileBytes(other), fileBytes(path));
}

TEST_F(TagsManagementTest, WritesToFilesInUseWaitForTheRelease)
{
    TagsManagement* manager = TagsManagement::getInstance();
    const QString path = fileOf(TagContainer::Flac);
    const QString other = fileOf(TagContainer::Flac, "other");
    manager->setFileInUse(path, true);
    // Marks are counted: after two of them the first release below leaves the file in use, and
    // only the second one frees it.
    manager->setFileInUse(path, true);
    TagWriteInfo first = fullValues(path);
    TagWriteInfo second = fullValues(path);
    second.tags[ColTitle] = "Second";
    EXPECT_EQ(write(first), TagsManagement::kQueuedOrNotWritable);
    EXPECT_EQ(write(second), TagsManagement::kQueuedOrNotWritable);
    // The queue keeps one entry for each file and the later values replace the earlier ones. That
    // is why "Second" is the title that finally arrives.
    EXPECT_EQ(manager->pendingWrites(), 1);

    manager->setFileInUse(path, false);
    EXPECT_TRUE(manager->isFileInUse(path));
    // An unforced flush skips a file that is still in use and keeps its entry for later.
    manager->writeAllTags(false);
    EXPECT_EQ(manager->pendingWrites(), 1);

    manager->setFileInUse(path, false);
    EXPECT_FALSE(manager->isFileInUse(path));
    manager->setFileInUse(path, false); // a release without a mark changes nothing
    EXPECT_FALSE(manager->isFileInUse(path));
    // The next write of any file flushes first.
    EXPECT_EQ(write(fullValues(other)), TagsManagement::kWritten);
    EXPECT_EQ(manager->pendingWrites(), 0);
    EXPECT_EQ(read(path).title, "Second");

    // A forced flush writes what it can and drops the rest.
    manager->setFileInUse(path, true);
    // One mark is enough to make the file busy again. Had the surplus release above taken the
    // count to -1, this mark would only have brought it back to 0 and the write would have gone
    // through.
    EXPECT_EQ(write(fullValues(path)), TagsManagement::kQueuedOrNotWritable);
    manager->writeAllTags(true);
    EXPECT_EQ(manager->pendingWrites(), 0);
    // The title is still the one from the earlier flush: the forced flush emptied the queue
    // without writing to a file that was in use.
    EXPECT_EQ(read(path).title, "Second");
}

// With "write tags" off no path writes into an audio file: a save, a standard-fields write,
// a queued write flushed after the release or at shutdown, an in-place pass. On again, the
// next save writes what the library holds.
TEST_F(TagsManagementTest, WriteTagsOffLeavesEveryFileAlone)
{
    TagsManagement* manager = TagsManagement::getInstance();
    const auto setWriteTags = [](bool on) { dj::global_settings.browser.update([on](dj::cfg_browser& b) { b.writeTags = on; }); };
    struct Path
    {
        const char* what;
        std::function<void(const QString&)> run;
    };
    // Every entry is run with the setting already off and must leave the bytes alone. A new way of
    // writing into audio files needs an entry here.
    const Path paths[] = {
        {"save", [](const QString& p) { EXPECT_EQ(write(fullValues(p)), TagsManagement::kNothingToWrite); }},
        {"standard fields",
            [&](const QString& p) { EXPECT_FALSE(manager->writeTags(p, fullValues(p).tags)); }},
        {"in place", [&](const QString& p) { EXPECT_FALSE(manager->setTags(p, dj::audio::tagFormatIndex(p), fullValues(p).tags)); }},
        {"queued, then released and flushed",
            [&](const QString& p) {
                // The setting is on while the write is queued and goes off before the flush, so it
                // has to be looked at when the file would be written, not just when the write is
                // accepted.
                manager->setFileInUse(p, true);
                setWriteTags(true);
                EXPECT_EQ(write(fullValues(p)), TagsManagement::kQueuedOrNotWritable);
                setWriteTags(false);
                manager->setFileInUse(p, false);
                manager->writeAllTags(false);
                // The flush drops the entry instead of keeping it, so it can't reach the file when
                // the setting comes back on.
                EXPECT_EQ(manager->pendingWrites(), 0);
            }},
        {"queued, then the flush at shutdown",
            [&](const QString& p) {
                manager->setFileInUse(p, true);
                // Here the setting is still off, yet a file in use answers as queued: the mark is
                // considered before the setting. The forced flush must then drop the entry.
                EXPECT_EQ(write(fullValues(p)), TagsManagement::kQueuedOrNotWritable);
                manager->writeAllTags(true);
                // Takes the mark back, or the control write after this path would be queued as
                // well.
                manager->setFileInUse(p, false);
            }},
    };
    for (TagContainer container : {TagContainer::Mp3v24, TagContainer::Flac}) {
        for (const Path& path : paths) {
            SCOPED_TRACE(std::string(containerName(container)) + ", " + path.what);
            // Each path gets a file of its own, numbered by its position in the array: the third
            // one uses "off-2". No path can then profit from tags that an earlier one left.
            const QString file = fileOf(container, QString("off-%1").arg(int(&path - paths)));
            if (file.isEmpty())
                continue;
            const QByteArray before = fileBytes(file);
            setWriteTags(false);
            path.run(file);
            setWriteTags(true);
            EXPECT_EQ(fileBytes(file), before);
            EXPECT_TRUE(hiddenFiles(folder).isEmpty()) << hiddenFiles(folder).join(',').toStdString();
            // The control write. It must find the values still missing, which also shows that a
            // skipped write was not remembered as done.
            EXPECT_EQ(write(fullValues(file)), TagsManagement::kWritten);
            EXPECT_EQ(read(file).title, fullValues(file).column(ColTitle));
        }
    }
}

TEST_F(TagsManagementTest, MarkingFilesNeverWaitsForAWrite)
{
    TagsManagement* manager = TagsManagement::getInstance();
    const QString path = fileOf(TagContainer::Flac);
    HeldWrite held;
    std::atomic<int> result {-1};
    std::unique_ptr<QThread> writer(QThread::create([&] { result = write(fullValues(path)); }));
    writer->start();
    held.waitUntilHeld();
    // The write holds the tag lock now; marks and releases of other files go through.
    for (int i = 0; i < 100; ++i) {
        // The held write can't finish until `release` is set after this loop. If marking took the
        // same lock, the loop would never end, so a failure shows up as a hang rather than a
        // failed check.
        manager->setFileInUse(folder + "/deck.mp3", true);
        manager->setFileInUse(folder + "/deck.mp3", false);
    }
    EXPECT_FALSE(manager->isFileInUse(folder + "/deck.mp3"));
    held.release = true;
    writer->wait();
    EXPECT_EQ(result.load(), TagsManagement::kWritten);
}

// Reads of other files go on while a file is being written; a read of that file waits for
// the write and sees what it wrote; cover-only reads on one thread leave another thread's
// full reads alone.
TEST_F(TagsManagementTest, ReadsRunBesideAWriteOfAnotherFile)
{
    const QString path = fileOf(TagContainer::Flac);
    const QString other = fileOf(TagContainer::Mp3v24, "other");
    TagWriteInfo before = fullValues(other);
    before.tags[ColTitle] = "Other";
    // This has to be done before HeldWrite sets its hook, which would otherwise stop this write on
    // the test's own thread with nobody left to release it.
    ASSERT_EQ(write(before), TagsManagement::kWritten);
    HeldWrite held;
    TagWriteInfo written = fullValues(path);
    written.tags[ColTitle] = "Written";
    std::unique_ptr<QThread> writer(QThread::create([&] { write(written); }));
    writer->start();
    held.waitUntilHeld();

    // Set after the title was read, so true means that the read is over. sameTitle itself needs no
    // lock because the test looks at it only after wait() on that thread.
    std::atomic<bool> sameRead {false};
    QString sameTitle;
    std::unique_ptr<QThread> sameFile(QThread::create([&] {
        sameTitle = read(path).title;
        sameRead = true;
    }));
    sameFile->start();
    // Full and cover-only reads of the other file, on two threads at once: only the full reads
    // give the private data.
    std::atomic<int> coverOnlyWithData {0};
    std::atomic<int> fullWithData {0};
    QString otherTitle;
    std::unique_ptr<QThread> coverReader(QThread::create([&] {
        for (int i = 0; i < 50; ++i)
            coverOnlyWithData += read(other, true).waveform.isEmpty() ? 0 : 1;
    }));
    std::unique_ptr<QThread> fullReader(QThread::create([&] {
        for (int i = 0; i < 50; ++i) {
            const dj::AudioMediaInfo info = read(other);
            fullWithData += info.waveform.isEmpty() ? 0 : 1;
            otherTitle = info.title;
        }
    }));
    coverReader->start();
    fullReader->start();
    // The limit turns a blocked read into a failed check instead of a hang, since the write is not
    // released until later. The waits after the release have no limit, so both threads are
    // finished before their results are used.
    const bool readsDone = coverReader->wait(60000) && fullReader->wait(60000);
    EXPECT_TRUE(readsDone) << "reads of another file waited for the write";
    // Must be checked before the release. The hundred reads of the other file have given this
    // thread time to finish if it had not been waiting.
    EXPECT_FALSE(sameRead.load()) << "a read of the file being written did not wait";
    held.release = true;
    coverReader->wait();
    fullReader->wait();
    EXPECT_EQ(otherTitle, "Other");
    // All 50 full reads must give the waveform and no cover-only read may. A cover-only switch
    // shared between threads would upset one count or the other.
    EXPECT_EQ(fullWithData.load(), 50);
    EXPECT_EQ(coverOnlyWithData.load(), 0);

    writer->wait();
    sameFile->wait();
    EXPECT_EQ(sameTitle, "Written");
}

TEST_F(TagsManagementTest, PayloadEncodingsPerContainer)
{
    // Key -1: four FF bytes in an MP3, nothing written elsewhere (an earlier key stays).
    const QString mp3 = fileOf(TagContainer::Mp3v24);
    TagWriteInfo values = fullValues(mp3);
    values.key = -1;
    ASSERT_EQ(write(values), TagsManagement::kWritten);
    {
        TagLib::MPEG::File file(QFile::encodeName(mp3).constData());
        // As a 32-bit integer, -1 has all its bits set, hence four FF bytes. An MP3 thus stores
        // "no key" explicitly.
        EXPECT_EQ(geobPayload(file.ID3v2Tag(), "QUVARA_KEY_DATA"), TagLib::ByteVector(4, char(0xff)));
    }
    const QString flac = fileOf(TagContainer::Flac);
    ASSERT_EQ(write(fullValues(flac)), TagsManagement::kWritten);
    values = fullValues(flac);
    values.key = -1;
    // Changes something else as well, so there is a write to make: outside MP3 a key of -1 is not
    // written and would not count as a change.
    values.tags[ColTitle] = "changed";
    ASSERT_EQ(write(values), TagsManagement::kWritten);
    EXPECT_EQ(read(flac).key, 14);

    // ID3v2.3 payloads are Base64 text; 2.4 payloads raw.
    const QString v23 = fileOf(TagContainer::Mp3v23);
    ASSERT_EQ(write(fullValues(v23)), TagsManagement::kWritten);
    {
        TagLib::MPEG::File file(QFile::encodeName(v23).constData());
        EXPECT_EQ(file.ID3v2Tag()->header()->majorVersion(), 3u);
        // Key 14 as a little-endian 32-bit integer is 0E 00 00 00, and Base64 turns these four
        // bytes into DgAAAA==.
        EXPECT_EQ(geobPayload(file.ID3v2Tag(), "QUVARA_KEY_DATA"), TagLib::ByteVector("DgAAAA=="));
    }

    // A WAV whose tag was v2.3 is saved as v2.4 with raw payloads that read back.
    const QString wav = fileOf(TagContainer::Wav);
    {
        TagLib::RIFF::WAV::File file(QFile::encodeName(wav).constData());
        file.ID3v2Tag()->setTitle("v23");
        auto* geob = new TagLib::ID3v2::GeneralEncapsulatedObjectFrame();
        geob->setDescription("QUVARA_WAVEFORM_DATA");
        // Stored as v2.3 text: 8192 bytes make 10924 Base64 characters. Saving the tag as v2.4
        // later changes how the payload is read, so the frame must be converted with it.
        geob->setObject(TagLib::ByteVector(QByteArray(8192, 'w').toBase64().constData()));
        file.ID3v2Tag()->addFrame(geob);
        file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v3);
    }
    TagWriteInfo keepWaveform = fullValues(wav);
    // An empty waveform leaves the stored one in place. The write therefore has to convert a frame
    // for which it was given no new value; copied unchanged, it would read back as Base64 text.
    keepWaveform.waveform.clear();
    ASSERT_EQ(write(keepWaveform), TagsManagement::kWritten);
    {
        TagLib::RIFF::WAV::File file(QFile::encodeName(wav).constData());
        EXPECT_EQ(file.ID3v2Tag()->header()->majorVersion(), 4u);
        // The length is needed because the payload contains zero bytes; taken as a C string it
        // would end after the first byte.
        EXPECT_EQ(geobPayload(file.ID3v2Tag(), "QUVARA_KEY_DATA"), TagLib::ByteVector("\x0e\0\0\0", 4));
    }
    EXPECT_EQ(read(wav).waveform, QByteArray(8192, 'w'));

    // Our rating frame sits beside another program's, which stays.
    const QString rated = fileOf(TagContainer::Mp3v24, "rated");
    {
        TagLib::MPEG::File file(QFile::encodeName(rated).constData());
        auto* foreign = new TagLib::ID3v2::PopularimeterFrame();
        foreign->setEmail("someone@else");
        foreign->setRating(64);
        file.ID3v2Tag()->addFrame(foreign);
        file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4);
    }
    values = fullValues(rated);
    values.tags[ColRating] = "3";
    ASSERT_EQ(write(values), TagsManagement::kWritten);
    {
        TagLib::MPEG::File file(QFile::encodeName(rated).constData());
        QMap<QString, int> ratings;
        for (const auto* frame : file.ID3v2Tag()->frameList("POPM")) {
            const auto* popm = dynamic_cast<const TagLib::ID3v2::PopularimeterFrame*>(frame);
            ratings.insert(QString::fromUtf8(popm->email().toCString(true)), popm->rating());
        }
        EXPECT_EQ(ratings.value("someone@else"), 64);
        // Three stars are stored as 153, three fifths of the 255 that the rating byte can hold.
        // The frame is found by the email from the settings, so a change of that email changes
        // which frame counts as ours.
        EXPECT_EQ(ratings.value(dj::global_settings.general.get().ratingEmail), 153);
        EXPECT_EQ(ratings.size(), 2);
    }

    // An empty BPM text removes TBPM and leaves album artist and composer as they were.
    values.tags[ColBpm].clear();
    values.tags[ColAlbumArtist] = "ignored";
    values.tags[ColComposer] = "ignored";
    ASSERT_EQ(write(values), TagsManagement::kWritten);
    {
        TagLib::MPEG::File file(QFile::encodeName(rated).constData());
        EXPECT_TRUE(file.ID3v2Tag()->frameList("TBPM").isEmpty());
        EXPECT_EQ(file.ID3v2Tag()->frameList("TPE2").front()->toString(), "Album Artist");
        EXPECT_EQ(file.ID3v2Tag()->frameList("TCOM").front()->toString(), "Composer");
    }
    // The file can't take the two "ignored" values while the BPM is empty. The change test has to
    // know this, or every save of such a track would write the file again.
    EXPECT_EQ(write(values), TagsManagement::kNothingToWrite);

    // MP4 keeps the rounded tempo beside the exact one.
    const QString m4a = fileOf(TagContainer::M4a);
    if (!m4a.isEmpty()) {
        // The pair pins the rounding: truncating would store 127 for 127.5, and rounding up would
        // store 128 for 127.49.
        for (const auto& [bpm, tmpo] : {std::pair {127.5f, 128}, std::pair {127.49f, 127}}) {
            values = fullValues(m4a);
            values.bpm = bpm;
            ASSERT_EQ(write(values), TagsManagement::kWritten);
            TagLib::MP4::File file(QFile::encodeName(m4a).constData());
            EXPECT_EQ(file.tag()->item("tmpo").toInt(), tmpo);
        }
    }
}
