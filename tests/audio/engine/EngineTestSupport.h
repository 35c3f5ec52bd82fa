#pragma once

// Output-path tests run on virtual null devices: device 0 "No sound" plus three null
// outputs ("Null output 1" ... "Null output 3"), rendered offline in the test thread.
#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioMixer.h"
#include "platform/bass/bass.h"
#include "platform/bass/bass_ext.h"
#include "platform/bass/bassmix.h"

#include <QElapsedTimer>
#include <QSharedPointer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace quvara::engine::test {

constexpr int kRate = 44100;

// Opens the no-sound device and sets the output rate every device opens with.
class OutputTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A closed device object for null output n (1-3).
    static QSharedPointer<dj::audio::AudioDevice> nullOutput(int n);
    // A closed device object for null input n (1-based).
    static QSharedPointer<dj::audio::AudioDevice> nullInput(int n = 1);
    // An output mixer of the type opened on null output n (rendered offline unless
    // `offline` is false); null when it could not be opened.
    static std::unique_ptr<dj::audio::AudioMixer> openOutput(
        dj::audio::AudioElementType type, int n, float* gain, bool offline = true);
    // Renders `frames` of null output n.
    static std::vector<float> render(int n, int frames, int channels = 2);
};

// A decoding float source whose samples come from a function of (frame, channel).
struct FunctionSource
{
    std::function<float(int64_t frame, int channel)> sample;
    int channels = 2;
    std::atomic<int64_t> next {0};
    HSTREAM create(int rate = kRate);
    static DWORD proc(HSTREAM, void* buffer, DWORD length, void* user);
};

// Direct-mode time-shift recording with a 16 MiB ring for the decks built while it lives;
// the record settings' defaults come back when it goes.
struct DirectTimeShift
{
    DirectTimeShift();
    ~DirectTimeShift();
};

// An output rendered by hand at the pace of the wall clock, so that inputs and the threads
// behind a deck keep up as in the program. Like a device it plays on while the caller is
// elsewhere (acting on the engine, or descheduled on a busy machine): what fell due meanwhile
// is rendered first, so the audio never falls behind the clock the engine's timers follow.
class PacedOutput
{
public:
    explicit PacedOutput(std::function<std::vector<float>(int frames)> render);
    // Renders what is owed, then `seconds` more at the clock's pace; answers the peak of those
    // `seconds` after the fraction `from` of them.
    float peak(double seconds, double from);
    // The audio rendered so far, in seconds.
    double seconds() const { return double(m_rendered) / kRate; }

private:
    void renderDue(int64_t upTo, int64_t measureFrom, float& peak);

    std::function<std::vector<float>(int frames)> m_render;
    QElapsedTimer m_clock;
    int64_t m_rendered = 0;
};

// Renders `seconds` through `render` on an output of its own (nothing owed before it) and
// answers the peak after the fraction `from` of them.
float pacedPeak(double seconds, double from, const std::function<std::vector<float>(int frames)>& render);

// The index of the first frame whose channel sample is not 0, or -1.
int firstSoundingFrame(const std::vector<float>& interleaved, int channels, int channel);

} // namespace quvara::engine::test
