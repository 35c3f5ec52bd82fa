#include "SamplerFixture.h"

#include <cstdio>

#include <QSignalSpy>

namespace quvara::deck::test {
namespace {

using dj::audio::BassSample3;

class BassSample3Test : public SamplerFixture
{ };

TEST_F(BassSample3Test, TypesDecideRetriggerReleaseAndEnd)
{
    // A rising envelope tells a restart (quiet again) from playing on (loud).
    const QString path = makeSample("rise.wav", 2.0, [](int64_t i, int) {
        return float(i) / (2.0f * kRate) * float(std::sin(2.0 * M_PI * 441.0 * double(i) / kRate));
    });
    struct Case
    {
        dj::SampleType type;
        bool playsAfterReopen;
        bool restarted;
        bool playsAfterRelease;
    };
    const Case cases[] = {
        {dj::SAMPLE_TRIGGER_LOOP, true, true, true},
        {dj::SAMPLE_TRIGGER, true, true, true},
        {dj::SAMPLE_GATE_LOOP, true, true, false},
        {dj::SAMPLE_GATE, true, true, false},
        {dj::SAMPLE_TOGGLE_LOOP, false, false, false},
        {dj::SAMPLE_TOGGLE, false, false, false},
    };
    m_deck->setSamplersQuantization(false);
    int cell = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        cell = 1 - cell; // another cell each time: a load, not a retrigger
        ASSERT_TRUE(m_deck->loadSample(1, cell, path));
        m_deck->setSamplerCellInfo(1, cell + 1, dj::SampleCellInfo {0, c.type, QString()});
        EXPECT_FALSE(slot(1).isPlaying()); // loading alone does not start
        m_deck->loadSample(1, cell); // the loaded cell again: starts a stopped slot
        EXPECT_TRUE(slot(1).isPlaying());
        const auto before = render(kRate * 3 / 2);
        EXPECT_GT(rms(before, kRate, kRate * 3 / 2), 0.3);

        m_deck->loadSample(1, cell);
        EXPECT_EQ(slot(1).isPlaying(), c.playsAfterReopen);
        const auto after = render(8192);
        if (c.restarted)
            EXPECT_LT(rms(after, 2048, 8192), 0.1); // back at the quiet start
        else
            EXPECT_LT(rms(after, 2048, 8192), 1e-4); // faded out and silent

        m_deck->stopIfSampleHold(1);
        EXPECT_EQ(slot(1).isPlaying(), c.playsAfterRelease);
        m_deck->stopSample(1);
        render(4096);
    }

    // One-shots end by themselves and report it; loops go on.
    m_deck->setSamplerCellInfo(1, cell + 1, dj::SampleCellInfo {0, dj::SAMPLE_TRIGGER, QString()});
    QSignalSpy spy(m_deck.get(), &dj::audio::BassStream::stream_property_changed);
    m_deck->playSample(1);
    render(kRate * 5 / 2);
    EXPECT_FALSE(slot(1).isPlaying());
    waitFor([&] { return !spy.isEmpty() && spy.last().at(0).value<dj::AUDIOEnum>() == dj::AUDIO_PROPERTY_42; });
    bool endReported = false;
    for (const auto& args : spy)
        endReported |= args.at(0).value<dj::AUDIOEnum>() == dj::AUDIO_PROPERTY_42 && args.at(1).toInt() == 1001;
    EXPECT_TRUE(endReported);

    slot(1).changeSampleType(0, dj::SAMPLE_TRIGGER_LOOP);
    slot(1).setLoop(false, 0);
    EXPECT_EQ(slot(1).getSampleType(0), dj::SAMPLE_TRIGGER);
    slot(1).setLoop(true, 5);
    EXPECT_EQ(slot(1).getSampleType(0), dj::SAMPLE_TRIGGER);
}

TEST_F(BassSample3Test, RefusedFilesKeepThePreviousSample)
{
    const QString good = makeSample("good.wav", 1.0, sine(441.0));
    const QString longOne = makeSample("long.wav", 35.0, constant(0.1f));
    const QString movie = makeSample("clip.mov", 1.0, constant(0.1f));
    const QString text = QDir(QDir::homePath()).filePath("notaudio.wav");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not audio at all");
    }
    ASSERT_TRUE(m_deck->loadSample(2, 0, good));
    struct Case
    {
        QString path;
        QString message;
    };
    const Case cases[] = {
        {longOne, "Audio sample too long!"},
        {movie, QString("Could not load sample: %1").arg(movie)},
        {text, QString("Could not load sample: %1").arg(text)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QSignalSpy errors(m_deck.get(), &dj::audio::BassStream::stream_error);
        EXPECT_FALSE(m_deck->loadSample(2, 0, c.path));
        ASSERT_EQ(errors.count(), 1);
        const auto error = errors.at(0).at(2).value<dj::UIDJError>();
        EXPECT_EQ(errors.at(0).at(0).value<dj::DJErrorEnum>(), dj::DJERROR_FILE);
        EXPECT_EQ(errors.at(0).at(1).toInt(), 1002);
        EXPECT_EQ(error.text, c.message);
        EXPECT_EQ(error.priority, 80);
        EXPECT_EQ(slot(2).sampleList().at(0), good);
        EXPECT_TRUE(slot(2).hasData());
    }
}

// A slot pressed before it holds anything plays nothing, and plays its sample once one is
// loaded: the empty press must not end the slot's stream for good.
TEST_F(BassSample3Test, APressOnAnEmptySlotLeavesItPlayable)
{
    m_deck->playSample(3);
    EXPECT_FALSE(m_deck->sampleIsPlaying(3));
    render(4 * kBlock);
    ASSERT_TRUE(m_deck->loadSample(3, 0, makeSample("late.wav", 1.0, sine(441.0))));
    m_deck->playSample(3);
    const std::vector<float> out = render(kRate / 2);
    const double level = rms(out, kRate / 4, kRate / 2);
    std::printf("the slot pressed empty, then loaded: rms %.3f (bound > 0.1)\n", level);
    EXPECT_GT(level, 0.1);
}

TEST_F(BassSample3Test, QuantisedStartAndSwapLandOnTheGrid)
{
    // Slot 1 plays silence so that the sampler clock runs; slot 2 starts somewhere inside
    // a four-beat window.
    const QString silent = makeSample("silent.wav", 2.0, constant(0.0f));
    const QString high = makeSample("high.wav", 1.0, constant(0.5f));
    const QString low = makeSample("low.wav", 1.0, constant(-0.25f));
    m_deck->setSamplersQuantization(true);
    m_deck->setSamplerQuantizationSizeInBeats(4.0);
    ASSERT_TRUE(m_deck->loadSample(1, 0, silent));
    ASSERT_TRUE(m_deck->loadSample(2, 0, high));
    ASSERT_TRUE(m_deck->loadSample(2, 1, low));
    ASSERT_TRUE(m_deck->loadSample(2, 0)); // back to the first cell, stopped
    m_deck->setSamplerCellInfo(2, 1, dj::SampleCellInfo {0, dj::SAMPLE_TRIGGER_LOOP, QString()});
    m_deck->setSamplerCellInfo(2, 2, dj::SampleCellInfo {0, dj::SAMPLE_TRIGGER_LOOP, QString()});
    m_deck->playSample(1);
    render(kBlock * 37);

    const int64_t grid = framesToGrid(4.0);
    ASSERT_GT(grid, 2 * kBlock); // the start must wait
    m_deck->playSample(2);
    EXPECT_GE(m_deck->getSampleQuantizationInProgress(2), 0.0);
    auto out = render(int(grid) + 4 * kBlock);
    const int first = firstNonZero(out);
    std::printf("quantised start: first sound at frame %d, grid at %lld (bound +-1)\n", first, (long long)grid);
    EXPECT_LE(std::abs(first - grid), 1);
    EXPECT_NEAR(out[size_t(2 * (first + 1))], 0.5f, 0.005f); // at full level on the grid
    EXPECT_LT(m_deck->getSampleQuantizationInProgress(2), 0.0);

    // Another cell while the loop plays: reported at once, heard at the next grid point.
    render(kBlock * 11);
    QSignalSpy spy(m_deck.get(), &dj::audio::BassStream::stream_property_changed);
    const int64_t next = framesToGrid(4.0);
    ASSERT_TRUE(m_deck->loadSample(2, 1));
    bool named = false;
    for (const auto& args : spy)
        named |= args.at(0).value<dj::AUDIOEnum>() == dj::AUDIO_PROPERTY_8 && args.at(2).toString() == low;
    EXPECT_TRUE(named);
    out = render(int(next) + 4 * kBlock);
    int changeStart = -1;
    int changeEnd = -1;
    for (int i = 0; i < int(out.size() / 2); ++i) {
        if (changeStart < 0 && out[size_t(2 * i)] < 0.499f)
            changeStart = i;
        if (changeStart >= 0 && std::abs(out[size_t(2 * i)] + 0.25f) < 1e-3f) {
            changeEnd = i;
            break;
        }
    }
    std::printf("swap: starts at %d, grid at %lld (bound +-1); fade %d frames (bound 1000)\n", changeStart,
        (long long)next, changeEnd - changeStart);
    EXPECT_LE(std::abs(changeStart - next), 1);
    EXPECT_GT(changeEnd, changeStart);
    EXPECT_LE(changeEnd - changeStart, 1000);
    EXPECT_EQ(slot(2).getCurrentTrackIndex(), 1);
}

TEST_F(BassSample3Test, TempoMatching)
{
    // Without a tempo the sample is stretched (key lock) to the nearest whole beats, or to
    // 1/k of a beat when shorter than one.
    m_deck->setKeylock(true);
    struct Case
    {
        double beats;
        double stretchedBeats;
    };
    const Case cases[] = {{4.4, 4.0}, {4.6, 5.0}, {0.3, 1.0 / 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beats);
        const QString path = makeSample(QString("untimed%1.wav").arg(c.beats), c.beats * 0.5, sine(441.0));
        ASSERT_TRUE(m_deck->loadSample(3, 0, path));
        const double length = slot(3).getCurrentLengthInSeconds();
        EXPECT_NEAR(length * slot(3).stretchFactor() / 0.5, c.stretchedBeats, 1e-3);
    }

    // A 120 BPM sample on a 126 BPM deck without key lock: 1.05 times faster and higher.
    const QString timed = makeSample("timed.wav", 2.0, sine(441.0), 120.0f);
    m_deck->setKeylock(false);
    m_deck->setBPM(126.0);
    ASSERT_TRUE(m_deck->loadSample(4, 0, timed));
    EXPECT_NEAR(slot(4).rateFactor(), 1.05, 1e-9);
    m_deck->setSamplersQuantization(false);
    m_deck->playSample(4);
    auto out = render(kRate);
    const double hz = frequency(out, 2000, kRate);
    std::printf("key lock off: %.2f Hz, expected %.2f (bound 1 %%)\n", hz, 441.0 * 1.05);
    EXPECT_NEAR(hz, 441.0 * 1.05, 441.0 * 1.05 * 0.01);
    m_deck->stopSample(4);
    render(4096);

    // With key lock the stretcher keeps the tone while the loop takes the deck's beat.
    m_deck->setKeylock(true);
    EXPECT_NEAR(slot(4).stretchFactor(), 120.0 / 126.0, 1e-9);
    EXPECT_NEAR(slot(4).rateFactor(), 1.0, 1e-9);
    EXPECT_NEAR(slot(4).beatLength(), 0.5, 1e-9);
}

} // namespace
} // namespace quvara::deck::test
