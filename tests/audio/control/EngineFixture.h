#pragma once

// An engine of its own per test, with fake decks that record what the mixer applies.
#include "audio/control/BassControl.h"
#include "audio/engine/Deck.h"
#include "core/AudioRecords.h"
#include "core/global_settings.h"

#include <QMutex>
#include <gtest/gtest.h>
#include <memory>

namespace quvara::control::test {

// An analysed track with a steady grid at bpm from its first frame, beats for `seconds`.
inline dj::AUDIOTrackInfo steadyGridInfo(const QString& path, double bpm, double seconds)
{
    dj::AUDIOTrackInfo info;
    info.analysed = true;
    info.media.path = path;
    info.media.bpm = float(bpm);
    info.bpmResults.bpm = bpm;
    QList<dj::BeatInfo> beats;
    for (int i = 0; i * 60.0 / bpm < seconds; ++i)
        beats.append(dj::BeatInfo {0.0, i * 60.0 / bpm, bpm, 0.0f});
    info.bpmResults.setBeats(beats, false);
    info.bpmResults.downbeat = 0;
    return info;
}

struct FakeDeck : dj::audio::Deck
{
    float volume = 100.0f;
    float fade = 1.0f;
    float headphoneMix = -1.0f; // -1: never set
    float headphoneVolume = -1.0f;
    float eqFade[3] {-1.0f, -1.0f, -1.0f};
    float magicAmount = -1.0f;
    AudioProperty knobs[3] {{-1.0, 1.0, 0.0}, {-1.0, 1.0, 0.0}, {-1.0, 1.0, 0.0}};
    bool kills[3] {};
    float getDeckVolume() override { return volume; }
    float getFade() override { return fade; }
    void setDeckVolume(float v) override { volume = v; }
    void applyFade(float f) override { fade = f; }
    void setHeadphoneTargets(float mix, float volume) override
    {
        headphoneMix = mix;
        headphoneVolume = volume;
    }
    bool applyEQFade(float f, int band) override
    {
        if (band < 0 || band > 2)
            return false;
        eqFade[band] = f;
        return true;
    }
    void setMagicCrossfaderAmount(float amount) override { magicAmount = amount; }
    AudioProperty* eqKnob(int band) override { return band >= 0 && band <= 2 ? &knobs[band] : nullptr; }
    bool setEQKnob(int band, float value) override
    {
        if (!eqKnob(band))
            return false;
        knobs[band].value = value;
        return true;
    }
    bool isEQKilled(int band) const override { return band >= 0 && band <= 2 && kills[band]; }
    bool setEQKill(int band, bool on) override
    {
        if (!eqKnob(band))
            return false;
        kills[band] = on;
        return true;
    }
    void assign(bool left, bool right)
    {
        setCFPos(CF_POS_LEFT, left);
        setCFPos(CF_POS_RIGHT, right);
    }
};

// Local tracks are read into memory before they open: waits until the deck has its track.
bool waitLoaded(dj::audio::BassControl& engine, int deck);

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the action on the engine thread and waits for it.
    void act(dj::UIActionEnum action, int channel, dj::control_value value);
    // Every message the engine sent of one property since the test began.
    QList<dj::audio::AudioPropCacheMessage> sent(dj::AUDIOEnum property);

    std::unique_ptr<dj::audio::BassControl> engine;
    FakeDeck decks[4];

private:
    QMutex m_sentLock;
    QList<dj::audio::AudioPropCacheMessage> m_sent;
};

// An engine whose four decks are its own players, each with a deck mixer at 44100 Hz on the
// null device and no output; the mixer settings are set first.
std::unique_ptr<dj::audio::BassControl> engineWithOwnDecks(const dj::cfg_mixer& mixer);

} // namespace quvara::control::test
