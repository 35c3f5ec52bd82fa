// A deck's stems on the fixed-share separator (voice 0.4, melody 0.1, bass 0.3, drums 0.2 of
// the track), read straight from the deck's decode buffer.
#include "DeckFeatureFixture.h"
#include "platform/stems/StemSeparator.h"

#include <QSignalSpy>

namespace quvara::deck::test {
namespace {

using quvara::stems::StemSeparator;

// The separator backend is a process-wide default, so it is switched for each test and set to
// Spectral again afterwards. The fake one gives each stem a fixed share of the input, which lets
// the tests compare exact sample values.
class BassStreamStemsTest : public DeckFeatureFixture
{
protected:
    void SetUp() override
    {
        DeckFeatureFixture::SetUp();
        StemSeparator::setDefaultBackend(StemSeparator::Backend::Fake);
    }
    void TearDown() override
    {
        DeckFeatureFixture::TearDown();
        StemSeparator::setDefaultBackend(StemSeparator::Backend::Spectral);
    }
    // Picks the per-stem reports out of all property changes, in the order they were sent. The
    // type check is needed as well as the property check, so that a report with another kind of
    // value is not read as a stem.
    static QList<dj::AudioStem> stemReports(const QSignalSpy& spy)
    {
        QList<dj::AudioStem> list;
        for (const auto& args : spy)
            if (args.at(0).value<dj::AUDIOEnum>() == dj::AUDIO_STEMS_STATES && args.at(2).canConvert<dj::AudioStem>())
                list << args.at(2).value<dj::AudioStem>();
        return list;
    }
};

TEST_F(BassStreamStemsTest, ModesFadeStemsInAndOutOnTheAudioPath)
{
    auto& deck = openDeck(3.0, gridRecord(3.0), [](int64_t, int) { return 1.0f; }, "one.wav");
    QSignalSpy spy(&deck, &dj::audio::BassStream::stream_property_changed);
    deck.toggleStemMode(dj::STEM_MODE_ACAPPELLA);
    // The whole list is compared, so the order counts: first each stem that goes off, then the
    // mode itself.
    EXPECT_EQ(stemReports(spy),
        (QList<dj::AudioStem> {{dj::STEM_MELODY, false}, {dj::STEM_BASS, false}, {dj::STEM_DRUMS, false},
            {dj::STEM_MODE_ACAPPELLA, true}}));
    ASSERT_TRUE(waitFor([&] { return deck.getStemExtractIsCompleted(); }));
    // The finished flag and the ready report are awaited separately; the report has to have
    // reached the spy with 1 as its latest value.
    EXPECT_TRUE(waitFor([&] { return !propertyValues(spy, dj::AUDIO_STEM_READY).isEmpty()
                                 && propertyValues(spy, dj::AUDIO_STEM_READY).last() == 1; }));

    auto& buffer = deck.playBuffer();
    // 400 frames divide evenly into the 20 fade steps, 20 frames to a step.
    constexpr int n = 400;
    float out[n][2];
    buffer.setPosition(0, false);
    ASSERT_EQ(buffer.getBuffer(out, n), n); // the other three fade out
    // The second block is the first one without a fade, so voice stands alone at its share from
    // the first frame to the last.
    ASSERT_EQ(buffer.getBuffer(out, n), n);
    EXPECT_FLOAT_EQ(out[0][0], 0.4f);
    EXPECT_FLOAT_EQ(out[n - 1][0], 0.4f);

    // Voice to voice + drums: the drums come in over the block in 20 steps, voice stays.
    deck.toggleStemMode(dj::STEM_MODE_DRUMS);
    ASSERT_EQ(buffer.getBuffer(out, n), n);
    // Reads the first frame of each step: k = 5 is frame 100 at 0.45, k = 19 is frame 380 at 0.59.
    // The full 0.6 is reached only in the next block.
    for (int k = 0; k < 20; ++k)
        EXPECT_NEAR(out[k * n / 20][0], 0.4f + 0.2f * float(k) / 20.0f, 1e-6f) << k;
    ASSERT_EQ(buffer.getBuffer(out, n), n);
    EXPECT_NEAR(out[0][0], 0.6f, 1e-6f);

    // All off: faded out over one block, then silence.
    deck.toggleStemMode(dj::STEM_MODE_VOICE);
    // Both stems are switched off before a block is read, so they fade together from 0.6.
    deck.toggleStemMode(dj::STEM_MODE_DRUMS);
    ASSERT_EQ(buffer.getBuffer(out, n), n);
    EXPECT_NEAR(out[0][0], 0.6f, 1e-6f);
    // The last step still holds a twentieth of the level, 0.6 / 20 = 0.03, which is under the
    // bound of 0.036.
    EXPECT_LT(out[n - 1][0], 0.6f * 0.06f);
    ASSERT_EQ(buffer.getBuffer(out, n), n);
    EXPECT_EQ(out[n / 2][0], 0.0f);

    // A cappella on an a cappella deck: all four back, reported as {4, false}.
    deck.toggleStemMode(dj::STEM_MODE_ACAPPELLA);
    // Drops the reports of switching the mode on, so that what follows belongs to the second
    // toggle alone.
    spy.clear();
    deck.toggleStemMode(dj::STEM_MODE_ACAPPELLA);
    const auto reports = stemReports(spy);
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last(), (dj::AudioStem {dj::STEM_MODE_ACAPPELLA, false}));
    EXPECT_EQ(deck.getActiveStems(), (QList<int> {0, 1, 2, 3}));
    // All four on: the plain track plays.
    ASSERT_EQ(buffer.getBuffer(out, n), n);
    // The shares add up to the input: 0.4 + 0.1 + 0.3 + 0.2 = 1.0.
    EXPECT_FLOAT_EQ(out[n / 2][0], 1.0f);
}

TEST_F(BassStreamStemsTest, SwitchingStemsOnInTheSettingsStartsTheSeparation)
{
    dj::global_settings.general.update([](auto& general) { general.stemsActivation = false; });
    auto& deck = openDeck(2.0, gridRecord(2.0), [](int64_t, int) { return 0.5f; }, "later.wav");
    deck.toggleStemMode(dj::STEM_MODE_VOICE);
    // Gives a separation started by mistake time to show itself, and delivers queued events,
    // before the check that there is none.
    QThread::msleep(50);
    QCoreApplication::processEvents();
    ASSERT_FALSE(deck.getStemsManager());

    deck.receiveSettingsChanged(dj::SETTINGS_MIXER); // another category: nothing
    EXPECT_FALSE(deck.getStemsManager());
    dj::global_settings.general.update([](auto& general) { general.stemsActivation = true; });
    // The manager has to exist as soon as this call returns; the separation itself finishes later
    // and is waited for.
    deck.receiveSettingsChanged(dj::SETTINGS_GENERAL);
    EXPECT_TRUE(deck.getStemsManager());
    EXPECT_TRUE(waitFor([&] { return deck.getStemExtractIsCompleted(); }));
}

TEST_F(BassStreamStemsTest, MonoTracksAreRefused)
{
    const QString path = writeTrack("mono.wav", kRate, 1, [](int64_t, int) { return 0.5f; });
    m_library.records.insert(path, gridRecord(1.0));
    m_deck = makeDeck(1);
    bool opened = false;
    m_deck->OpenStream(path, [&](bool ok) { opened = ok; });
    ASSERT_TRUE(opened);
    QSignalSpy errors(m_deck.get(), &dj::audio::BassStream::stream_error);
    // Called directly, with the error expected by the time it returns; there is no wait before the
    // count is read.
    m_deck->playBuffer().createStemManager(false);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(2).value<dj::UIDJError>().text, "STEMS can't be computed with mono songs.");
    EXPECT_TRUE(m_deck->isTrackLoaded()); // reported only
    EXPECT_FALSE(m_deck->getStemsManager());
}

} // namespace
} // namespace quvara::deck::test
