// The relocation search on a temporary tree: which search finds a moved file, what it never
// enters, and which files it refuses.
#include "browser/RelocateThread.h"
#include "browser/RelocateWidget.h"
#include "dbase/LibraryFixture.h"
#include "analysis/TagsManagement.h"
#include "dbase/import/ImportWorkers.h"
#include "support/WavFixture.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace dj::dbase;
using dj::view::RelocateThread;

namespace {

class RelocateThreadTest : public quvara::test::LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        ImportWorkers::install();
        db()->LoadDatabase(mainFile());
        db()->LoadTracksFromDb(nullptr, nullptr);
        m_root = QDir::homePath() + "/Drive";
        QDir().mkpath(m_root);
    }
    void TearDown() override
    {
        LibraryFixture::TearDown();
        LibraryServices::setWorkers(nullptr);
    }
    // A library track whose file was at the old path (gone now), with the size given.
    TrackPtr missing(const QString& old, qint64 size = 4)
    {
        auto t = TrackPtr::create(false);
        t->setTag(ColAbsolutePath, old);
        t->setTag(ColFileName, QFileInfo(old).fileName());
        if (size >= 0)
            t->setTag(ColFileSize, QString::number(size));
        db()->m_allTracksInsert(old, t);
        return t;
    }
    QString file(const QString& relative, const QByteArray& bytes = "RIFF")
    {
        const QString path = m_root + "/" + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Runs one relocation to its end; the relocated count.
    int run(const QList<TrackPtr>& tracks)
    {
        RelocateThread thread;
        QSignalSpy finished(&thread, &RelocateThread::finished);
        thread.relocate(m_root, tracks);
        thread.start();
        EXPECT_TRUE(thread.wait(60000));
        EXPECT_EQ(finished.size(), 1);
        return thread.getStatus().first;
    }
    QString m_root;
};

TEST_F(RelocateThreadTest, EachSearchFindsWhatItShould)
{
    // By the old path's folder names; by the full scan; by the folder the last one was found in.
    const QString byNames = file("Music/House/x.mp3");
    const TrackPtr a = missing("/Users/dj/Music/House/x.mp3");
    const QString byScan = file("Other/Deep/y.mp3");
    const TrackPtr b = missing("/Users/dj/Music/y.mp3");
    const QString album1 = file("Stuff/Album/01.mp3");
    const QString album2 = file("Stuff/Album/02.mp3");
    const TrackPtr c = missing("/old/Album X/01.mp3");
    const TrackPtr d = missing("/old/Album X/02.mp3");
    RelocateThread probe;
    EXPECT_EQ(probe.quickRelocate(m_root, "02.mp3", {"old", "Album X"}), "");
    EXPECT_EQ(probe.quickRelocate(m_root + "/Stuff/Album", "02.mp3", {"old", "Album X"}), album2);

    const QString existing = file("here.mp3");
    const TrackPtr e = missing(existing);
    EXPECT_EQ(run({a, b, c, d, e}), 4);
    EXPECT_EQ(a->getTag(ColAbsolutePath), byNames);
    EXPECT_EQ(b->getTag(ColAbsolutePath), byScan);
    EXPECT_EQ(c->getTag(ColAbsolutePath), album1);
    EXPECT_EQ(d->getTag(ColAbsolutePath), album2);
    EXPECT_EQ(e->getTag(ColAbsolutePath), existing);
    EXPECT_TRUE(db()->m_allTracksContains(byNames));
}

// The program writes its analysis into a track's file (which changes its size), then the
// file is moved: the relocation finds it by the size the library now holds.
TEST_F(RelocateThreadTest, AFileTheProgramRewroteIsFoundAfterAMove)
{
    const QString old = QDir::homePath() + "/Music/song.wav";
    QDir().mkpath(QFileInfo(old).absolutePath());
    ASSERT_TRUE(quvara::test::writeWav(old, std::vector<float>(2 * 44100, 0.25f)));
    const qint64 imported = QFileInfo(old).size();
    auto track = TrackPtr::create(QFileInfo(old), false, false);
    track->setTag(ColFileSize, QString::number(imported));
    db()->m_allTracksInsert(old, track);
    ASSERT_TRUE(db()->SaveTracksToDB({track}));
    dj::audio::TagsManagement::installServices(); // the program's tag writer
    track->setTag(ColBpm, "124");
    track->setTag(ColKey, "4");
    track->setBeats(QList<double> {0.5, 0.984, 1.468}, dj::cfg_gen::BPM_LINEAR);
    ASSERT_TRUE(db()->SaveTracksToDB({track}));
    (void)QTest::qWaitFor([&] { return QFileInfo(old).size() != imported; }, 10000); // checked below
    const qint64 written = QFileInfo(old).size();
    std::printf("[relocate] file %lld bytes at import, %lld after the tag write\n", imported, written);
    ASSERT_NE(written, imported) << "the tags were not written";
    EXPECT_EQ(track->getTag(ColFileSize), QString::number(written));

    const QString moved = file("Elsewhere/song.wav", {});
    QFile::remove(moved);
    ASSERT_TRUE(QFile::rename(old, moved));
    EXPECT_EQ(run({track}), 1);
    EXPECT_EQ(track->getTag(ColAbsolutePath), moved);
    dj::audio::TagsManagement::deleteInstance();
}

TEST_F(RelocateThreadTest, HiddenFoldersLinksAndOtherSizesAreLeftAlone)
{
    file(".hidden/h.mp3");
    file("Other/s.mp3", "a different size");
    const QString right = file("Later/s.mp3");
    file("Deep/A/B/n.mp3");
    ASSERT_TRUE(QFile::link(m_root, m_root + "/Deep/A/back"));
    ASSERT_TRUE(QFile::link(m_root, m_root + "/up"));
    const TrackPtr hidden = missing("/x/h.mp3");
    const TrackPtr sized = missing("/x/s.mp3");
    const TrackPtr doubled = missing("/x//Deep//A/none.mp3");
    const TrackPtr looped = missing("/x/Deep/A/back/none.mp3");
    EXPECT_EQ(run({hidden, sized, doubled, looped}), 1);
    EXPECT_EQ(hidden->getTag(ColAbsolutePath), "/x/h.mp3");
    EXPECT_EQ(sized->getTag(ColAbsolutePath), right);

    // Without a known size the name alone decides.
    const TrackPtr unsized = missing("/y/n.mp3", -1);
    EXPECT_EQ(run({unsized}), 1);
    EXPECT_EQ(unsized->getTag(ColAbsolutePath), m_root + "/Deep/A/B/n.mp3");
}

TEST_F(RelocateThreadTest, AStopEndsTheRunWithFinished)
{
    for (int i = 0; i < 50; ++i)
        QDir().mkpath(m_root + QString("/f%1/g/h").arg(i));
    QList<TrackPtr> tracks;
    for (int i = 0; i < 200; ++i)
        tracks << missing(QString("/x/none%1.mp3").arg(i));
    RelocateThread thread;
    QSignalSpy finished(&thread, &RelocateThread::finished);
    thread.relocate(m_root, tracks);
    thread.start();
    QTest::qWait(20);
    thread.stop();
    EXPECT_TRUE(thread.isFinished());
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(thread.getStatus().first, 0);

    // The panel's back button stops its search the same way, and the panel asks to close.
    dj::view::RelocateWidget panel;
    QSignalSpy back(&panel, &dj::view::RelocateWidget::back);
    panel.relocate(m_root, tracks);
    QTest::qWait(20);
    panel.form().backButton->click();
    EXPECT_TRUE(panel.thread()->isFinished());
    EXPECT_TRUE(QTest::qWaitFor([&] { return back.size() == 1; }, 30000));
    EXPECT_EQ(panel.thread()->getStatus().first, 0);
}

} // namespace
