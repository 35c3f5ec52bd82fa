/*
 * Drives a deck through mode changes, library record updates, prelistening and sampler clock sync,
 * and checks both its state and what it reports. The usual path is to act on the deck while a
 * QSignalSpy listens to stream_property_changed, then read the recorded arguments: argument 0 is
 * the property, argument 2 its value. Spies are created just before the call under test, because
 * they would otherwise hold reports from earlier steps. Steps within a test build on each other,
 * so a later check depends on the mode, cues or gain left by the earlier ones.
 */
#include "DeckFeatureFixture.h"
#include "audio/effects/IBeatProgressSource.h"
#include "core/paths.h"

#include <QFile>
#include <QSignalSpy>

namespace quvara::deck::test {
namespace {

class BassStreamModesTest : public DeckFeatureFixture
{
protected:
    static dj::AudioCue cue(int n, double seconds, const QString& name = QString())
    {
        dj::AudioCue c;
        c.number = n;
        c.position = seconds;
        c.name = name;
        return c;
    }
    // Keeps the order of the reports and any repeats, so a test can compare the whole sequence or
    // count one property in it.
    static QList<dj::AUDIOEnum> properties(const QSignalSpy& spy)
    {
        QList<dj::AUDIOEnum> list;
        for (const auto& args : spy)
            list << args.at(0).value<dj::AUDIOEnum>();
        return list;
    }
};

TEST_F(BassStreamModesTest, ModeChangesReportAndCloseAsTheyShould)
{
    m_deck = makeDeck(1);
    {
        // The current mode again: only the mode report.
        QSignalSpy spy(m_deck.get(), &dj::audio::BassStream::stream_property_changed);
        m_deck->setDeckMode(dj::PANEL_DECK_TRACK);
        EXPECT_EQ(properties(spy), QList<dj::AUDIOEnum> {dj::AUDIO_DECK_MODE});
    }
    m_deck->readSamples();
    m_deck->setDeckMode(dj::PANEL_DECK_SAMPLERS);
    EXPECT_EQ(m_deck->getPreviousDeckMode(), dj::PANEL_DECK_TRACK);

    // Samplers to track: the titled pack is saved to samples1.xml and the deck closed.
    const QString pack = QDir(QDir::homePath()).filePath("pack.djs");
    {
        QFile f(pack);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<pack title=\"Mine\" quant=\"2\" quant-enabled=\"1\"><sampler idx=\"0\"/></pack>");
    }
    ASSERT_TRUE(m_deck->loadSamplePack(pack));
    const QString samplerFile = dj::get_user_directory() + "/samples1.xml";
    // Any file left from before has to go, or the existence check below would pass without the
    // mode change having written it.
    QFile::remove(samplerFile);
    m_deck->setDeckMode(dj::PANEL_DECK_TRACK);
    EXPECT_TRUE(QFile::exists(samplerFile));
    EXPECT_TRUE(m_deck->loadedTrack().media.path.isEmpty());
    EXPECT_EQ(m_deck->getPreviousDeckMode(), dj::PANEL_DECK_SAMPLERS);

    // In use: the placeholder track, the deck not heard as playing.
    QSignalSpy spy(m_deck.get(), &dj::audio::BassStream::stream_property_changed);
    m_deck->setDeckMode(dj::PANEL_DECK_IN_USE);
    bool placeholder = false;
    // The deck may report track info more than once during the change, so the flag is or-ed and
    // one report with the placeholder title is enough.
    for (const auto& args : spy)
        if (args.at(0).value<dj::AUDIOEnum>() == dj::AUDIO_TRACK_INFO)
            placeholder |= args.at(2).value<dj::AudioMediaInfo>().title == "Deck In Use";
    EXPECT_TRUE(placeholder);
    EXPECT_FALSE(m_deck->isDeckPlaying());
    EXPECT_FALSE(m_deck->isDeckLoaded());

    // An external-source deck refuses loads.
    m_deck->setDeckMode(dj::PANEL_DECK_EXTERNAL);
    const QString track = writeTrack("refused.wav", kRate, 2, rampSample);
    // Starts as true so that the refusal must really arrive: if the callback were not run before
    // OpenStream returns, the check below would fail.
    bool result = true;
    m_deck->OpenStream(track, [&](bool ok) { result = ok; });
    EXPECT_FALSE(result);
    EXPECT_FALSE(m_deck->isTrackLoaded());
}

TEST_F(BassStreamModesTest, DatabaseChangesTakeOverCuesGridAndGain)
{
    // Cues 1 to 4 sit at 2, 4, 6 and 8 seconds, and each map key equals the cue's own number.
    auto record = gridRecord(20.0);
    for (int n = 1; n <= 4; ++n)
        record.media.cues.insert(n, cue(n, n * 2.0));
    record.analysedGain = -3.0f;
    auto& deck = openDeck(20.0, record);
    deck.setAutogain(true);

    dj::AUDIOTrackInfo other = record;
    // A record for another path than the loaded track's is turned down with false, which is why
    // the later records carry the deck's own path.
    other.media.path = "/elsewhere.wav";
    EXPECT_FALSE(deck.databaseTagChanged(other));

    // A renamed cue: every cue is reported again, none removed.
    dj::AUDIOTrackInfo renamed = record;
    renamed.media.path = deck.loadedTrack().media.path;
    // Starting from the deck's own cue map leaves the name of cue 2 as the one cue difference. The
    // count below is compared with the map's size rather than with a fixed 4, so it covers
    // whatever the deck holds.
    renamed.media.cues = deck.cueMap();
    renamed.media.cues[2].name = "Drop";
    {
        QSignalSpy spy(&deck, &dj::audio::BassStream::stream_property_changed);
        EXPECT_TRUE(deck.databaseTagChanged(renamed));
        EXPECT_EQ(properties(spy).count(dj::AUDIO_CUE), renamed.media.cues.size());
        EXPECT_EQ(properties(spy).count(dj::AUDIO_CUE_REMOVED), 0);
        EXPECT_EQ(deck.cueMap().value(2).name, "Drop");
    }
    // Two cues dropped: exactly those two removed, with their reports.
    dj::AUDIOTrackInfo dropped = renamed;
    dropped.media.cues.remove(1);
    dropped.media.cues.remove(3);
    {
        QSignalSpy spy(&deck, &dj::audio::BassStream::stream_property_changed);
        EXPECT_TRUE(deck.databaseTagChanged(dropped));
        // For a removal, argument 2 is the cue number. Collecting them in order also pins the
        // order of removal: 1 before 3.
        QList<int> removed;
        for (const auto& args : spy)
            if (args.at(0).value<dj::AUDIOEnum>() == dj::AUDIO_CUE_REMOVED)
                removed << args.at(2).toInt();
        EXPECT_EQ(removed, (QList<int> {1, 3}));
        EXPECT_FALSE(deck.cueMap().contains(1));
        EXPECT_FALSE(deck.cueMap().contains(3));
        EXPECT_TRUE(deck.cueMap().contains(2));
        EXPECT_TRUE(deck.cueMap().contains(4));
    }

    // A key the library found after the load is the deck's from then on, and reported.
    dj::AUDIOTrackInfo keyed = dropped;
    keyed.keyResults.key = 15;
    {
        QSignalSpy spy(&deck, &dj::audio::BassStream::stream_property_changed);
        EXPECT_TRUE(deck.databaseTagChanged(keyed));
        EXPECT_EQ(properties(spy).count(dj::AUDIO_KEY_RESULTS), 1);
        EXPECT_EQ(deck.loadedTrack().keyResults.key, 15);
        // The record passed in sets a key but no path for the key results; after the takeover they
        // carry the path of the loaded track.
        EXPECT_EQ(deck.loadedTrack().keyResults.path, deck.loadedTrack().media.path);
    }

    // A new analysed gain while playing: the gain stays, the level is stored.
    const float gain = deck.getGain();
    deck.play();
    dj::AUDIOTrackInfo louder = dropped;
    louder.analysedGain = -1.0f;
    EXPECT_TRUE(deck.databaseTagChanged(louder));
    // While playing, the new level of -1 is stored in the track but the audible gain must not
    // jump, hence the exact comparison with the value read before play. Once paused, the next
    // record with -5 does move the gain, to -5.
    EXPECT_EQ(deck.getGain(), gain);
    EXPECT_EQ(deck.loadedTrack().analysedGain, -1.0f);
    deck.pause();
    louder.analysedGain = -5.0f;
    EXPECT_TRUE(deck.databaseTagChanged(louder));
    EXPECT_FLOAT_EQ(deck.getGain(), -5.0f);

    // A file error closes the deck, except error 13, which is only reported.
    QSignalSpy errors(&deck, &dj::audio::BassStream::stream_error);
    deck.receiveFileError(dj::DJErrorEnum(13), "busy");
    EXPECT_TRUE(deck.isTrackLoaded());
    deck.receiveFileError(dj::DJERROR_FILE, "gone");
    EXPECT_FALSE(deck.isTrackLoaded());
    // Both errors are reported, the harmless one too. The assertion also guards the index 1 used
    // on the next line.
    ASSERT_EQ(errors.count(), 2);
    EXPECT_EQ(errors.at(1).at(2).value<dj::UIDJError>().priority, 95);
}

// Refusals leave the prelisten handle at 0, both for six channels and for a file that does not
// exist. The accepted file has two channels at twice the usual rate, so a differing sample rate is
// no reason to refuse.
TEST_F(BassStreamModesTest, PrelistenRefusesMultichannelFiles)
{
    m_deck = makeDeck(1);
    const QString six = writeTrack("six.wav", kRate, 6, rampSample);
    const QString two = writeTrack("two.wav", kRate * 2, 2, rampSample);
    EXPECT_FALSE(m_deck->PrelistenTrack(six));
    EXPECT_EQ(m_deck->prelistenStream(), 0u);
    EXPECT_FALSE(m_deck->PrelistenTrack(QDir(QDir::homePath()).filePath("missing.wav")));
    EXPECT_EQ(m_deck->prelistenStream(), 0u);
    EXPECT_TRUE(m_deck->PrelistenTrack(two));
    EXPECT_NE(m_deck->prelistenStream(), 0u);
}

// A master whose beat never moves: 0.6 of a beat at 120 BPM, with tempo changes ignored. The phase
// the deck must take over is therefore known exactly.
class FixedBeat : public dj::IBeatProgressSource
{
public:
    double getBeatProgress() override { return 0.6; }
    double getMeasureProgress() override { return 0.6; }
    double getBPM() override { return 120.0; }
    void setBPM(double) override { }
    bool isSyncEnabled() override { return true; }
    int getSourceID() override { return 1; }
};

TEST_F(BassStreamModesTest, SamplerClockTakesTheMastersQuarterAndPhase)
{
    FixedBeat master;
    m_clock.setBeatSource(&master);
    m_deck = makeDeck(1);
    m_deck->setDeckMode(dj::PANEL_DECK_SAMPLERS);
    m_deck->setBPM(120.0);
    std::vector<float> block(1024);
    // The block is 1024 floats of 4 bytes, so 4096 bytes are pulled through the mixer. Pulling
    // data is what runs the sampler clock; without it the counter would not stand at 127 for the
    // sync to correct.
    BASS_ChannelGetData(m_deck->deckMixer(), block.data(), DWORD(block.size() * 4)); // parks the clock at 127
    ASSERT_EQ(m_deck->samplerStepCounter(), 127);
    EXPECT_TRUE(m_deck->performSamplerSyncFromAudioThread());
    // The counter keeps its beat (124) and takes the master's quarter (0.6 -> 2).
    EXPECT_EQ(m_deck->samplerStepCounter(), 126);
    // The counter moves in whole quarters, 0.6 * 4 = 2.4 giving 2 and so 124 + 2 = 126, but the
    // phase takes the master's 0.6 unrounded.
    EXPECT_NEAR(m_deck->samplerBeatPhase(), 0.6, 1e-4);
    // The clock was given the address of a local object, so it has to be detached before that
    // object goes out of scope.
    m_clock.setBeatSource(nullptr);
}

} // namespace
} // namespace quvara::deck::test
