/*
 * Gives each control test an engine of its own and carries the test's calls onto that engine's
 * thread. SetUp stores default mixer settings before it constructs the engine, starts the message
 * log, then installs the fake decks, so the log also holds what the installation sends. Messages
 * are appended in the thread that emits them and read from the test's thread, which is why both
 * sides take m_sentLock.
 */
#include "EngineFixture.h"

#include "audio/deck/BassStream.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"

#include <QElapsedTimer>
#include <QThread>

namespace quvara::control::test {

// Polls on the engine thread every 2 ms and gives up with false after 3 seconds; a deck without a
// stream counts as not loaded.
bool waitLoaded(dj::audio::BassControl& engine, int deck)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) {
        bool loaded = false;
        engine.invokeAndWait([&] { loaded = engine.stream(deck) && engine.stream(deck)->isTrackLoaded(); });
        if (loaded)
            return true;
        QThread::msleep(2);
    }
    return false;
}

void EngineTest::SetUp()
{
    dj::global_settings.mixer.set(dj::cfg_mixer {});
    engine = std::make_unique<dj::audio::BassControl>();
    QObject::connect(
        engine.get(), &dj::audio::BassControl::send_audio_property_changed, engine.get(),
        [this](dj::AUDIOEnum property, int channel, const QVariant& value) {
            QMutexLocker lock(&m_sentLock);
            m_sent.append({property, channel, value});
        },
        Qt::DirectConnection);
    engine->invokeAndWait([this] {
        for (int d = 1; d <= 4; ++d) {
            decks[d - 1].m_deckNumber = d;
            engine->installDeck(d, &decks[d - 1]);
        }
    });
}

void EngineTest::TearDown()
{
    // Members are destroyed in reverse order, so decks and m_sent would go before the engine that
    // uses them; resetting here ends the engine first.
    engine.reset();
}

void EngineTest::act(dj::UIActionEnum action, int channel, dj::control_value value)
{
    engine->invokeAndWait([&] { engine->received_ui_action(action, channel, value); });
}

QList<dj::audio::AudioPropCacheMessage> EngineTest::sent(dj::AUDIOEnum property)
{
    QMutexLocker lock(&m_sentLock);
    QList<dj::audio::AudioPropCacheMessage> out;
    for (const auto& m : std::as_const(m_sent))
        if (m.property == property)
            out.append(m);
    return out;
}

std::unique_ptr<dj::audio::BassControl> engineWithOwnDecks(const dj::cfg_mixer& mixer)
{
    // An earlier test in the same process may have initialised the device already; only another
    // error fails the expectation.
    if (!BASS_Init(0, 44100, 0)) {
        EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    }
    dj::global_settings.mixer.set(mixer);
    auto engine = std::make_unique<dj::audio::BassControl>();
    engine->invokeAndWait([&] {
        for (int d = 1; d <= dj::audio::BassControl::kDecks; ++d)
            engine->stream(d)->init(44100);
    });
    return engine;
}

} // namespace quvara::control::test
