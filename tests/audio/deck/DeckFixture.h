#pragma once

// Whole decks on the no-sound device: a library that knows what the test tells it, decks
// made on demand (with or without the RAM cache), report capture and mixer rendering.
#include "DeckTestSupport.h"
#include "audio/deck/BassStream.h"
#include "audio/engine/TempoClock.h"
#include "core/AUDIOEnum.h"
#include "platform/bass/bass.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QSignalSpy>
#include <QStringList>
#include <QThread>
#include <memory>
#include <vector>

namespace quvara::deck::test {

// Every track is a 120 BPM grid from 0 s unless the test stores a record for its path.
class TestLibrary : public dj::audio::ITrackLibrary
{
public:
    bool GetMediaInfo(const QString& path, dj::AUDIOTrackInfo& info) override
    {
        if (unknown.contains(path))
            return false;
        if (records.contains(path)) {
            info = records.value(path);
        } else {
            info = dj::AUDIOTrackInfo {};
            info.bpmResults.bpm = 120.0;
            info.bpmResults.beats = {dj::BeatInfo {0.0, 0.0, 120.0, 0.0f}, dj::BeatInfo {0.0, 0.5, 120.0, 0.0f}};
            info.analysed = true;
        }
        info.media.path = path;
        return true;
    }
    void requestAnalysis(const QString& path, int deck) override { analysisRequests << path; }
    void UpdateTrackPlayCount(const QString& path) override { plays << path; }

    QMap<QString, dj::AUDIOTrackInfo> records;
    // Paths new to the library: no record yet.
    QStringList unknown;
    QStringList analysisRequests;
    QStringList plays;
};

// The values of one property in the captured reports, as ints.
inline QList<int> propertyValues(const QSignalSpy& spy, dj::AUDIOEnum property)
{
    QList<int> found;
    for (const auto& args : spy)
        if (args.at(0).value<dj::AUDIOEnum>() == property)
            found << args.at(2).toInt();
    return found;
}

// Pulls `frames` of the deck mixer, interleaved stereo.
inline std::vector<float> mixDeck(dj::audio::BassStream& deck, int frames)
{
    std::vector<float> out(size_t(frames) * 2);
    for (int done = 0; done < frames; done += 512) {
        waitDecoded(deck.playBuffer());
        BASS_ChannelGetData(deck.deckMixer(), out.data() + done * 2, DWORD(std::min(512, frames - done) * 8));
    }
    return out;
}

class DeckFixture : public DeckTest
{
protected:
    void SetUp() override
    {
        DeckTest::SetUp();
        m_clock.setSampleRate(kRate);
    }

    std::unique_ptr<dj::audio::BassStream> makeDeck(int number, dj::audio::TrackLoadManager* loader = nullptr)
    {
        auto deck = std::make_unique<dj::audio::BassStream>(number, &m_clock, m_noRamp);
        deck->setTrackLibrary(&m_library);
        deck->setTrackLoadManager(loader);
        EXPECT_TRUE(deck->init(kRate));
        return deck;
    }

    static QList<int> values(const QSignalSpy& spy, dj::AUDIOEnum property) { return propertyValues(spy, property); }
    static std::vector<float> mix(dj::audio::BassStream& deck, int frames) { return mixDeck(deck, frames); }

    // Runs the event loop until `ready` holds (queued signals from the cache's readers), at
    // most five seconds; the test then checks what arrived with its own expectations.
    template<typename Ready> static bool waitFor(Ready&& ready)
    {
        QElapsedTimer timer;
        timer.start();
        while (!ready() && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return ready();
    }

    dj::TempoClock m_clock;
    TestLibrary m_library;
};

} // namespace quvara::deck::test
