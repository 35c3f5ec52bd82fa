// The streaming session the engine keeps for the streaming clients: started by the user action
// itself, before the deck acts on it, so a streamed load finds the client's session running;
// ended by a monitor tick an hour or more on, but only one with no user action since the last.
#include "EngineFixture.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/IStreamingFileSource.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace dj;
using UA = dj::UIActionEnum;
using namespace dj::audio;
using namespace quvara::control::test;

namespace {

class NoBytes : public IStreamingFileSource
{
public:
    QByteArray getFile(const QString&) override { return {}; }
};

TEST(StreamingSessionTest, TheFirstActionStartsTheSessionBeforeTheDeckAsksForMedia)
{
    NoBytes source;
    IStreamingFileSource::install(IStreamingFileSource::SoundCloud, &source);
    std::unique_ptr<BassControl> engine = engineWithOwnDecks(cfg_mixer {});
    QStringList order;
    QObject::connect(engine.get(), &BassControl::streamingSessionStarted, engine.get(),
        [&] { order << "started"; }, Qt::DirectConnection);
    QObject::connect(engine->stream(1), &BassStream::getSoundCloudMedia, engine.get(),
        [&] { order << "asked"; }, Qt::DirectConnection);
    for (int load = 0; load < 2; ++load)
        engine->invokeAndWait([&] {
            engine->received_ui_action(UA::load, 1, control_value::string("SOUNDCLOUD://tracks/1" + QString::number(load)));
        });
    EXPECT_EQ(order, QStringList({"started", "asked", "asked"})); // one session for both
    engine.reset();
    IStreamingFileSource::install(IStreamingFileSource::SoundCloud, nullptr);
}

TEST(StreamingSessionTest, TheHourEndsTheSessionOnlyAtATickWithoutANewAction)
{
    // The monitor timer keeps ticking on its own; each step sets the clock, acts and ticks in
    // one call on the engine thread, so no tick of the timer falls between them.
    qint64 nowMs = 0; // engine thread
    std::unique_ptr<BassControl> engine = engineWithOwnDecks(cfg_mixer {});
    int started = 0;
    int ended = 0;
    QObject::connect(engine.get(), &BassControl::streamingSessionStarted, engine.get(), [&] { ++started; },
        Qt::DirectConnection);
    QObject::connect(engine.get(), &BassControl::streamingSessionEnded, engine.get(), [&] { ++ended; },
        Qt::DirectConnection);
    engine->invokeAndWait([&] { engine->setStreamingSessionClock([&] { return nowMs; }); });

    struct Step
    {
        const char* what;
        qint64 atMs;
        bool action;
        int started;
        int ended;
    };
    const Step steps[] = {
        {"the first action starts it", 0, true, 1, 0},
        {"a quiet tick just short of the hour keeps it", 3'599'999, false, 1, 0},
        {"an action since the last tick keeps it past the hour", 3'600'000, true, 1, 0},
        {"the next quiet tick ends it", 3'600'000, false, 1, 1},
        {"an ended session stays ended", 3'700'000, false, 1, 1},
        {"the next action starts a new one", 3'700'000, true, 2, 1},
        {"the hour counts from the new start", 7'299'999, false, 2, 1},
        {"a quiet tick an hour after the new start ends it", 7'300'000, false, 2, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        int startedSeen = -1;
        int endedSeen = -1;
        engine->invokeAndWait([&] {
            nowMs = step.atMs;
            if (step.action)
                engine->received_ui_action(UA::master_volume, 0, control_value::set(UI_MAX / 2.0));
            engine->onMonitorTimer();
            startedSeen = started;
            endedSeen = ended;
        });
        EXPECT_EQ(startedSeen, step.started);
        EXPECT_EQ(endedSeen, step.ended);
    }
    engine.reset();
}

} // namespace
