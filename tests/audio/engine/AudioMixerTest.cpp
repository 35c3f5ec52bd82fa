#include "EngineTestSupport.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/engine/SplitterManager.h"
#include "core/AudioRecords.h"
#include "core/global_settings.h"
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <cmath>

using namespace dj::audio;
using namespace quvara::engine::test;

namespace {

class AudioMixerTest : public OutputTest
{
protected:
    AudioElement element(AudioElementType type, const QSharedPointer<AudioDevice>& device, int channel = 0)
    {
        AudioElement e;
        e.type = type;
        e.device = device;
        e.channel = channel;
        return e;
    }
};

} // namespace

TEST(AudioMixerRoutingTest, MixerChannelsFromDeviceChannels)
{
    const std::pair<int, int> cases[]
        = {{1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 6}, {7, 6}, {8, 8}, {10, 8}, {0, 0}};
    for (auto [device, mixer] : cases)
        EXPECT_EQ(AudioMixer::getNumberOfOutputs(device), mixer) << device;
}

TEST(AudioMixerRoutingTest, ChannelMatrixPlacesTheSource)
{
    struct Case
    {
        const char* name;
        bool mono;
        int monoType;
        int channel;
        int channels;
        std::vector<float> matrix; // rows of (left, right)
    };
    const Case cases[] = {
        {"stereo on 0-1", false, 0, 0, 4, {1, 0, 0, 1, 0, 0, 0, 0}},
        {"stereo on 2-3", false, 0, 2, 4, {0, 0, 0, 0, 1, 0, 0, 1}},
        {"stereo on last channel", false, 0, 3, 4, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"mono left", true, 0, 1, 2, {0, 0, 1, 0}},
        {"mono right", true, 1, 0, 2, {0, 1, 0, 0}},
        {"mono both halves", true, 2, 1, 2, {0, 0, 0.5f, 0.5f}},
        {"mono type 3 routes nothing", true, 3, 0, 2, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioElement e;
        e.mono = c.mono;
        e.monoType = c.monoType;
        e.channel = c.channel;
        EXPECT_EQ(AudioMixer::buildChannelMatrix(e, c.channels), c.matrix);
    }
}

TEST(AudioMixerRoutingTest, ElementsCompareByDeviceIdentity)
{
    auto a = QSharedPointer<AudioDevice>::create();
    auto b = QSharedPointer<AudioDevice>::create();
    AudioElement x;
    AudioElement y;
    EXPECT_EQ(x, y); // both without device
    x.device = a;
    EXPECT_NE(x, y); // one null, one set
    y.device = b;
    EXPECT_EQ(x, y); // same name, type and direction
    y.channel = 2;
    EXPECT_NE(x, y);
    EXPECT_EQ(audioElementTypeName(AUDIO_ELEMENT_DECK2), "Deck 2");
    EXPECT_EQ(audioElementTypeName(elementTypeOfDeck(4)), "Deck 4");
}

TEST_F(AudioMixerTest, UnknownDeviceReportsAndFails)
{
    auto missing = QSharedPointer<AudioDevice>::create("Gone", "Gone", "", "", AUDIO_DEVICE_SYSTEM, -1, false);
    AudioMixer mixer(element(AUDIO_ELEMENT_MASTER, missing));
    QSignalSpy spy(&mixer, &AudioMixer::mixer_property_changed);
    float gain = 1.0f;
    EXPECT_FALSE(mixer.init(kRate, 0, &gain, true, false));
    ASSERT_EQ(spy.count(), 1);
    const auto error = spy.at(0).at(2).value<dj::UIDJError>();
    EXPECT_EQ(error.text, "Cannot init device: Gone");
    EXPECT_EQ(error.priority, 10);
    EXPECT_EQ(mixer.handle(), 0u);

    AudioMixer quiet(element(AUDIO_ELEMENT_MASTER, missing));
    QSignalSpy quietSpy(&quiet, &AudioMixer::mixer_property_changed);
    EXPECT_FALSE(quiet.init(kRate, 0, &gain, true, true));
    EXPECT_EQ(quietSpy.count(), 0);
}

TEST_F(AudioMixerTest, MasterChainOnlyOnMasterAndDeckOutputs)
{
    float gain = 1.0f;
    struct Case
    {
        AudioElementType type;
        bool chain;
    };
    for (const Case c : {Case {AUDIO_ELEMENT_MASTER, true}, Case {AUDIO_ELEMENT_DECK3, true},
             Case {AUDIO_ELEMENT_HEADPHONES, false}, Case {AUDIO_ELEMENT_TIMECODE1, false}}) {
        SCOPED_TRACE(int(c.type));
        AudioMixer mixer(element(c.type, nullOutput(1)));
        ASSERT_TRUE(mixer.init(kRate, 0, &gain, false, false));
        EXPECT_EQ(mixer.hasMasterVolume(), c.chain);
        EXPECT_TRUE(mixer.ownsStream());
        EXPECT_NE(mixer.limiter(), nullptr); // every owning mixer limits
        EXPECT_EQ(mixer.channels(), 2);
        mixer.close();
        EXPECT_EQ(mixer.handle(), 0u);
    }
}

TEST_F(AudioMixerTest, SecondElementOnTheSameChannelsSharesTheStream)
{
    float gain = 1.0f;
    auto device = nullOutput(1);
    AudioMixer headphones(element(AUDIO_ELEMENT_HEADPHONES, device));
    ASSERT_TRUE(headphones.init(kRate, 0, &gain, false, false));
    AudioMixer master(element(AUDIO_ELEMENT_MASTER, device));
    ASSERT_TRUE(master.init(kRate, headphones.handle(), &gain, true, false));
    EXPECT_EQ(master.handle(), headphones.handle());
    EXPECT_FALSE(master.ownsStream());
    // Neither installs a master volume step on the shared stream.
    EXPECT_FALSE(master.hasMasterVolume());
    EXPECT_FALSE(headphones.hasMasterVolume());
    float left = -1;
    float right = -1;
    master.getCurrentOutputLevel(left, right);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
}

TEST_F(AudioMixerTest, ReinitialisationKeepsTheLimiter)
{
    float gain = 1.0f;
    AudioMixer mixer(element(AUDIO_ELEMENT_MASTER, nullOutput(2)));
    ASSERT_TRUE(mixer.init(kRate, 0, &gain, true, false));
    auto* limiter = mixer.limiter();
    ASSERT_NE(limiter, nullptr);
    mixer.close();
    ASSERT_TRUE(mixer.init(48000, 0, &gain, true, false));
    EXPECT_EQ(mixer.limiter(), limiter);
    EXPECT_EQ(limiter->channel(), mixer.handle());
}

// The master volume as heard: a change of 0.001 or less lands at once, a larger one ramps
// linearly over 100 samples (50 stereo frames) and then holds the target.
TEST_F(AudioMixerTest, MasterVolumeRampsLargeChanges)
{
    float gain = 1.0f;
    const auto master = openOutput(AUDIO_ELEMENT_MASTER, 1, &gain);
    ASSERT_TRUE(master);
    FunctionSource source {[](int64_t, int) { return 0.25f; }};
    const HSTREAM stream = source.create();
    SplitterManager splits;
    splits.CreateSplitters(stream, 0, {master.get()}, AUDIO_ELEMENT_DECK1);
    ASSERT_TRUE(splits.PlaySplitters());
    render(1, 4096); // settle

    gain = 0.5f;
    const auto ramp = render(1, 1024);
    // Find where the change begins (a look-ahead in the limiter may delay it).
    const float before = ramp[0];
    const float scale = before / 0.25f; // the limiter's fixed output gain
    int start = -1;
    for (int i = 0; i < 1024; ++i)
        if (std::fabs(ramp[size_t(i) * 2] - before) > 1e-5f) {
            start = i;
            break;
        }
    ASSERT_GE(start, 0);
    ASSERT_LT(start + 60, 1024);
    for (int k = 0; k < 100; ++k) {
        const float expected = scale * 0.25f * (1.0f - 0.5f * float(k + 1) / 100.0f);
        EXPECT_NEAR(ramp[size_t(start) * 2 + size_t(k)], expected, 2e-4f) << "sample " << k;
    }
    EXPECT_NEAR(ramp[size_t(start + 55) * 2], scale * 0.125f, 1e-5f);
    EXPECT_NEAR(scale, 1.0f, 1e-4f);

    render(1, 4096);
    gain = 0.5009f; // small: at once
    const auto step = render(1, 1024);
    EXPECT_NEAR(step[2000], scale * 0.25f * 0.5009f, 1e-6f);
    // No sample between the old and the new level: no ramp.
    for (int i = 0; i < 1024; ++i) {
        const float v = step[size_t(i) * 2];
        ASSERT_TRUE(std::fabs(v - scale * 0.125f) < 1e-6f || std::fabs(v - scale * 0.25f * 0.5009f) < 1e-6f)
            << i << " " << v;
    }

    // The meter reads after the volume step, once its fall from the old level is over.
    render(1, 3 * kRate);
    float left = 0;
    float right = 0;
    master->getCurrentOutputLevel(left, right);
    EXPECT_NEAR(left, 0.125f, 0.002f);
    EXPECT_NEAR(right, 0.125f, 0.002f);
    splits.DestroySplitters();
    BASS_StreamFree(stream);
}

TEST_F(AudioMixerTest, LimiterFromTheUserFolderWhenConfiguredTo)
{
    const QString userFile = QDir(dj::get_user_directory()).filePath("master-limiter.xml");
    auto writeUserFile = [&](const QByteArray& effects) {
        QFile file(userFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<effects>" + effects + "</effects>");
    };
    dj::global_settings.internalFeatures = true;
    dj::global_settings.loadConfigFromFile = true;
    float gain = 1.0f;
    struct Case
    {
        QByteArray effects;
        bool limiter;
    };
    const Case cases[] = {
        {R"(<effect name="Other"/><effect name="master_limiter"/>)", false}, // names match exactly
        {R"(<effect name="Other"/><effect name="PostFiltering"/>)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effects.toStdString());
        writeUserFile(c.effects);
        const auto mixer = openOutput(AUDIO_ELEMENT_MASTER, 2, &gain, false);
        ASSERT_TRUE(mixer); // the output runs either way
        EXPECT_EQ(mixer->limiter() != nullptr, c.limiter);
    }
    dj::global_settings.internalFeatures = false;
    dj::global_settings.loadConfigFromFile = false;
}
