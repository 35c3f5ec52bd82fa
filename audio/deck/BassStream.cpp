/*
 * Builds, feeds and tears down one deck's audio path in BASS. A decode mixer takes the track
 * stream, the input mixer and the sampler slots, runs the mix through DSP callbacks for clock,
 * gain, headphone cue and volume, and hands it through splitters to the output mixers. The static
 * callbacks near the end run on the audio thread and leave flags and counters behind, which
 * m_syncTimer collects on the engine thread and turns into reports. Changing outputs on a running
 * deck takes three calls in order: prepareOutputRewire, commitOutputRewire, finishOutputRewire.
 * The loaded track stream and the stored gain outlive a rebuild through closeDeckMixer and
 * createDeckMixer.
 */
#include "audio/deck/BassStream.h"

#include "audio/effects/DeckEffectBanks.h"
#include "audio/effects/DeckEqualizer.h"
#include "audio/effects/DeckFilterKnob.h"
#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/engine/AudioMixer.h"
#include "audio/engine/TempoClock.h"
#include "core/ProfileProbe.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "platform/bass/bass.h"
#include "platform/bass/bassmix.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace dj::audio {

namespace {
// Decode streams make no sound themselves; a mixer pulls their data. Samples are 32-bit floats, so
// a stereo frame is 8 bytes, a figure the byte arithmetic in the callbacks relies on.
constexpr DWORD kDeckStreamFlags = BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_SAMPLE_SOFTWARE; // 0x200110
constexpr DWORD kMixerAddFlags = 16;
constexpr int kErrorPriority = 95;
const QString kSource = QStringLiteral("BassStream");
const char* const kStreamedPrefixes[] = {"SOUNDCLOUD://", "TIDAL://", "BEATPORT://"};

// Null entries in the list are skipped, not treated as an error.
bool hasHeadphones(const QList<AudioMixer*>& mixers)
{
    return std::any_of(mixers.begin(), mixers.end(),
        [](const AudioMixer* m) { return m && m->element().type == AUDIO_ELEMENT_HEADPHONES; });
}

// The deck's headphone feed: its monitor DSP pushes each block, the headphone splits read it.
unsigned int createHeadphoneStream(int sampleRate)
{
    // A push stream has no callback of its own: it holds what BASS_StreamPutData queues until a
    // reader takes it.
    return BASS_StreamCreate(DWORD(sampleRate), 2, kDeckStreamFlags, STREAMPROC_PUSH, nullptr);
}
} // namespace

BassStream::BassStream(int deckNumber, dj::TempoClock* clock, const QList<int>& noRampDecks, QObject* parent)
    : QObject(parent)
    , m_noRampDecks(noRampDecks)
    , m_clock(clock)
    , m_proxy(&m_playPosition, &m_recordPosition)
    , m_playScratcher(&m_playPosition)
    , m_playBuffer(noRampDecks, m_deckNumber, this)
    , m_recordScratcher(&m_recordPosition)
    , m_recordBuffer(noRampDecks, m_deckNumber, this)
{
    m_deckNumber = deckNumber;
    const int outputRate = int(dj::global_settings.sound.get().sampleRate);
    // Allocated once here so that the headphone DSPs need no memory on the audio thread. The size
    // counts floats, not frames: 44100 of them hold 22050 stereo frames, half a second at 44.1
    // kHz. HeadphonesMonitorDSPCue cuts longer blocks to this size.
    m_cueBuffer.assign(size_t(std::max(outputRate, 44100)), 0.0f);
    setObjectName(QStringLiteral("Deck%1").arg(deckNumber));
    m_prelisten = false;
    m_proxy.SetPlayScratcher(&m_playScratcher, &m_playBuffer);
    m_proxy.SetRecordScratcher(&m_recordScratcher, &m_recordBuffer);
    initTempoControls();
    // Sync points are found on the audio thread and handed over here.
    connect(&m_playScratcher, &Scratcher::syncSignal, this, &BassStream::receiveSyncSignal);
    m_syncTimer.setInterval(kReportsBusyMs);
    // The order within a tick matters: a start made by the audio thread gets its bookkeeping
    // first, and paceReports comes last, so it judges the deck's state after the other steps have
    // run.
    connect(&m_syncTimer, &QTimer::timeout, this, [this] {
        finishTriggeredStart();
        m_playScratcher.deliverSyncSignals();
        deliverBeatNow();
        reportSlipShadow();
        paceReports();
    });

    // A child, so that it moves with the deck onto the engine thread.
    m_syncTimer.setParent(this);
    connect(&m_syncTimer, &QTimer::timeout, this, &BassStream::deliverAudioThreadReports);
    connectStemSignals();
    // Settings pages announce what changed by category; the deck follows the ones it reads.
    connect(&dj::global_settings, &dj::app_settings::settings_changed, this,
        [this](dj::SettingsCategory_enum category) { receiveSettingsChanged(int(category)); });
    report(AUDIO_PROPERTY_7, false);
    loadDeckSettings();
    initEffects();
    report(AUDIO_SYNC_ENABLED, false);
}

// The order follows who uses whom. Settings and samples are saved while the deck still holds them,
// closeDeckMixer then unplugs the sampler slots and calls into the effect objects, and after that
// both can be deleted.
BassStream::~BassStream()
{
    saveDeckSettings();
    // The sampler survives a restart only as the pack the deck holds in sampler mode.
    if (!m_track.media.path.isEmpty()) {
        if (m_deckMode == PANEL_DECK_SAMPLERS)
            saveSamples(-1);
        else
            saveSongs();
    }
    stopPrelisten();
    close();
    closeDeckMixer();
    deleteSamplerSlots();
    deleteEffects();
}

// A negative channel stands for the deck's own number. Other values pass through unchanged: deck
// number times 100000 addresses the recorded input, so deck 2 reports it on channel 200000, and
// sendProperties also uses channel 0.
void BassStream::report(dj::AUDIOEnum property, const QVariant& value, int channel)
{
    emit stream_property_changed(property, channel < 0 ? m_deckNumber : channel, value);
}

// Reads each knob and sets it to the value it already has, so that the setters run again for an
// equaliser that createDeckMixer has just attached to a new mixer.
void BassStream::reapplyEqualizerBands()
{
    double band = 0.0;
    getBass(&band);
    setBass(float(band));
    getMid(&band);
    setMid(float(band));
    getTreble(&band);
    setTreble(float(band));
}

void BassStream::refreshRampSettings()
{
    const auto deck = dj::global_settings.deck.get();
    m_playBuffer.setRampSettings(deck.breakStartTime, deck.breakStopTime, deck.stopRewind);
}

// ---------------------------------------------------------------- pipeline

bool BassStream::init(int sampleRate)
{
    // Stored before the build, because the mixers, the headphone stream and the smoothing
    // coefficient are all made from this rate.
    m_deckSampleRate = sampleRate;
    return createDeckMixer();
}

bool BassStream::createDeckMixer()
{
    if (m_deckMixer)
        closeDeckMixer();
    // Device 0 is BASS's no-sound device. The choice belongs to the calling thread, so it is made
    // again before streams are created or freed.
    BASS_SetDevice(0);
    m_deckMixer = BASS_Mixer_StreamCreate(DWORD(m_deckSampleRate), 2, kDeckStreamFlags);
    if (!m_deckMixer) {
        PrintBassError(QStringLiteral("createDeckMixer"), kSource, 1);
        return false;
    }

    // The deck's audio input is plugged into the input mixer; it runs while empty.
    m_inputMixer = BASS_Mixer_StreamCreate(DWORD(m_deckSampleRate), 2, kDeckStreamFlags | BASS_MIXER_NONSTOP);
    if (!m_inputMixer) {
        PrintBassError(QStringLiteral("createDeckMixer"), kSource, 2);
        return false;
    }
    // Failing to plug in the input is printed and the deck goes on without it. The time-shift
    // chain is tried only after the plug succeeded, and its failure does end the build.
    if (!BASS_Mixer_StreamAddChannel(m_deckMixer, m_inputMixer, kMixerAddFlags))
        PrintBassError(QStringLiteral("createDeckMixer"), kSource, 3);
    else if (m_timeShiftInput && dj::global_settings.record.get().directMode && !buildTimeShiftChain())
        return false;
    report(AUDIO_DECK_RECORDING, m_recordingBuffer && m_recordingBuffer->isRecording());
    report(AUDIO_PROPERTY_8, QString(), m_deckNumber * 100000);
    if (m_recordingBuffer)
        m_recordingBuffer->resetBuffer();

    // closeDeckMixer takes the track stream out of the old mixer without freeing it, so a loaded
    // track is plugged into the new one here and needs no reload.
    if (m_trackStream && !BASS_Mixer_StreamAddChannel(m_deckMixer, m_trackStream, kMixerAddFlags))
        PrintBassError(QStringLiteral("createDeckMixer"), kSource, 7);

    const QList<AudioMixer*> outputs = m_outputMixers ? *m_outputMixers : QList<AudioMixer*> {};
    // The feed has to exist before CreateSplitters, which is given its handle. Without a headphone
    // output the handle is passed as it stands.
    if (hasHeadphones(outputs)) {
        m_headphoneStream = createHeadphoneStream(m_deckSampleRate);
        attachHeadphoneDsps();
    }
    CreateSplitters(m_deckMixer, m_headphoneStream, outputs, AudioElementType(m_deckNumber + 1));

    // BASS runs DSPs from the highest priority down, so each block meets the sampler clock
    // (10000), gain (500), the headphone cue tap (300), volume (200) and the headphone mix
    // (-5000). The cue tap therefore hears the deck after gain but before the volume fader, and
    // the mix hears it after both. Changing a priority changes what the headphones get.
    m_samplerClockDsp = BASS_ChannelSetDSP(m_deckMixer, &BassStream::SamplerTempoClockDSP, this, 10000);
    // The clock gets its tempo before the sampler is plugged in, so the slots do not start against
    // an old one.
    refreshSamplerClockTempo();
    plugSamplerIntoAudioPipeLine();

    resetEffects();
    SetDSP_EQ();
    SetDSP_MagicCrossfaderEffect();
    // One-pole smoothing with a time constant of 5 ms. At 44100 Hz that is 220.5 frames and a
    // coefficient of about 0.9955; after 5 ms a level has covered some 63 percent of the way to
    // its target. Gain, volume and the headphone levels share it.
    const float coefficient = float(std::exp(-1.0 / (m_deckSampleRate * 0.005)));
    m_volumeStage.coefficient = coefficient;
    m_volumeDsp = BASS_ChannelSetDSP(m_deckMixer, &BassStream::GainDSP, &m_volumeStage, 200);
    // The gain stage starts at unity and glides from there to the target that setGain sets further
    // down.
    m_gainStage.current = 1.0f;
    m_gainStage.coefficient = coefficient;
    m_gainDsp = BASS_ChannelSetDSP(m_deckMixer, &BassStream::GainDSP, &m_gainStage, 500);
    m_headphoneCoefficient = coefficient;
    // -1 means nothing is pending. A start counted down against the previous pipeline must not
    // fire in this one.
    m_pendingSyncedStart = -1;
    m_pendingPlayDelay = -1;
    attachEventTrigger(outputs);
    SetVolumeSplitters(1.0f, false, false);
    setDeckVolume(float(m_volume.value));
    bool ok = false;
    // closeDeckMixer writes this value, so a rebuild gets back the gain the deck had. A missing or
    // non-numeric entry clears ok, and then, as for a deck number outside 1 to 4, the current
    // m_gain.value is used.
    const float stored = settings_manager::instance()
                             ->get_property(SETTINGS_AUDIO, QStringLiteral("gain-deck%1").arg(m_deckNumber))
                             .toFloat(&ok);
    setGain(ok && m_deckNumber >= 1 && m_deckNumber <= 4 ? stored : float(m_gain.value));
    reapplyEqualizerBands();
    // Started last, when the DSPs are attached and the levels have their targets.
    PlaySplitters();
    return true;
}

void BassStream::attachHeadphoneDsps()
{
    m_headphoneCueDsp = BASS_ChannelSetDSP(m_deckMixer, &BassStream::HeadphonesMonitorDSPCue, this, 300);
    m_headphoneMixDsp = BASS_ChannelSetDSP(m_deckMixer, &BassStream::HeadphonesMonitorDSPMix, this, -5000);
}

// Zeroed handles are how the rest of the class knows that the feed is gone: prepareOutputRewire
// makes a new stream and finishOutputRewire attaches the DSPs again when it finds 0.
void BassStream::closeHeadphoneFeed()
{
    // The DSPs first: removal waits out a running call, which pushes into the stream.
    if (m_headphoneCueDsp)
        BASS_ChannelRemoveDSP(m_deckMixer, m_headphoneCueDsp);
    if (m_headphoneMixDsp)
        BASS_ChannelRemoveDSP(m_deckMixer, m_headphoneMixDsp);
    m_headphoneCueDsp = m_headphoneMixDsp = 0;
    if (m_headphoneStream)
        BASS_StreamFree(m_headphoneStream);
    m_headphoneStream = 0;
}

// The first output mixer times synced starts: its blocks count down m_pendingSyncedStart. With no
// mixer in the list there is no trigger, and the channel count stays at 2.
void BassStream::attachEventTrigger(const QList<AudioMixer*>& mixers)
{
    m_outputChannels = 2;
    if (mixers.isEmpty() || !mixers.first())
        return;
    m_triggerMixer = mixers.first()->handle();
    m_outputChannels = mixers.first()->channels();
    // Set before the DSP is attached, because EventTriggerDSP ignores a block from any mixer other
    // than this one.
    m_triggerActive.store(m_triggerMixer);
    m_triggerDsp = BASS_ChannelSetDSP(m_triggerMixer, &BassStream::EventTriggerDSP, this, -10002);
}

void BassStream::detachEventTrigger()
{
    // Cleared first, so that a trigger call arriving during the removal finds no match and
    // returns.
    m_triggerActive.store(0);
    if (m_triggerDsp)
        BASS_ChannelRemoveDSP(m_triggerMixer, m_triggerDsp);
    if (m_nextTrigger.dsp)
        BASS_ChannelRemoveDSP(m_nextTrigger.mixer, m_nextTrigger.dsp);
    m_nextTrigger = {};
    m_triggerDsp = 0;
    m_triggerMixer = 0;
    m_outputChannels = 2;
}

// First of three steps. It builds the new splits and trigger next to the running ones, which play
// on untouched, so the slow work is done before the engine takes the mixers' locks.
void BassStream::prepareOutputRewire(const QList<AudioMixer*>& mixers)
{
    // Leftovers of an earlier prepare that was not committed are freed here; otherwise their
    // splits and trigger DSP would stay behind when the fields are overwritten.
    freeSplits(std::exchange(m_rewireSplits, {}));
    if (m_nextTrigger.dsp)
        BASS_ChannelRemoveDSP(m_nextTrigger.mixer, m_nextTrigger.dsp);
    m_nextTrigger = {};
    if (!m_deckMixer)
        return;
    BASS_SetDevice(0);
    // A feed made now stays empty until finish gives it its DSPs, so the phones start
    // without a backlog.
    if (hasHeadphones(mixers) && !m_headphoneStream)
        m_headphoneStream = createHeadphoneStream(m_deckSampleRate);
    m_rewireSplits = createSplits(m_deckMixer, m_headphoneStream, mixers, AudioElementType(m_deckNumber + 1));
    const AudioMixer* first = mixers.isEmpty() ? nullptr : mixers.first();
    m_nextTrigger = {first ? first->handle() : 0, 0, first ? first->channels() : 2};
    // An unchanged first mixer keeps its present trigger. A new one gets its DSP early, but the
    // calls return at once until commit makes that mixer the active one, so a pending start is not
    // counted down twice.
    if (first && m_nextTrigger.mixer != m_triggerMixer)
        m_nextTrigger.dsp = BASS_ChannelSetDSP(m_nextTrigger.mixer, &BassStream::EventTriggerDSP, this, -10002);
}

// Second step, the switch itself. The old splits are kept in m_retiredSplits because freeing them
// would take too long under the locks.
void BassStream::commitOutputRewire()
{
    if (!m_deckMixer)
        return;
    // Only flags and stores here: the engine holds the mixers' locks, and with them the
    // cards' clocks.
    m_retiredSplits = swapSplitters(std::exchange(m_rewireSplits, {}));
    if (m_nextTrigger.mixer != m_triggerMixer) {
        m_outputChannels = m_nextTrigger.channels;
        // From this store on the old mixer's trigger is ignored and the new one carries on with
        // whatever is left of the pending count.
        m_triggerActive.store(m_nextTrigger.mixer);
    }
}

// Third step, after the locks are released: it frees the old splits, removes the old trigger DSP
// and takes over the new handles.
void BassStream::finishOutputRewire()
{
    freeSplits(std::exchange(m_retiredSplits, {}));
    if (!m_deckMixer)
        return;
    if (m_nextTrigger.mixer != m_triggerMixer) {
        if (m_triggerDsp)
            BASS_ChannelRemoveDSP(m_triggerMixer, m_triggerDsp);
        m_triggerMixer = m_nextTrigger.mixer;
        m_triggerDsp = m_nextTrigger.dsp;
    }
    m_nextTrigger = {};
    bool phones = false;
    // The decision rests on the splitters now in use, not on the list given to prepare. Without
    // headphones the feed is closed; with them the DSPs are attached unless they were kept from
    // before.
    for (const AudioSplitter& s : splitters())
        phones = phones || s.mixer->element().type == AUDIO_ELEMENT_HEADPHONES;
    if (!phones)
        closeHeadphoneFeed();
    else if (!m_headphoneCueDsp)
        attachHeadphoneDsps();
    // A pre-listened file was plugged into the old headphone mixers.
    if (const unsigned int stream = prelistenStream()) {
        UnplugStreamFromHeadphones(stream);
        PlugStreamToHeadphones(stream);
    }
}

// Builds the path from input to deck in dependency order: recorder, record buffer, scratcher, then
// the stream that plays the recording into the deck mixer. closeTimeShiftChain undoes it.
bool BassStream::buildTimeShiftChain()
{
    // The raw input is heard only through the record scratcher: the DSP records and mutes it.
    m_timeShiftDsp = BASS_ChannelSetDSP(m_inputMixer, &BassStream::TimeShiftRecordingDSP, this, 0);
    m_recordingBuffer = IRecordingCircularBuffer::create(QStringLiteral("CircularRecordingDeck%1").arg(m_deckNumber),
        &BassStream::RecordingFreqProcessing, this, this);
    if (!m_recordingBuffer)
        return true; // no recorder in this program: the input stays muted, nothing records
    m_recordingBuffer->setBufferSize(int(dj::global_settings.record.get().bufferSizeMb));
    m_recordBuffer.loadRecordingBuffer(
        QStringLiteral("CircularRecordingDeck%1").arg(m_deckNumber), m_recordingBuffer, m_deckSampleRate);
    // From here on the record buffer's rate counts, not the deck's; the scratcher, its position
    // and the stream below must agree on it.
    const int rate = m_recordBuffer.sampleRate();
    m_recordScratcher.setSlipModeFlag(&m_slipMode);
    m_recordScratcher.setDefaultPlayBackRate(rate);
    m_recordPosition.sampleRate = rate;
    m_recordScratcher.load();
    m_recordScratcher.requestPosition(0);
    m_recordScratcher.initElastique(2, rate);
    // Sized from the stretcher, hence after initElastique.
    m_recordBuffer.setFastBufferSize(m_recordScratcher.stretcherMaxFrames());
    m_recordEndSync = m_recordScratcher.setSyncSignal(2, 0);
    // m_recordScratcher outlives the chain, so a plain connect would add another connection with
    // each rebuild and deliver each sync signal several times. The recorder's connections below
    // need no such care: they vanish when the recorder is deleted.
    connect(&m_recordScratcher, &Scratcher::syncSignal, this, &BassStream::receiveSyncSignal, Qt::UniqueConnection);
    connect(m_recordingBuffer, &IRecordingCircularBuffer::recordingCanceled, this,
        &BassStream::receiveRecordingCanceled);
    connect(m_recordingBuffer, &IRecordingCircularBuffer::recordingBufferLevel, this,
        &BassStream::receiveRecordingBufferLevel);
    m_recordingBuffer->resetBuffer();
    m_recordedInputStream = BASS_StreamCreate(DWORD(rate), 2, kDeckStreamFlags,
        reinterpret_cast<STREAMPROC*>(&BassStream::RecordingFileStreamProc), this);
    if (!m_recordedInputStream || !BASS_Mixer_StreamAddChannel(m_deckMixer, m_recordedInputStream, kMixerAddFlags)) {
        PrintBassError(QStringLiteral("createDeckMixer"), kSource, 4);
        return false;
    }
    return true;
}

// Callbacks go before their data. The DSP reads m_recordingBuffer and the recorded stream reads
// the record buffer and scratcher, so both are removed before the unloads and the delete. It also
// runs when no chain was built: the handles are then 0, and the input mixer still gets freed.
void BassStream::closeTimeShiftChain()
{
    if (m_recordEndSync)
        m_recordScratcher.removeSyncSignal(m_recordEndSync);
    m_recordEndSync = 0;
    if (m_timeShiftDsp)
        BASS_ChannelRemoveDSP(m_inputMixer, m_timeShiftDsp);
    m_timeShiftDsp = 0;
    if (m_inputMixer)
        BASS_StreamFree(m_inputMixer);
    if (m_recordedInputStream)
        BASS_StreamFree(m_recordedInputStream);
    m_inputMixer = m_recordedInputStream = 0;
    m_recordBuffer.unload();
    m_recordScratcher.unload();
    delete m_recordingBuffer;
    m_recordingBuffer = nullptr;
}

// Does nothing without a deck mixer, so it may be called repeatedly, as the destructor and
// createDeckMixer may do. Everything that reads from the mixer or is plugged into it is detached
// before the mixer is freed.
void BassStream::closeDeckMixer()
{
    if (!m_deckMixer)
        return;
    BASS_SetDevice(0);
    m_effectBanks->resetEffects(0);
    m_equalizer->SetDSP_EQ(0, m_equalizer->eqType());
    m_filterKnob->SetDSP_MagicCrossfaderEffect(0);
    // Saved on each close, since createDeckMixer reads the gain back from the settings when it
    // builds the next mixer.
    if (m_deckNumber >= 1 && m_deckNumber <= 4)
        settings_manager::instance()->set_property(
            SETTINGS_AUDIO, QStringLiteral("gain-deck%1").arg(m_deckNumber), QString::number(m_gain.value, 'g', 6));
    detachEventTrigger();
    SetLPF(0.0f, false);
    SetHPF(0.0f, false);
    if (m_trackStream) {
        // Paused, then removed, but not freed: the stream belongs to the loaded track. BASS
        // reports failure here as -1, which is 0xFFFFFFFF in a DWORD.
        if (BASS_Mixer_ChannelFlags(m_trackStream, BASS_MIXER_CHAN_PAUSE, BASS_MIXER_CHAN_PAUSE) == DWORD(-1))
            PrintBassError(QStringLiteral("closeDeckMixer"), kSource, 5);
        if (!BASS_Mixer_ChannelRemove(m_trackStream))
            PrintBassError(QStringLiteral("closeDeckMixer"), kSource, 6);
    }
    for (const auto& slot : m_samplerSlots) {
        if (slot) {
            abandonSampleRecording(slot.get());
            slot->unplugFromMixer();
        }
    }
    // The splits draw from the deck mixer, so all three sets, the active ones and those of an
    // unfinished rewire, go before it.
    DestroySplitters();
    freeSplits(std::exchange(m_rewireSplits, {}));
    freeSplits(std::exchange(m_retiredSplits, {}));
    report(AUDIO_DECK_CLOSED, m_deckNumber * 100000, m_deckNumber * 100000);
    closeTimeShiftChain();
    // Freeing a stream also removes its DSPs and effects, which is why the handles below are
    // merely zeroed. The headphone stream follows, once no DSP can push into it.
    BASS_StreamFree(m_deckMixer);
    if (m_headphoneStream)
        BASS_StreamFree(m_headphoneStream);
    m_headphoneCueDsp = m_headphoneMixDsp = 0;
    m_deckMixer = m_headphoneStream = m_gainDsp = m_volumeDsp = m_samplerClockDsp = 0;
    m_lowPassFx = m_highPassFx = 0;
}

// ---------------------------------------------------------------- levels

bool BassStream::setGain(float db)
{
    // The lowest setting means silence, not just a low level: the linear target becomes 0 instead
    // of the power of ten.
    if (db <= m_gain.minimum) {
        m_gain.value = m_gain.minimum;
        m_gainStage.target = 0.0f;
    } else {
        double x = std::min(double(db), m_gain.maximum);
        const double d = m_gain.defaultValue;
        // Values within 2 percent of either side's range snap to the default, so the knob finds
        // its centre easily. With a range of -12 to 12 and a default of 0, for example, -0.2
        // becomes 0 while 0.3 stays. The target is the linear factor: -6 dB gives about 0.5.
        if (x >= d - (d - m_gain.minimum) * 0.02 && x <= d + (m_gain.maximum - d) * 0.02)
            x = d;
        // While the equaliser cuts every band it holds the stage at silence.
        if (!m_equalizer || !m_equalizer->allBandsCut())
            m_gainStage.target = float(std::pow(10.0, x / 20.0));
        m_gain.value = x;
    }
    report(AUDIO_GAIN, audio_prop_variant(m_gain, true, false));
    return true;
}

void BassStream::setDeckVolume(float volume)
{
    setDeckVolumeChecked(volume);
}

// Maps 0 to 100 linearly onto a factor of 0 to 1, clamping what lies outside. Only the target is
// set; GainDSP glides towards it, so a jump of the fader does not click.
bool BassStream::setDeckVolumeChecked(float volume)
{
    const double v = std::clamp(double(volume), 0.0, 100.0);
    m_volumeStage.target = float(v / 100.0);
    m_volume.value = v;
    report(AUDIO_DECK_VOLUME, audio_prop_variant(m_volume, false, false));
    return true;
}

// Keeps the fade as given but passes it on clamped to 0 to 1. With no splitters there is nothing
// to set, and that is not reported as an error.
void BassStream::applyFade(float fade)
{
    m_fade = fade;
    if (!splitters().isEmpty() && !SetVolumeSplitters(std::clamp(fade, 0.0f, 1.0f), false, true))
        PrintBassError(QStringLiteral("applyFade"), kSource, 0);
}

// Sends the deck's whole state again, so a listener can be brought up to date without having
// followed the single changes. The length goes out only when there is one, the play state only
// with a track loaded.
void BassStream::sendProperties()
{
    if (m_currentLength > 0.0)
        report(AUDIO_PROPERTY_1,
            QVariant::fromValue(dj::AUDIOLength {m_proxy.getLengthInSeconds(), true, m_track.media.path}));
    report(AUDIO_DECK_VOLUME, audio_prop_variant(m_volume, false, false));
    report(AUDIO_GAIN, audio_prop_variant(m_gain, true, false));
    report(AUDIO_BASS, audio_prop_variant(m_equalizer->knob(DeckEqualizer::Low), true, false));
    report(AUDIO_MID, audio_prop_variant(m_equalizer->knob(DeckEqualizer::Mid), true, false));
    report(AUDIO_TREBLE, audio_prop_variant(m_equalizer->knob(DeckEqualizer::High), true, false));
    report(AUDIO_KILL_BASS, isBandKilled(DeckEqualizer::Low) ? 1 : 0);
    report(AUDIO_KILL_MID, isBandKilled(DeckEqualizer::Mid) ? 1 : 0);
    report(AUDIO_KILL_TREBLE, isBandKilled(DeckEqualizer::High) ? 1 : 0);
    report(AUDIO_KEY, audio_prop_variant(m_keyProperty, false, false));
    report(AUDIO_KEYLOCK, m_keylock.load());
    report(AUDIO_PITCH, 0);
    report(AUDIO_SNAP_SIZE, m_snapSize);
    report(AUDIO_SLIP_MODE, m_slipMode);
    report(AUDIO_PASS_FILTER_AMOUNT, audio_prop_variant(m_filterKnob->amount(), false, false));
    report(AUDIO_PROPERTY_100, isFilterEnabled());
    report(AUDIO_MAGIC_CROSSFADER, m_filterKnob->magicMode());
    report(AUDIO_PROPERTY_128, m_samplersEnabled.load());
    report(AUDIO_DECK_RECORDING, m_recordingBuffer && m_recordingBuffer->isRecording());
    report(isPitchReseting() ? AUDIO_PITCH_RESET_START : AUDIO_PITCH_RESET_STOP, 0);
    sendAllCues();
    if (m_trackLoaded)
        report(AUDIO_PLAY_STATE,
            int(m_proxy.isPlaying() ? (m_cueing ? AUDIO_PLAY_STATE_PLAYING_HELD : AUDIO_PLAY_STATE_PLAYING)
                                    : AUDIO_PLAY_STATE_STOPPED));
    sendLoopInfo(dj::UIActionEnum(0));
    const QVariant bankStatus = QVariant::fromValue(m_effectBanks->status());
    report(AUDIO_EFFECT_BANK, bankStatus);
    report(AUDIO_EFFECT_BANK, bankStatus, 0);
    sendEffects(0);
    sendEffects(1);
    report(AUDIO_KEY_RESULTS, QVariant::fromValue(m_track.keyResults));
    report(AUDIO_BPM_RESULTS, QVariant::fromValue(m_track.bpmResults));
    // With no file loaded the track info takes its tempo from the BPM results, so the two reports
    // agree.
    if (m_track.media.path.isEmpty())
        m_track.media.bpm = float(m_track.bpmResults.bpm);
    report(AUDIO_TRACK_INFO, QVariant::fromValue(m_track.media));
    report(AUDIO_EFFECT_BANK_WETNESS, bankStatus);
    report(AUDIO_RECORDING_BUFFER_LEVEL, QVariant::fromValue(m_recordingBufferLevel));
    report(AUDIO_SYNC_ENABLED, m_syncEnabled.load());
    report(AUDIO_DECK_QUANTIZATION, m_deckQuantization);
    report(AUDIO_SAMPLER_QUANTIZATION_SIZE, m_samplerQuantizationSize);
    report(AUDIO_SAMPLERS_QUANTIZATION, m_samplersQuantization);
    sendWaveformZoomLevel();
    report(AUDIO_TRACK_AREA_TAB, m_trackAreaTab);
    report(AUDIO_DECK_MODE, m_deckMode.load());
    report(AUDIO_BPM_GRID_EDIT_PANEL, m_gridEditPanelShown);
    report(AUDIO_DECK_QUANTIZATION, m_deckQuantization);
    report(AUDIO_AUTO_LOOP, m_autoLoop);
    report(AUDIO_SAMPLER_PAGE, QVariant::fromValue(m_samplerPages));
    report(AUDIO_AUTOGAIN, m_autoGain);
    sendDoubleEffects();
}

bool BassStream::startBassPipeline()
{
    return PlaySplitters();
}

QString BassStream::GetPlayBufferFileName() const
{
    return m_playBuffer.filePath();
}

double BassStream::getOriginalLength() const
{
    return m_proxy.getLengthInSeconds();
}

// ---------------------------------------------------------------- deck settings, zoom level

void BassStream::loadDeckSettings()
{
    // Stored as 4 - level; values 5 … 8 are an older form of the upper levels.
    bool ok = false;
    const int v = settings_manager::instance()
                      ->get_property(SETTINGS_GENERAL, QStringLiteral("zoom_level%1").arg(m_deckNumber))
                      .toInt(&ok);
    // An entry that is missing or not a number leaves the level alone. Otherwise a stored 1 gives
    // level 3, a stored 6 gives level 2, and anything outside 0 to 8 gives 3, the level
    // CONTROL_RESET also sets.
    if (!ok)
        return;
    if (v < 0 || v > 8)
        m_zoomLevel = 3;
    else if (v >= 5)
        m_zoomLevel = v - 4;
    else
        m_zoomLevel = 4 - v;
}

void BassStream::saveDeckSettings()
{
    settings_manager* settings = settings_manager::instance();
    settings->set_property(
        SETTINGS_GENERAL, QStringLiteral("zoom_level%1").arg(m_deckNumber), QString::number(4 - m_zoomLevel));
    if (m_deckNumber >= 1 && m_deckNumber <= 4)
        settings->set_property(
            SETTINGS_AUDIO, QStringLiteral("gain-deck%1").arg(m_deckNumber), QString::number(m_gain.value, 'g', 6));
}

// Levels run from 0 to 7; steps past either end do nothing, and an unchanged level is not
// reported.
void BassStream::setWaveformZoomLevel(dj::control_value value)
{
    int level = m_zoomLevel;
    switch (value.kind) {
    case CONTROL_RESET:
        level = 3;
        break;
    case CONTROL_INCREMENT:
        if (level <= 6)
            ++level;
        break;
    case CONTROL_DECREMENT:
        if (level > 0)
            --level;
        break;
    case CONTROL_SET:
        // A controller sends 0 to 32766, cut into eighths and rounded: 16383 gives level 4. Full
        // scale would give 8 and is clamped to 7.
        level = std::clamp(int(std::lround(value.number / 32766.0 * 8.0)), 0, 7);
        break;
    default:
        break;
    }
    if (level == m_zoomLevel)
        return;
    m_zoomLevel = level;
    sendWaveformZoomLevel();
}

void BassStream::sendWaveformZoomLevel()
{
    static constexpr double kScale[8] = {0.000525164, 0.001050328, 0.002100655, 0.00420131, 0.00840262, 0.016805241,
        0.025207861, 0.033610481};
    const int level = std::clamp(m_zoomLevel, 0, 7);
    // The third value is the level turned back into controller range, the inverse of CONTROL_SET:
    // level 4 sends 16383, which maps to 4 again.
    report(AUDIO_WAVEFORM_ZOOM_LEVEL,
        QVariant::fromValue(dj::AUDIOWaveformZoomLevel {level, kScale[level], level * 0.125 * 32766.0}));
}

// ---------------------------------------------------------------- deck mode and sampler clock

void BassStream::setSamplersEnabled(bool on)
{
    m_samplersEnabled = on;
    report(AUDIO_PROPERTY_128, on);
}

// Copies the tempo for SamplerTempoClockDSP, which reads this field instead of calling getBPM on
// the audio thread. A tempo change reaches the sampler clock only through a call here.
void BassStream::refreshSamplerClockTempo()
{
    m_samplerClockBpm = getBPM();
}

// ---------------------------------------------------------------- recorded input

void BassStream::receiveRecordingCanceled()
{
    report(AUDIO_DECK_RECORDING, m_recordingBuffer && m_recordingBuffer->isRecording());
}

void BassStream::receiveRecordingBufferLevel(double level)
{
    // An exact 0 means the ring is empty; the input's channel then gets a placeholder length of 1
    // with no path, before the level itself is reported.
    if (level == 0.0)
        report(AUDIO_PROPERTY_1, QVariant::fromValue(dj::AUDIOLength {1.0, false, QString()}),
            m_deckNumber * 100000);
    m_recordingBufferLevel.fillLevel = level;
    report(AUDIO_RECORDING_BUFFER_LEVEL, QVariant::fromValue(m_recordingBufferLevel));
}

// ---------------------------------------------------------------- reports left by the mixing threads

void BassStream::paceReports()
{
    // The deck counts as quiet only if nothing moves and nothing is about to: a pending synced
    // start, or a triggered one not yet finished, keeps the timer fast, since both are handled
    // from its ticks.
    bool quiet = !isTrackPlaying() && m_playScratcher.playing() == 0.0 && m_pendingSyncedStart < 0
        && !m_triggeredStart && !m_cueing && !m_proxy.isScratching();
    for (const auto& slot : m_samplerSlots)
        quiet = quiet && !(slot && slot->isPlaying());
    if (!quiet) {
        wakeReports();
        return;
    }
    // Slowing down takes a run of quiet ticks, while a single busy tick restores the fast rate.
    // The interval is compared first because setInterval restarts a running timer.
    if (++m_quietReportTicks >= kQuietTicksBeforeSlowing && m_syncTimer.interval() != kReportsQuietMs)
        m_syncTimer.setInterval(kReportsQuietMs);
}

void BassStream::wakeReports()
{
    m_quietReportTicks = 0;
    if (m_syncTimer.interval() != kReportsBusyMs)
        m_syncTimer.setInterval(kReportsBusyMs);
}

void BassStream::deliverAudioThreadReports()
{
    // exchange takes the flag, so each is reported once. The stream comparison drops a report
    // whose track has been replaced since, as the path sent would be that of the new track.
    if (m_thirtySecondsDue.exchange(false) && m_trackStream && m_thirtySecondsStream == m_trackStream)
        report(AUDIO_PROPERTY_84, m_track.media.path);
}

// audio thread
void BassStream::countPlayedTime(unsigned handle, unsigned bytes, int sampleRate)
{
    if (handle != m_playedStream) {
        // A new track stream: a new load, counted from zero.
        m_playedStream = handle;
        m_playedSeconds = 0.0;
        m_thirtySecondsCounted = false;
    }
    // Eight bytes make one stereo float frame: 352800 bytes at 44100 Hz add one second. An unknown
    // rate counts as 44100.
    m_playedSeconds += double(bytes) / 8.0 / double(sampleRate > 0 ? sampleRate : 44100);
    if (!m_thirtySecondsCounted && m_playedSeconds > 30.0) {
        m_thirtySecondsCounted = true;
        // The stream handle is stored before the flag, because deliverAudioThreadReports tests the
        // flag first and then compares the handle.
        m_thirtySecondsStream = handle;
        m_thirtySecondsDue = true;
    }
}

// ---------------------------------------------------------------- BASS callbacks (audio thread)

unsigned BassStream::TrackFileStreamProc(unsigned handle, void* buffer, unsigned length, void* user)
{
    auto* self = static_cast<BassStream*>(user);
    ProfileProbe probe(profileIds_enum::TrackFileStreamProc);
    // Loading and unloading hold the deck lock: render silence rather than wait for them.
    std::unique_lock lock(self->m_deckLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        std::memset(buffer, 0, length);
        return length;
    }
    unsigned written = 0;
    while (written < length) {
        // The return value has three meanings: a byte count, 0 for nothing at the moment, and
        // 0xFFFFFFFF for the end. The loop goes on because one call may fill only part of the
        // request.
        const unsigned got = Scratcher::WriteScratchStream(
            &self->m_playBuffer, static_cast<char*>(buffer) + written, length - written, &self->m_playScratcher);
        if (got == 0xFFFFFFFFu)
            return BASS_STREAMPROC_END;
        if (got == 0)
            break; // nothing now: the rest of the request is silence
        written += got;
        // Time counts while the motor turns or a delayed start is pending; silence rendered by a
        // stopped deck does not add to the thirty seconds.
        if (self->m_playScratcher.playing() != 0.0 || self->m_pendingPlayDelay > 0)
            self->countPlayedTime(handle, got, self->m_playBuffer.sampleRate());
    }
    // The remainder is cleared and the full length returned, so that a gap in the data is heard as
    // silence and not taken for a short read. With nothing left over this clears zero bytes.
    std::memset(static_cast<char*>(buffer) + written, 0, length - written);
    return length;
}

// Serves both gain and volume: user is a GainStage, not the deck, and each stage keeps its own
// current level between blocks. The level moves a little with each frame towards the target, and
// all channels of a frame get the same factor, which keeps the stereo balance.
void BassStream::GainDSP(unsigned, unsigned, void* buffer, unsigned length, void* user)
{
    auto* stage = static_cast<GainStage*>(user);
    auto* samples = static_cast<float*>(buffer);
    const unsigned frames = length / (4u * unsigned(stage->channels));
    // Read once per block: a change made meanwhile takes effect with the next one.
    const float target = stage->target;
    float current = stage->current;
    for (unsigned i = 0; i < frames; ++i) {
        current = (current - target) * stage->coefficient + target;
        for (int c = 0; c < stage->channels; ++c)
            samples[i * unsigned(stage->channels) + unsigned(c)] *= current;
    }
    stage->current = current;
}

// Keeps a copy of the block as it is before the volume stage, for HeadphonesMonitorDSPMix to use
// later in the same pass. m_cueBytes tells that callback how much of the buffer is valid.
void BassStream::HeadphonesMonitorDSPCue(unsigned, unsigned, void* buffer, unsigned length, void* user)
{
    auto* self = static_cast<BassStream*>(user);
    ProfileProbe probe(profileIds_enum::HeadphoneStreamProc);
    const unsigned bytes = std::min<unsigned>(length, unsigned(self->m_cueBuffer.size() * 4));
    std::memcpy(self->m_cueBuffer.data(), buffer, bytes);
    self->m_cueBytes = bytes;
}

// Blends the faded deck signal with the saved cue copy and pushes the result to the headphones.
// The deck's own block is only read; the mix overwrites the cue buffer, which the next pass fills
// afresh.
void BassStream::HeadphonesMonitorDSPMix(unsigned, unsigned, void* buffer, unsigned length, void* user)
{
    auto* self = static_cast<BassStream*>(user);
    ProfileProbe probe(profileIds_enum::HeadphoneStreamProc);
    if (!self->m_headphoneStream)
        return;
    const float cue = self->m_prelisten ? 1.0f : 0.0f;
    const auto* post = static_cast<const float*>(buffer);
    float* cueBuffer = self->m_cueBuffer.data();
    const unsigned bytes = std::min<unsigned>(length, self->m_cueBytes);
    const float mixTarget = self->m_headphoneMixTarget, volumeTarget = self->m_headphoneVolumeTarget;
    const float k = self->m_headphoneCoefficient;
    for (unsigned i = 0; i < bytes / 8; ++i) {
        // Mix and volume glide per frame like the gain stages. With the mix at 0.25 and prelisten
        // on, a sample is 0.25 of the main signal plus 0.75 of the cue, times the volume; with
        // prelisten off the cue part is 0.
        self->m_headphoneMix = (self->m_headphoneMix - mixTarget) * k + mixTarget;
        self->m_headphoneVolume = (self->m_headphoneVolume - volumeTarget) * k + volumeTarget;
        for (unsigned c = 0; c < 2; ++c) {
            const unsigned at = 2 * i + c;
            cueBuffer[at] = (self->m_headphoneMix * post[at] + (1.0f - self->m_headphoneMix) * cue * cueBuffer[at])
                * self->m_headphoneVolume;
        }
    }
    if (BASS_StreamPutData(self->m_headphoneStream, cueBuffer, bytes) == DWORD(-1))
        PrintBassError(QStringLiteral("HeadphonesMonitorDSPMix"), kSource, 0);
}

// Counts a synced start down in frames of the output mixer and starts the motor in the block where
// the count runs out. A negative count means none is pending.
void BassStream::EventTriggerDSP(unsigned, unsigned channel, void*, unsigned length, void* user)
{
    auto* self = static_cast<BassStream*>(user);
    if (channel != self->m_triggerActive.load(std::memory_order_relaxed))
        return;
    const int channels = self->m_outputChannels;
    // Converts the block to its stereo size, so that bytes / 8 is the number of frames whatever
    // the output's layout. For 512 frames, mono 2048 bytes double to 4096 and four-channel 8192
    // bytes halve to 4096.
    const unsigned bytes = channels == 1 ? length * 2 : length / unsigned(std::max(channels / 2, 1));
    int64_t pending = self->m_pendingSyncedStart;
    if (pending >= 0) {
        pending -= int64_t(bytes / 8);
        if (pending <= 0) {
            self->m_pendingSyncedStart = -1;
            // The count ran out: the motor starts with this block; the bookkeeping and the
            // reports (which lock and allocate) follow on the engine thread.
            self->m_playScratcher.startMotor();
            self->m_triggeredStart = true;
        } else {
            self->m_pendingSyncedStart = pending;
        }
    }
}

// Works like TrackFileStreamProc, but without the deck lock and without counting played time. It
// depends on closeTimeShiftChain freeing this stream before the buffer and scratcher are unloaded.
unsigned BassStream::RecordingFileStreamProc(unsigned, void* buffer, unsigned length, void* user)
{
    auto* self = static_cast<BassStream*>(user);
    ProfileProbe probe(profileIds_enum::RecordingFileStreamProc);
    unsigned written = 0;
    while (written < length) {
        const unsigned got = Scratcher::WriteScratchStream(
            &self->m_recordBuffer, static_cast<char*>(buffer) + written, length - written, &self->m_recordScratcher);
        if (got == 0xFFFFFFFFu)
            return BASS_STREAMPROC_END;
        if (got == 0)
            break; // nothing recorded yet: the rest of the request is silence
        written += got;
    }
    std::memset(static_cast<char*>(buffer) + written, 0, length - written);
    return length;
}

// Advances the sixteenth counter and the byte offset by each block the deck mixer renders. It runs
// only in sampler mode with the samplers enabled, and moves on only while a slot plays or the
// synced tempo clock is running.
void BassStream::SamplerTempoClockDSP(unsigned, unsigned, void*, unsigned length, void* user)
{
    auto* self = static_cast<BassStream*>(user);
    ProfileProbe probe(profileIds_enum::SamplerTempoClockDSP);
    if (self->m_deckMode != PANEL_DECK_SAMPLERS || !self->m_samplersEnabled) {
        self->m_samplerSyncPending = true;
        return;
    }
    const bool any = self->m_anySamplerPlaying || self->m_samplerPlayingMask.load(std::memory_order_relaxed) != 0;
    const double bpm = self->m_samplerClockBpm;
    // One step is a quarter of a beat, in bytes of stereo float.
    int64_t step = 0;
    // At 44100 Hz and 120 BPM a beat has 22050 frames, and twice that is 44100 bytes, the size of
    // a quarter beat at 8 bytes per frame. Without a tempo the step stays 0, which the divisions
    // below check for.
    if (bpm > 0.0)
        step = 2 * int64_t(std::trunc(self->m_deckSampleRate * 60.0 / bpm));
    const auto fraction = [](double x) { return x - std::trunc(x); };
    dj::TempoClock* clock = self->m_clock;
    const bool clockRuns
        = clock && (clock->running() || clock->getAbletonLinkState()) && self->m_syncEnabled;
    if (!any && !clockRuns) {
        // Parked three quarters of a beat less one frame in: the first step after a start
        // lands on the next beat.
        self->m_samplerStepCounter = 127;
        self->m_samplerByteOffset = 128 * step - 8;
        if (step > 0)
            self->m_samplerBeatPhase = fraction((double(self->m_samplerByteOffset) / double(step) + 3.0) * 0.25);
        return;
    }
    self->m_samplerByteOffset += length;
    // Phase within the beat, from 0 up to 1: the counter modulo 4 gives the quarter, the offset
    // the part of it. Two steps in and half a step further gives (0.5 + 2) * 0.25 = 0.625. An
    // offset that has just reached the end of the fourth step gives 1, which wraps to 0.
    if (step > 0)
        self->m_samplerBeatPhase = fraction(
            (double(self->m_samplerByteOffset) / double(step) + double(self->m_samplerStepCounter % 4)) * 0.25);
    if (step != 0 && self->m_samplerByteOffset >= step) {
        // Subtracting the step, instead of zeroing the offset, carries over the bytes past the
        // boundary, so block sizes that do not divide the step cause no drift.
        self->m_samplerByteOffset -= step;
        ++self->m_samplerStepCounter;
    }
}

void BassStream::TimeShiftRecordingDSP(unsigned, unsigned, void* buffer, unsigned length, void* user)
{
    auto* self = static_cast<BassStream*>(user);
    ProfileProbe probe(profileIds_enum::TimeShiftRecordingDSP);
    IRecordingCircularBuffer* ring = self->m_recordingBuffer;
    // The ring copies the block into its own storage: nothing is allocated here.
    if (ring && ring->isRecording())
        ring->queueRecordingBuffer(static_cast<const char*>(buffer), int64_t(length));
    // Cleared whether or not the ring took the block, so the live input does not reach the deck
    // mixer directly, only as played back from the recording.
    std::memset(buffer, 0, length);
}

// Deliberately empty body: buildTimeShiftChain passes this function to the recorder's create call,
// and the deck does no processing of its own there.
void BassStream::RecordingFreqProcessing(const float*, int, void*)
{ }

} // namespace dj::audio
