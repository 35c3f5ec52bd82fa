/*
 * Checks that the engine feed, a singleton, connects to an engine's signals and passes them on
 * even when the engine lives in another thread. A fake engine is attached first, then moved to a
 * worker thread and made to emit there, while spies on the feed are watched from the test's
 * thread.
 */
#include "view/skin/EngineFeed.h"

#include "core/MetaTypes.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using dj::view::EngineFeed;

namespace {

// Has the engine's signals of the same signatures, and one the feed doesn't know.
class FakeEngine : public QObject
{
    Q_OBJECT

signals:
    void send_audio_position_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void send_audio_visuals_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void reportDownloadProgress(int percent, int deck);
    void somethingElse();
};

} // namespace

TEST(EngineFeed, AttachRelaysTheEngineSignalsFromItsThread)
{
    // A queued connection copies its arguments, so their types must be registered before a signal
    // crosses threads.
    dj::registerCoreMetaTypes();
    EngineFeed* feed = EngineFeed::instance();
    EXPECT_EQ(feed, EngineFeed::instance());
    FakeEngine engine;
    // beatChanged is missing on this engine: three of the four connect.
    EXPECT_EQ(feed->attach(&engine), 3);
    EXPECT_EQ(feed->attach(nullptr), 0);

    QSignalSpy positions(feed, &EngineFeed::send_audio_position_changed);
    QSignalSpy downloads(feed, &EngineFeed::reportDownloadProgress);
    QThread worker;
    engine.moveToThread(&worker);
    worker.start();
    // The engine is the context object, so the lambda runs in the worker thread.
    QMetaObject::invokeMethod(&engine, [&] {
        emit engine.send_audio_position_changed(dj::AUDIO_POSITION, 1, QVariant(1.5));
        emit engine.reportDownloadProgress(40, 2);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return positions.count() == 1 && downloads.count() == 1; }, 2000));
    EXPECT_EQ(positions[0][2].toDouble(), 1.5);
    EXPECT_EQ(downloads[0][0].toInt(), 40);
    worker.quit();
    worker.wait();
    engine.moveToThread(QThread::currentThread());
}

#include "EngineFeedTest.moc"
