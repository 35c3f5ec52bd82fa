#pragma once

// A deck with a loaded track and a 120 BPM grid, rendered straight from its play scratcher
// (no mixer stages) with the reference stretcher, so that positions come out exact.
#include "ClickTrack.h"
#include "DeckFixture.h"
#include "core/global_settings.h"
#include "platform/stretch/CElastiqueV3DirectIf.h"

#include <cmath>

namespace quvara::deck::test {

constexpr int kRenderBlock = 512;

// A 120 BPM grid from 0 s over `seconds`.
inline dj::AUDIOTrackInfo gridRecord(double seconds, double bpm = 120.0)
{
    dj::AUDIOTrackInfo info;
    info.analysed = true;
    info.firstBeatEdit = true;
    info.bpmResults.bpm = bpm;
    QList<dj::BeatInfo> beats;
    for (int i = 0; i * 60.0 / bpm < seconds; ++i)
        beats.append(dj::BeatInfo {0.0, i * 60.0 / bpm, bpm, 0.0f});
    info.bpmResults.setBeats(beats, false);
    info.bpmResults.downbeat = 0;
    return info;
}

// The ramp frame a rendered left sample carries (-1 for silence).
inline int64_t rampFrameOf(float left)
{
    return std::llround(double(left) / 1e-6) - 1;
}

class DeckFeatureFixture : public DeckFixture
{
protected:
    void SetUp() override
    {
        DeckFixture::SetUp();
        quvara::stretch::CElastiqueV3DirectIf::setDefaultBackend(quvara::stretch::StretchBackend::Reference);
        m_savedDeck = dj::global_settings.deck.get();
        m_savedGeneral = dj::global_settings.general.get();
        auto deck = dj::global_settings.deck.get();
        deck.breakStartTime = 0;
        deck.breakStopTime = 0;
        deck.goToFirstCueOnLoad = false;
        dj::global_settings.deck.set(deck);
    }
    void TearDown() override
    {
        m_deck.reset();
        dj::global_settings.deck.set(m_savedDeck);
        dj::global_settings.general.set(m_savedGeneral);
        quvara::stretch::CElastiqueV3DirectIf::setDefaultBackend(quvara::stretch::StretchBackend::RubberBand);
        DeckFixture::TearDown();
    }

    // Deck 1 with a ramp track (or `sample`) of `seconds` and the given grid record.
    dj::audio::BassStream& openDeck(double seconds, const dj::AUDIOTrackInfo& record,
        const std::function<float(int64_t, int)>& sample = rampSample, const QString& name = "ramp.wav")
    {
        const QString path = writeTrack(name, int64_t(seconds * kRate), 2, sample);
        m_library.records.insert(path, record);
        m_deck = makeDeck(1);
        bool opened = false;
        m_deck->OpenStream(path, [&](bool ok) { opened = ok; });
        EXPECT_TRUE(opened);
        m_deck->setKeylock(false);
        m_deck->setSnapSize(0.0);
        waitDecoded(m_deck->playBuffer());
        return *m_deck;
    }
    dj::audio::BassStream& openDeck(double seconds) { return openDeck(seconds, gridRecord(seconds)); }

    // `frames` of the play scratcher's output, interleaved stereo.
    std::vector<float> render(int frames)
    {
        std::vector<float> out(size_t(frames) * 2, 0.0f);
        for (int done = 0; done < frames; done += kRenderBlock) {
            waitDecoded(m_deck->playBuffer());
            const int n = std::min(kRenderBlock, frames - done);
            dj::audio::Scratcher::WriteScratchStream(
                &m_deck->playBuffer(), out.data() + size_t(done) * 2, unsigned(n * 8), &m_deck->playScratcher());
        }
        return out;
    }
    static int64_t frameAt(const std::vector<float>& out, int64_t k) { return rampFrameOf(out[size_t(2 * k)]); }

    std::unique_ptr<dj::audio::BassStream> m_deck;
    dj::cfg_deck m_savedDeck;
    dj::cfg_gen m_savedGeneral;
};

} // namespace quvara::deck::test
