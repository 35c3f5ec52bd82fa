#pragma once

// A deck in sampler mode with its four slots in the deck mixer on the no-sound device,
// rendered block by block from the deck mixer, with samples generated into the test's home.
#include "DeckFixture.h"
#include "audio/deck/BassSample3.h"
#include "platform/stretch/CElastiqueV3DirectIf.h"

#include <cmath>

namespace quvara::deck::test {

class SamplerFixture : public DeckFixture
{
protected:
    static constexpr int kBlock = 512;

    void SetUp() override
    {
        DeckFixture::SetUp();
        quvara::stretch::CElastiqueV3DirectIf::setDefaultBackend(quvara::stretch::StretchBackend::Reference);
        m_deck = makeDeck(1);
        m_deck->setDeckMode(dj::PANEL_DECK_SAMPLERS);
        m_deck->readSamples();
        m_deck->setKeylock(false);
        m_deck->setBPM(120.0);
    }
    void TearDown() override
    {
        m_deck.reset();
        quvara::stretch::CElastiqueV3DirectIf::setDefaultBackend(quvara::stretch::StretchBackend::RubberBand);
        DeckFixture::TearDown();
    }

    // A stereo sample of `seconds` whose frames are `sample`; with a tempo the library knows it.
    QString makeSample(const QString& name, double seconds, const std::function<float(int64_t, int)>& sample,
        float bpm = 0.0f)
    {
        const QString path = writeTrack(name, int64_t(std::llround(seconds * kRate)), 2, sample);
        dj::AUDIOTrackInfo info;
        info.media.bpm = bpm;
        info.media.title = name;
        m_library.records.insert(path, info);
        return path;
    }
    static std::function<float(int64_t, int)> constant(float v)
    {
        return [v](int64_t, int) { return v; };
    }
    static std::function<float(int64_t, int)> sine(double hz, float amplitude = 0.5f)
    {
        return [hz, amplitude](int64_t i, int) { return amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / kRate)); };
    }

    dj::audio::BassSample3& slot(int n) { return *m_deck->samplerSlot(n); }

    // `frames` of the deck mixer, interleaved stereo, in blocks of kBlock.
    std::vector<float> render(int frames)
    {
        std::vector<float> out(size_t(frames) * 2, 0.0f);
        for (int done = 0; done < frames; done += kBlock) {
            const int n = std::min(kBlock, frames - done);
            BASS_ChannelGetData(m_deck->deckMixer(), out.data() + size_t(done) * 2, DWORD(n * 8));
            QCoreApplication::processEvents();
        }
        return out;
    }
    static double rms(const std::vector<float>& out, int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += double(out[size_t(2 * i)]) * out[size_t(2 * i)];
        return to > from ? std::sqrt(sum / (to - from)) : 0.0;
    }
    static int firstNonZero(const std::vector<float>& out, float threshold = 1e-4f)
    {
        for (size_t i = 0; i < out.size() / 2; ++i)
            if (std::abs(out[2 * i]) > threshold)
                return int(i);
        return -1;
    }
    // Frequency of the left channel by counting rising zero crossings.
    static double frequency(const std::vector<float>& out, int from, int to)
    {
        int first = -1;
        int last = -1;
        int count = 0;
        for (int i = from + 1; i < to; ++i) {
            if (out[size_t(2 * (i - 1))] < 0.0f && out[size_t(2 * i)] >= 0.0f) {
                if (first < 0)
                    first = i;
                else
                    ++count;
                last = i;
            }
        }
        return count > 0 ? double(count) * kRate / double(last - first) : 0.0;
    }
    // Frames from the deck's sampler clock now to the next point of a `beats` grid.
    int64_t framesToGrid(double beats) const
    {
        const int64_t step = 2 * int64_t(std::trunc(kRate * 60.0 / m_deck->getBPM()));
        const int64_t period = std::llround(beats * 4.0) * step;
        const int64_t position = int64_t(m_deck->samplerStepCounter() % 128) * step + m_deck->samplerByteOffset();
        return ((period - position % period) % period + 7) / 8;
    }

    std::unique_ptr<dj::audio::BassStream> m_deck;
};

} // namespace quvara::deck::test
