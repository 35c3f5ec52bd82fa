#pragma once

// One deck: its play and record scratcher/buffer pairs behind a scratcher proxy, its BASS
// deck mixer with gain and volume stages, the headphone feed, the splits into the output
// mixers, track opening with a completion callback and the transport.
//
// Lives on the engine thread. BASS runs the stream procedure and the DSP callbacks on its
// mixing threads; they share single-word fields (atomics) with the engine thread.
#include "audio/deck/BassCircularBuffer.h"
#include "audio/deck/BassSample3.h"
#include "audio/deck/IBeatNotify.h"
#include "audio/deck/ITrackLibrary.h"
#include "audio/deck/PositionStruct.h"
#include "audio/deck/Scratcher.h"
#include "audio/deck/ScratcherProxy.h"
#include "audio/engine/Deck.h"
#include "audio/engine/SplitterManager.h"
#include "core/AUDIOEnum.h"
#include "core/AudioProperty.h"
#include "core/AudioRecords.h"
#include "core/DJErrorEnum.h"
#include "core/UIActionEnum.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariant>
#include <atomic>
#include <limits>
#include <functional>
#include <mutex>
#include <vector>

// The deck mixer's equaliser, filter and effect stages and its time-shift input.
#include "audio/deck/IRecordingCircularBuffer.h"
#include "audio/deck/LoopInterval.h"
#include "audio/effects/IBeatProgressSource.h"
#include "audio/effects/zpeffects/IAudioEffect.h"
#include "core/control_value.h"
#include <array>
#include <memory>
// Track opening and transport.
#include <QMap>
#include <QSharedPointer>
#include <array>

namespace dj {
class TempoClock;
}

namespace dj::audio {

class AudioMixer;
class BassSample3;
class DeckEffectBanks;
class DeckEqualizer;
class DeckFilterKnob;
class EffectConfig;

// Track opening and transport.
class TrackLoadManager;
struct TrackFile;

class BassStream : public QObject, public SplitterManager, public Deck, public IBeatNotify
{
    Q_OBJECT

public:
    // A GainDSP stage: a one-pole smoothed gain toward `target`, per stereo frame.
    struct GainStage
    {
        std::atomic<float> target {1.0f};
        float current = 1.0f;
        int channels = 2;
        float coefficient = 0.0f;
    };

    BassStream(int deckNumber, dj::TempoClock* clock, const QList<int>& noRampDecks, QObject* parent = nullptr);
    ~BassStream() override;

    void setOutputMixers(const QList<AudioMixer*>* mixers) { m_outputMixers = mixers; }
    const QList<AudioMixer*>* outputMixers() const { return m_outputMixers; }
    void setTrackLibrary(ITrackLibrary* library) { m_library = library; }
    ITrackLibrary* trackLibrary() const { return m_library; }
    int deckNumber() const { return m_deckNumber; }
    // Asks the engine's position DSP to align the deck's beat with the master's.
    void requestPhaseSync() { m_phaseSyncPending = true; }
    // audio thread: the pending request, cleared.
    bool takePhaseSyncRequest() { return m_phaseSyncPending.exchange(false); }
    // audio thread: a bend runs (read without a lock; a stale answer costs one block).
    bool isPitchBendingNow() const { return m_bendingNow.load(std::memory_order_relaxed); }

    bool init(int sampleRate);
    bool createDeckMixer();
    void closeDeckMixer();
    // A routing change at the same rate and buffer size: the deck's own chain plays on and
    // only its splits into the output mixers are made anew. prepare builds them paused
    // beside the running ones; commit, called while the engine holds every old and new
    // output mixer's lock, hands over in one mixing cycle; finish frees the old splits and
    // a headphone feed the new outputs no longer have.
    void prepareOutputRewire(const QList<AudioMixer*>& mixers);
    void commitOutputRewire();
    void finishOutputRewire();
    unsigned int deckMixer() const { return m_deckMixer; }
    unsigned int headphoneStream() const { return m_headphoneStream; }

    bool setGain(float db);
    float getGain() const { return float(m_gain.value); }
    float getDeckVolume() override { return float(m_volume.value); }
    void setDeckVolume(float volume) override;
    bool setDeckVolumeChecked(float volume);
    void applyFade(float fade) override;
    float getFade() override { return m_fade; }

    void sendProperties();

    // Track opening: `done` is called exactly once with the result.
    // False for a local path that can't hold a track (missing, a folder, empty, not audio or
    // not decodable): checked before a load closes the track the deck holds. Streamed paths
    // pass.
    static bool canOpenTrack(const QString& path);
    // The notice of a track that could not be opened: the file's name, then why.
    static QString openFailureText(const QString& path, const QString& reason);
    void OpenStream(const QString& path, std::function<void(bool)> done, bool force = false, int inMemory = 0,
        bool closeFirst = true);

    bool play(bool synced = false, bool triggered = false, bool immediate = false);
    bool pause();
    bool stop();
    void close();
    bool isTrackPlaying() const;
    // Engine thread: something may start; the mixing thread's reports are looked for at
    // the full rate again.
    void wakeReports();
    int reportIntervalMs() const { return m_syncTimer.interval(); }
    void setSyncEnabled(bool on);
    bool isSyncEnabled() const { return m_syncEnabled; }
    void setCurrentDeviceEnabled(bool enabled) { m_deviceEnabled = enabled; }
    void setCueing(bool cueing) { m_cueing = cueing; }

    // Monitor and cue state the engine sets and reads.
    void setHeadphoneTargets(float mix, float volume) override
    {
        m_headphoneMixTarget = mix;
        m_headphoneVolumeTarget = volume;
    }
    float headphoneMixTarget() const { return m_headphoneMixTarget; }
    float headphoneVolumeTarget() const { return m_headphoneVolumeTarget; }
    bool isCueing() const { return m_cueing; }

    int64_t pendingSyncedStart() const { return m_pendingSyncedStart; }
    bool isTrackLoaded() const { return m_trackLoaded; }
    // A track, or an external source played back from the time-shift ring: what transport
    // and seeking act on.
    bool hasPlayableSource() const { return m_trackLoaded || (isDirectRecordingEnabled() && m_recordingBuffer); }
    // Playing what `hasPlayableSource` names (the play button's toggle asks this).
    bool isSourcePlaying() const { return hasPlayableSource() && (m_proxy.isPlaying() || m_pendingPlayDelay > 0); }
    ScratcherProxy& proxy() { return m_proxy; }
    Scratcher& playScratcher() { return m_playScratcher; }
    BassCircularBuffer& playBuffer() { return m_playBuffer; }
    const dj::AUDIOTrackInfo& loadedTrack() const { return m_track; }

    void receiveBeatFromTrack(int index, double when) override;

    // BASS callbacks; `user` is the deck.
    static unsigned TrackFileStreamProc(unsigned handle, void* buffer, unsigned length, void* user);
    static void GainDSP(unsigned handle, unsigned channel, void* buffer, unsigned length, void* user);
    static void HeadphonesMonitorDSPCue(unsigned handle, unsigned channel, void* buffer, unsigned length, void* user);
    static void HeadphonesMonitorDSPMix(unsigned handle, unsigned channel, void* buffer, unsigned length, void* user);
    static void EventTriggerDSP(unsigned handle, unsigned channel, void* buffer, unsigned length, void* user);

signals:
    void stream_property_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void stream_error(dj::DJErrorEnum code, int deck, QVariant error);

public slots:
    void receiveSyncSignal(int id);

private:
    void report(dj::AUDIOEnum property, const QVariant& value, int channel = -1);
    void finishOpen(bool ok);
    void attachHeadphoneDsps();
    void closeHeadphoneFeed();
    void attachEventTrigger(const QList<AudioMixer*>& mixers);
    void detachEventTrigger();
    bool loadIntoBuffer(const QString& path, int inMemory);
    void refreshRampSettings();

    const QList<int>& m_noRampDecks;
    dj::TempoClock* m_clock;
    const QList<AudioMixer*>* m_outputMixers = nullptr;
    ITrackLibrary* m_library = nullptr;
    std::function<void(bool)> m_openDone;
    AudioProperty m_volume {0.0, 100.0, 100.0};
    AudioProperty m_gain {-96.0, 12.0, 0.0};
    AudioProperty m_keyProperty {-12.0, 12.0, 0.0};
    std::atomic<bool> m_keylock {true}; // read by the phase follower on the audio thread
    PositionStruct m_recordPosition;
    PositionStruct m_playPosition;
    ScratcherProxy m_proxy;
    Scratcher m_playScratcher;
    BassCircularBuffer m_playBuffer;
    Scratcher m_recordScratcher;
    BassCircularBuffer m_recordBuffer;
    std::mutex m_deckLock;
    bool m_deviceEnabled = true;
    std::atomic<bool> m_syncEnabled {false}; // also read by the engine's position DSP
    bool m_slipMode = false;
    bool m_cueing = false;
    bool m_timeShiftInput = true;
    bool m_trackLoaded = false;
    double m_currentLength = 0.0;
    unsigned int m_deckMixer = 0;
    unsigned int m_trackStream = 0;
    unsigned int m_headphoneStream = 0;
    unsigned int m_headphoneCueDsp = 0;
    unsigned int m_headphoneMixDsp = 0;
    QList<AudioSplitter> m_rewireSplits; // made by prepareOutputRewire, started by commit
    QList<AudioSplitter> m_retiredSplits; // paused by commit, freed by finish
    unsigned int m_gainDsp = 0;
    unsigned int m_volumeDsp = 0;
    unsigned int m_triggerDsp = 0;
    unsigned int m_triggerMixer = 0;
    int m_outputChannels = 2;
    // The mixer whose blocks the event trigger counts: at a routing change the trigger on the
    // new first mixer is installed beforehand and starts counting when this names it.
    std::atomic<unsigned int> m_triggerActive {0};
    struct NextTrigger
    {
        unsigned int mixer = 0;
        unsigned int dsp = 0;
        int channels = 2;
    } m_nextTrigger;
    GainStage m_gainStage;
    GainStage m_volumeStage;
    std::vector<float> m_cueBuffer;
    std::atomic<unsigned> m_cueBytes {0};
    std::atomic<float> m_headphoneMixTarget {0.0f};
    std::atomic<float> m_headphoneVolumeTarget {0.0f};
    float m_headphoneMix = 0.0f;
    float m_headphoneVolume = 0.0f;
    float m_headphoneCoefficient = 1.0f;
    float m_fade = 0.0f;
    std::atomic<int64_t> m_pendingSyncedStart {-1};
    std::atomic<int64_t> m_pendingPlayDelay {-1};
    std::atomic<bool> m_phaseSyncPending {true};
    std::atomic<bool> m_triggeredStart {false}; // the event trigger started the motor
    void finishTriggeredStart();
    int m_deckSampleRate = 0;
    int m_endOfTrackSync = 0;
    dj::AUDIOTrackInfo m_track;
    QTimer m_syncTimer;
    // While nothing on the deck moves, starts or plays a slot, the mixing thread leaves no
    // reports: the timer then looks ten times less often, until an action or a start.
    static constexpr int kReportsBusyMs = 10;
    static constexpr int kReportsQuietMs = 100;
    static constexpr int kQuietTicksBeforeSlowing = 100;
    int m_quietReportTicks = 0;
    void paceReports();

    // ------------------------------------------------------------------------------------
    // Equaliser, filters and effects (engine thread). The bands take -1 ... 1, a kill 1 (on)
    // or 0 (off); `band` is 0 bass, 1 mid, 2 treble.
public:
    bool setBass(float value);
    bool setMid(float value);
    bool setTreble(float value);
    double getBass(double* value) const;
    double getMid(double* value) const;
    double getTreble(double* value) const;
    bool killBass(int state);
    bool killMid(int state);
    bool killTreble(int state);
    bool toggleKillBass();
    bool toggleKillMid();
    bool toggleKillTreble();
    bool isBandKilled(int band) const;
    // The band's knob (its range follows the equaliser type); band 0 for other numbers.
    AudioProperty getBandProperty(int band) const;
    // The factor a band fader gives one band (0 … 1).
    bool applyEQFade(float factor, int band) override;
    // Band fade and kill depth in dB (-15 … 3), kept per deck.
    bool setBandDepth(int band, float db);
    float getBandDepth(int band) const;
    void SetDSP_EQ();
    void SetDSP_MagicCrossfaderEffect();
    void setMagicCrossfaderAmount(float amount) override;
    // The engine's view of the strip's equaliser (band 0 low, 1 mid, 2 high).
    AudioProperty* eqKnob(int band) override;
    bool setEQKnob(int band, float value) override;
    bool isEQKilled(int band) const override { return isBandKilled(band); }
    bool setEQKill(int band, bool on) override;
    void toggleMagicCrossfader();
    QList<dj::DeckEffectConfig> setPassFilterAmount(dj::control_value value, float* normalised);
    float getPassFilterAmount() const;
    void togglePassFiltering(int state);
    bool isFilterEnabled() const;
    void toggleFilterFX(dj::control_value value, bool keep);
    // The engine's effect list; the deck's banks and filter list follow it.
    void updateCustomEffects(EffectConfig* list);
    void resetEffects();
    void sendEffects(int bank);
    void sendDoubleEffects();
    void deleteEffects();
    // The effect banks' operations (bank 0 or 1; slot = index in the bank, position =
    // 1-based place in the bank's order list, 0 the current effect; knob 0-5).
    bool ActivateEffect(int position, int on, int bank);
    bool ModifyEffectParam(int slot, int knob, float value, int bank);
    bool ModifyEffectParamLimits(int slot, int knob, double a, double b, int bank);
    void setEffectBank(int bank, bool on, bool macro);
    void toggleEffectBank(int bank, bool macro);
    void setEffectBankWetness(int bank, float wetness);
    void clampEffectBankWetness(int bank, float a, float b);
    void StoreRestoreNonMacroVal(bool store, int bank);
    DeckEqualizer& equalizer() { return *m_equalizer; }
    DeckEffectBanks& effectBanks() { return *m_effectBanks; }
    DeckFilterKnob& filterKnob() { return *m_filterKnob; }

    // Low-pass and high-pass stages on the deck mixer: non-zero on success, 0 on failure.
    int SetLPF(float cutoffHz, bool on);
    int SetHPF(float cutoffHz, bool on);
    unsigned int lowPassFx() const { return m_lowPassFx; }
    unsigned int highPassFx() const { return m_highPassFx; }

    // Waveform zoom level 0 … 7, kept per deck in the settings.
    void setWaveformZoomLevel(dj::control_value value);
    void sendWaveformZoomLevel();
    int waveformZoomLevel() const { return m_zoomLevel; }

    // A stream that never takes an audio input (a test sound) builds no time-shift chain
    // for it: the chain's record buffer would be made again at every init.
    void setTimeShiftInput(bool enabled) { m_timeShiftInput = enabled; }

    // Deck mode (0 track, 1 samplers, …) and the samplers switch, as the sampler clock reads them.
    void setDeckMode(int mode);
    int deckMode() const { return m_deckMode; }
    void setSamplersEnabled(bool on);
    // Publishes the tempo the sampler clock counts in (after tempo or mode changes).
    void refreshSamplerClockTempo();
    double samplerBeatPhase() const { return m_samplerBeatPhase; }
    int samplerStepCounter() const { return m_samplerStepCounter; }

    // Starts the splits of the deck mixer into the output mixers.
    bool startBassPipeline();
    // The file the play scratcher has loaded; empty when none.
    QString GetPlayBufferFileName() const;
    // The loaded track's length in seconds; 0 without one.
    double getOriginalLength() const;

    unsigned int inputMixer() const { return m_inputMixer; }
    unsigned int recordedInputStream() const { return m_recordedInputStream; }
    unsigned int trackStream() const { return m_trackStream; }
    IRecordingCircularBuffer* recordingBuffer() const { return m_recordingBuffer; }

    static unsigned RecordingFileStreamProc(unsigned handle, void* buffer, unsigned length, void* user);
    static void SamplerTempoClockDSP(unsigned handle, unsigned channel, void* buffer, unsigned length, void* user);
    static void TimeShiftRecordingDSP(unsigned handle, unsigned channel, void* buffer, unsigned length, void* user);
    static void RecordingFreqProcessing(const float* frames, int count, void* user);

signals:
    void deckConfigEnded(int deck, QList<dj::DeckEffectConfig> commands);

public slots:
    void receiveRecordingCanceled();
    void receiveRecordingBufferLevel(double level);

private:
    void initEffects();
    bool buildTimeShiftChain();
    void closeTimeShiftChain();
    int setPassStage(unsigned int& fx, int kind, float cutoffHz, bool on);
    void loadDeckSettings();
    void saveDeckSettings();
    // Engine thread: the reports the mixing threads leave behind (they must not emit).
    void deliverAudioThreadReports();
    // Audio thread: counts played time for the once-per-track listening report.
    void countPlayedTime(unsigned handle, unsigned bytes, int sampleRate);

    std::unique_ptr<DeckEffectBanks> m_effectBanks;
    std::unique_ptr<DeckEqualizer> m_equalizer;
    std::unique_ptr<DeckFilterKnob> m_filterKnob;
    std::array<AudioProperty, 3> m_bandDepths {
        AudioProperty {-15.0, 3.0, 0.0}, AudioProperty {-15.0, 3.0, 0.0}, AudioProperty {-15.0, 3.0, 0.0}};
    unsigned int m_lowPassFx = 0;
    unsigned int m_highPassFx = 0;
    unsigned int m_eqMixer = 0; // the mixer the equaliser's kill stages were put on
    int m_zoomLevel = 3;
    std::atomic<int> m_deckMode {0};
    std::atomic<bool> m_samplersEnabled {true};
    std::atomic<bool> m_anySamplerPlaying {false}; // the sampler slots set it
    std::atomic<double> m_samplerClockBpm {0.0};
    int64_t m_samplerByteOffset = 0;
    int m_samplerStepCounter = 0;
    std::atomic<bool> m_samplerSyncPending {true};
    std::atomic<double> m_samplerBeatPhase {0.0};
    unsigned int m_samplerClockDsp = 0;
    unsigned int m_inputMixer = 0;
    unsigned int m_timeShiftDsp = 0;
    unsigned int m_recordedInputStream = 0;
    int m_recordEndSync = 0;
    IRecordingCircularBuffer* m_recordingBuffer = nullptr; // child of the deck
    dj::AUDIOCircularBufferStatus m_recordingBufferLevel;
    // Played time of the loaded track; the track stream's handle tells a new load.
    unsigned m_playedStream = 0;
    double m_playedSeconds = 0.0;
    bool m_thirtySecondsCounted = false;
    std::atomic<bool> m_thirtySecondsDue {false};
    std::atomic<unsigned> m_thirtySecondsStream {0};
    // Held for the full state report; the deck-mode, loop and sampler operations set them.
    double m_snapSize = 1.0;
    bool m_deckQuantization = false;
    bool m_samplersQuantization = true;
    double m_samplerQuantizationSize = 4.0;
    int m_trackAreaTab = 0;
    bool m_gridEditPanelShown = false;
    bool m_autoLoop = false;
    bool m_autoGain = false;
    dj::SamplerPageInfo m_samplerPages;
    // ---- Track opening, streamed sources and transport (BassStreamOpen.cpp,
    // BassStreamTransport.cpp)
public:
    // The RAM cache that local files are read into before they open; null opens from disk.
    void setTrackLoadManager(TrackLoadManager* loader);
    bool loadSoundcloudStream(const QString& path);
    bool loadTidalStream(const QString& path);
    bool LoadBeatPortStream(const QString& path);
    // Length, bit rate and sample rate of a file, read through a decode stream.
    static void updateMediaInfoWithBass(const QString& path, dj::AudioMediaInfo* info);
    void sendStemsStates();
    int installAutomixTrigger(double leadSeconds);
    // Set by the engine's automix before it loads a track onto the deck.
    void setAutomixFlags(bool loadedByAutomix, bool startFromBeginning);
    bool getRecordingDisabled() const;
    void reportPosition();
    void setJogSpeed(double speed, double time, double sensitivity);
    void unplugFromMixer();
    bool plugToMixer();
    bool isPhaseSyncPending() const { return m_phaseSyncPending; }
    const QMap<int, dj::AudioCue>& cueMap() const { return m_cueMap; }

public slots:
    void updateBeatInfo();
    void soundcloudFinished(QString path, bool ok);
    void soundcloudProgressed(QString path, float fraction);
    void soundcloudFailed(QString path);
    void tidalFinished(QString path, bool ok);
    void tidalProgressed(QString path, float fraction);
    void tidalFailed(QString path);
    void receive_beatport_download_finished(int trackId);
    void receive_beatport_download_progress(int trackId, float fraction);
    void receive_beatport_download_fail(int trackId, int kind, QString message);
    void trackLoadedInRAM(QString path, bool ok, QString message);
    void trackLoadedInRAMProgress(QString path, float fraction);

signals:
    // To the streaming clients: request type 0 fetch, 1 playing, 2 paused.
    void getSoundCloudMedia(QString path, int deckIndex, int requestType, bool unused);
    void getTidalMedia(QString path, int deckIndex, bool unused);
    // To the Beatport service: prepare a track for the deck, let it go, where it plays.
    void prepareBeatportStream(int deck, int trackId);
    void unloadBeatportStream(int deck, int trackId);
    void reportBeatportPosition(int deck, int trackId, double seconds);
    void received_download_progress(int percent, int deck);
    void BPMChanged(int deck, double bpm);

private:
    // The deck's error report, shown to the user.
    void sendError(dj::DJErrorEnum code, const QString& text);
    // Ends a streamed fetch that cannot go on: the deck closes and the opening fails.
    void failStreamedSource(const QString& text);
    void placeStartPoint(const dj::AUDIOTrackInfo& info);

    TrackLoadManager* m_trackLoader = nullptr;
    QSharedPointer<TrackFile> m_ramFile;
    bool m_waitingForRam = false; // an opening waits for the RAM copy of its file
    QString m_soundcloudPath;
    QString m_tidalPath;
    bool m_soundcloudReady = false;
    bool m_tidalReady = false;
    int m_beatportTrackId = 0;
    bool m_beatportReady = false;
    bool m_loadedByAutomix = false;
    bool m_automixFromBeginning = false;
    double m_automixLeadTime = 0.0;
    int m_automixTriggerSync = 0;
    int m_wasPlayingWhenUnplugged = 0;
    float m_trackSampleRate[2] = {0.0f, 0.0f};
    std::array<bool, 4> m_stemModes {true, true, true, true};
    QMap<int, dj::AudioCue> m_cueMap;
    // ---- end of track opening and transport

    // ---- Positions, seeks and the beat list (BassStreamPosition.cpp)
public:
    // The deck as the clock's and the effects' beat source: forwards to the deck.
    class BeatSource : public dj::IBeatProgressSource
    {
    public:
        explicit BeatSource(BassStream& deck)
            : m_deck(deck)
        { }
        // audio thread (also the engine thread)
        double getBeatProgress() override { return m_deck.getBeatProgress(); }
        // audio thread (also the engine thread)
        double getMeasureProgress() override { return m_deck.getMeasureProgress(); }
        double getBPM() override { return m_deck.getBPM(); }
        void setBPM(double bpm) override { m_deck.setBPM(bpm); }
        bool isSyncEnabled() override { return m_deck.isSyncEnabled(); }
        int getSourceID() override { return m_deck.m_deckNumber - 1; }

    private:
        BassStream& m_deck;
    };
    BeatSource* beatSource() { return &m_beatSource; }

    // Positions in seconds of the loaded track; readers never block (the audio thread calls
    // them through the beat source).
    double getSecPosition() const;
    QPair<qint64, double> getOriginalSecPosition(bool beforeWrap) const;
    QPair<qint64, double> getOriginalSlipPosition() const;
    QPair<int64_t, double> getMixerBytesPosition() const;
    int64_t getBytesSize() const;
    double getCurrentLength() const { return m_currentLength; }
    int getNumChannels() const { return m_proxy.getAudioChannelCount(); }
    bool isStereo() const { return getNumChannels() == 2; }

    bool setBytesPosition(int64_t frames, bool keepLoop, bool seekMark);
    bool setSecPosition(double seconds, bool keepLoop, bool seekMark);
    bool setPositionFromUIValue(dj::control_value value);
    double getBeatsOffsetToPositionInSamples(double seconds) const;
    bool setBeatOffset(double beats, bool seekMark, bool quantize);
    void seek_timer_start(double stepSeconds);
    void seek_timer_stop();
    bool is_timer_seeking() const { return m_seekTimer.isActive(); }

    bool restart();
    bool isTrackReadyToPlay() const;
    bool setPlayReverse(int on);
    bool isPlayingReverse() const;
    void updateLength();
    double getBeatDiffrenceFromMaster();

    void setAutogain(bool on);
    bool getAutogain() const { return m_autoGain; }
    bool setPrepare(bool on);
    bool SetNotch(float hz, int on);

    void recomputeBeatsList(double shiftValue, double factor);
    void moveDownbeat(int n);
    bool isSteady() const;
    void resetBpmOffset() { }
    static double getOffset(double seconds, const QList<dj::BeatInfo>& beats, double beatSeconds, double tolerance);
    static double getLength(double seconds, const QList<dj::BeatInfo>& beats, double beatSeconds, double tolerance,
        double& count, double phase);
    void installAutomixBeatsTrigger(int beats);

public slots:
    void playWhenAudioBufferGetsFilled(float seconds);
    void onTimer_seek();

private:
    // The grid the readers walk: published whole by updateBeatInfo, never edited in place,
    // so the audio thread reads it without a lock. Retired grids are freed a while later.
    struct GridSnapshot
    {
        QList<dj::BeatInfo> beats;
        double bpm = 0.0;
        double firstBeat = 0.0;
        bool steady = true;
    };
    void publishGrid();
    // Seconds to whole frames at the track's rate; a position that came from frames goes
    // back to the same frame.
    int64_t secondsToFrames(double seconds) const;
    const GridSnapshot& grid() const { return *m_grid.load(std::memory_order_acquire); }

    BeatSource m_beatSource {*this};
    std::atomic<GridSnapshot*> m_grid {nullptr};
    struct RetiredGrid
    {
        std::unique_ptr<GridSnapshot> grid;
        qint64 retiredAt = 0;
    };
    std::vector<RetiredGrid> m_retiredGrids;
    std::unique_ptr<GridSnapshot> m_liveGrid;
    mutable std::atomic<int> m_currentBeatIndex {-1};
    QTimer m_seekTimer;
    double m_seekStep = 0.0;
    unsigned int m_notchFx = 0;
    bool m_prepareMode = false;
    float m_prepareVolume = 100.0f;
    double m_savedPitch = 0.0;

    // ---- Hot cues and saved cue loops (BassStreamCues.cpp)
public:
    bool isCueSet(int n) const { return m_cueMap.contains(n); }
    dj::AudioCue setCue(int n);
    void setCue(int n, double seconds, bool snap);
    void setCue(const dj::AudioCue& cue);
    void removeCue(int n);
    void removeAllCues(bool flag);
    void setActiveCue(int n) { m_activeCue = n; }
    int getActiveCue() const { return m_activeCue; }
    int setActiveCueToFirst();
    bool setCueName(int n, const QString& name);
    bool setCueColor(int n, dj::PadColors color);
    double getCuePositionInSeconds(int n) const;
    QMap<int, dj::AudioCue> getCues(bool withoutMain) const;
    QPair<bool, float> isHotCueLoop(int n) const;
    bool isSavedLoop(int n) const;
    bool setSavedCueLoop(int n, bool on);
    bool setActiveSavedCueLoop(int n);
    int getActiveSavedCueLoop() const { return m_activeSavedCueLoop; }
    bool goToCue(int n, bool immediate);
    bool posIsAtCue(int n) const;
    void sendAllCues();
    bool goToStartCue();
    bool checkSetAndGoToStartCue(dj::AUDIOTrackInfo& info);
    void checkForSavedCueLoop(double seconds);
    QPair<int64_t, double> snapPositionInBytesToBeatSnapSize(int64_t frames, bool truncate) const;
    static int defaultCueColor(int n);
    void setSnapSize(double beats) { m_snapSize = beats; }
    double snapSize() const { return m_snapSize; }

private:
    void eraseCue(int n);
    void storeCue(const dj::AudioCue& cue);
    // The usage event of a cue the user stored (deck, whole seconds, cue number).
    void reportCueStored(const dj::AudioCue& cue) const;

    int m_activeCue = -1;
    bool m_scratchActive = false;
    int64_t m_scratchReturnPosition = -1;
    // The pair a scratch moves: the track's, or the ring's on an External Source deck.
    Scratcher* m_scratchScratcher = nullptr;
    BassCircularBuffer* m_scratchBuffer = nullptr;
    int m_activeSavedCueLoop = -1;

    // ---- Loops, slicer and slip (BassStreamLoops.cpp)
public:
    bool SetLoopLengthInBeats(double beats);
    double GetLoopLengthBeats() const { return m_loopLength.value; }
    AudioProperty& loopLengthProperty() { return m_loopLength; }
    void setLoopLengthToNearestAutoValue();
    double GetLoopStartInSeconds();
    double GetLoopEndInSeconds();
    double GetLoopLengthSeconds();
    double GetBeatIntervalInSeconds() const;
    bool SetLoopStart(bool fit);
    bool SetLoopStart(double seconds, bool fit);
    bool SetLoopEnd(bool fit, LoopTypeEnum type);
    bool SetLoopEnd(double seconds, bool fit, bool overshoot, LoopTypeEnum type);
    void resizeLoopToBeats(LoopInterval& interval);
    bool isLooping() const;
    bool isSlicing() const { return m_slicer.start != -1; }
    bool removeLoop(bool restoreSlip);
    void sendLoopInfo(dj::UIActionEnum action);
    void setLoopInMove(bool on);
    void setLoopOutMove(bool on);
    bool loopInMove() const { return m_loopInMove; }
    bool loopOutMove() const { return m_loopOutMove; }
    void sendBPMwithLoopSize(bool on);
    bool setSlicerLength(double beats);
    void turnOffSlicer();
    void sendSelectedSlices();
    bool toggleLoopSlicer(double beats, bool fixed);
    void updateFirstSlicePosition();
    bool loopOnSlice(bool on, int slice);
    bool loopOnSlice(dj::control_value value);
    const QList<int>& selectedSlices() const { return m_selectedSlices; }
    bool getSlipMode() const { return m_slipMode; }
    // The slip lights' report now instead of at the next tick of the deck's thread.
    void reportSlipShadowNow() { reportSlipShadow(); }
    void setSlipMode(bool on);
    bool saveSlipPosition();
    bool restoreSlipPosition();
    bool forceRestoreSlipPosition();
    void setSlipCoolDownValue(int value);
    int slipCoolDownValue() const { return m_slipCoolDown; }
    // The loop's frames, read under its lock.
    QPair<int64_t, int64_t> loopFrames();
    LoopInterval& loopInterval() { return m_loop; }

public slots:
    void breakLoopIfSeekOutOfRange(double seconds, bool restoreSlip);

private:
    void resetInterval(LoopInterval& interval);
    void sendSlicerWindow();
    double sliceSeconds() const;
    // Fits the slicer window to the grid and sizes it to one slice: (start, slice frames).
    QPair<int64_t, int64_t> fitSlicerWindow(double beats);
    // The loop over all eight slices from `start`, handed to the scratcher.
    void loopWholeSlicerSpan(int64_t start, int64_t sliceFrames);

    LoopInterval m_loop;
    LoopInterval m_slicer;
    AudioProperty m_loopLength {0.03125, 64.0, 4.0};
    QList<int> m_selectedSlices;
    bool m_fixedSlicer = false;
    bool m_loopInMove = false;
    bool m_loopOutMove = false;
    bool m_bpmWithLoopSize = false;
    int m_slipCoolDown = 0;
    bool m_slipShadowReported = false;

    // ---- Scratch control (BassStreamScratch.cpp)
public:
    void scratchTo(double movement, bool touching, bool returnToCue, bool armTimeout);
    void scratchStop(bool now, bool armTimeout);
    bool isScratchStillActive() const { return m_scratchTimeoutTimer.isActive(); }
    bool isScratchActive() const { return m_scratchActive; }
    double scratchSpeedEstimator(double movement);
    double getScratchSpeed() const;
    // Seconds a jog movement (interface units) moves the track at the set sensitivity.
    static double scratchSeconds(double movement);
    bool scratchMode() const { return m_scratchMode; }
    void setScratchMode(bool on)
    {
        m_scratchMode = on;
        report(AUDIO_PROPERTY_70, on);
    }

public slots:
    void updateScratch();
    void receive_scratch_timed_out();

private:
    void initScratchControls();

    bool m_touchReleased = false;
    bool m_scratchMode = true;
    double m_scratchOffset = 0.0;
    double m_scratchTarget = 0.0;
    double m_lastUpdateTime = std::numeric_limits<double>::quiet_NaN();
    double m_lastJogTime = 0.0;
    bool m_scratchReleasePending = false;
    QTimer m_scratchUpdateTimer;
    QTimer m_scratchTimeoutTimer;
    std::array<double, 2> m_speedRing {1.0, 1.0};
    double m_speedSum = 2.0;
    int m_speedIndex = 0;

    // ---- Tempo, pitch, key and beat grid edits (BassStreamTempo.cpp)
public:
    enum PitchBendType : int {
        PITCH_BEND_NUDGE = 0,
        PITCH_BEND_WHEEL = 1,
        PITCH_BEND_CONTINUOUS = 2,
        PITCH_BEND_HOLD = 3,
        PITCH_BEND_ANY = 4
    };

    float getPitch() const;
    float getPercentSamplerate() const;
    float getTempo() const;
    bool setPitch(double percent, bool resetTakeover);
    bool setPercentSamplerate(float percent);
    bool setTempo(float percent);
    void resetTempo() { setTempo(0.0f); }
    bool setSamplerate(int rate);
    void resetSamplerate();
    int getSamplerate() const;
    int getOriginalSamplerate() const { return m_proxy.getAudioRate(); }
    bool getKeylock() const { return m_keylock; }
    void setKeylock(bool on);
    void toggleKeylock() { setKeylock(!m_keylock); }
    float getKey() const;
    bool setKey(float semitones);
    void toggleKey(int mode);
    bool isKeyEnabled() const { return m_keyEnabled; }
    AudioProperty& pitchProperty() { return m_pitchProperty; }
    AudioProperty& keyProperty() { return m_keyProperty; }
    bool isPitchBending(int type) const;
    double getCumulatePitchBendPercentage() const;
    bool setPitchBend(double amount, int type, int durationMs);
    double getPitchBendOriginalStrech(bool markReady = false);
    double getStrechRatio() { return getPitchBendOriginalStrech(true); }
    bool isPitchReseting() const { return m_pitchResetTimer.isActive(); }
    void pitchReset_start();
    void pitchReset_stop();

    double getOriginalBPM() const;
    double getBPM() const;
    double getBPM(int beatIndex) const;
    bool setBPM(double bpm);
    bool setEditBPM(double bpm, bool report, double ratio);
    void setFirstBeatAtCurrentPostition();
    double getPreviousBeat(double seconds, bool asIndex) const;
    // The index into the beat list the last beat reading found; -1 without one.
    int currentBeatIndex() const { return m_currentBeatIndex.load(std::memory_order_relaxed); }
    double getInterval() const;
    // audio thread (also the engine thread)
    double getBeatProgress() const;
    // audio thread (also the engine thread)
    double getMeasureProgress() const;
    void toggleBpmTapListen();
    bool isBpmTapListening() const { return m_bpmTapListen; }
    void bpmTap();
    void saveToBeatGridUndoStack();
    void popBeatGridUndoStack();
    void clearBeatGridUndoStack() { m_beatGridUndoStack.clear(); }
    qsizetype beatGridUndoDepth() const { return m_beatGridUndoStack.size(); }
    void setDefaultSampleType(int type);
    int defaultSampleType() const { return m_defaultSampleType; }
    // The clock for the tap tempo (seconds); tests replace it.
    void setTapClock(std::function<double()> clock) { m_tapClock = std::move(clock); }

    // Small deck flags the actions set.
    void setDeckQuantization(bool on);
    bool deckQuantization() const { return m_deckQuantization; }
    // Selects the pad-area tab and reports it. With `apply` the slicer follows the choice:
    // choosing the slicer tab starts a fixed slicer, any choice while it runs ends it.
    void setCurrentSelectedTabInTrackArea(int tab, bool apply);
    int currentTrackAreaTab() const { return m_trackAreaTab; }
    bool isLoopToggled() const { return m_loopToggled; }
    void setLoopToggled(bool on) { m_loopToggled = on; }
    bool isAutoLoopEnabled() const { return m_autoLoop; }
    void enableAutoLoop(bool on);
    void setShowBPMGridEditPanel(bool on);
    bool showBPMGridEditPanel() const { return m_gridEditPanelShown; }

public slots:
    void onTimer_pitch_reset();
    void onTimer_pitch_bend_turning_well();
    void onTapTimerTimeout();

signals:
    // A scratch gesture on a synced deck ended: the engine re-syncs the deck.
    void syncRequested(dj::audio::BassStream* deck, bool on);

private:
    void initTempoControls();
    // The deck's thread: emits beatNow for a beat the audio thread recorded.
    void deliverBeatNow();
    void reportSlipShadow();
    void applyBends();
    double currentTempoRatio() const;
    double currentRateRatio() const;
    // The playback speed without the bends.
    double unbentSpeed() const;
    void sendBendSum();

    AudioProperty m_pitchProperty {-100.0, 100.0, 0.0};
    AudioProperty m_percentSamplerateProperty {-100.0, 100.0, 0.0};
    AudioProperty m_tempoProperty {-100.0, 100.0, 0.0};
    AudioProperty m_tempoRatioProperty {0.001, 2.0, 1.0};
    bool m_keyEnabled = true;
    float m_keyRatio = 1.0f;
    bool m_bendReady = true;
    double m_bendBaseTempoRatio = 1.0;
    std::array<double, 4> m_pitchBendAmounts {};
    std::array<bool, 4> m_pitchBendActive {};
    int32_t m_pitchBendEventCount = 0;
    QTimer m_pitchBendTimer;
    QTimer m_continuousBendTimer;
    double m_continuousBendAmount = 0.0;
    QTimer m_pitchResetTimer;
    double m_samplerStretchRatio = 1.0;
    QList<QPair<double, double>> m_beatGridUndoStack;
    bool m_bpmTapListen = false;
    std::array<double, 10> m_tapIntervals {};
    double m_tapStartPosition = 0.0;
    double m_lastTapTime = 0.0;
    double m_currentTapTime = 0.0;
    double m_tappedBPM = 0.0;
    uint32_t m_tapCount = 0;
    QTimer m_tapTimer;
    std::function<double()> m_tapClock;
    int m_defaultSampleType = 0;
    bool m_loopToggled = false;
    // Beats the scratcher reached, handed from the audio thread to the deck's thread.
    std::atomic<int> m_beatNowIndex {-1};
    std::atomic<bool> m_bendingNow {false};
    std::atomic<bool> m_beatNowPending {false};

    // ---- Deck modes, settings and track updates (BassStreamModes.cpp)
public:
    int getDeckMode() const { return m_deckMode; }
    int getPreviousDeckMode() const { return m_previousDeckMode; }
    bool isDeckPlaying() const;
    bool isDeckLoaded() const;
    bool wasPlayingBeforeInUseDual() const { return m_wasPlayingBeforeInUseDual; }
    void setWasPlayingBeforeInUseDual(bool on) { m_wasPlayingBeforeInUseDual = on; }
    bool wasInUseDual() const { return m_wasInUseDual; }
    void setWasInUseDual(bool on) { m_wasInUseDual = on; }
    void setSamplersQuantization(bool on);
    bool samplersQuantization() const { return m_samplersQuantization; }
    void setSamplerQuantizationSizeInBeats(double beats);
    double samplerQuantizationSize() const { return m_samplerQuantizationSize; }
    bool samplersEnabled() const { return m_samplersEnabled; }
    bool databaseTagChanged(const dj::AUDIOTrackInfo& info);
    bool shouldClone(const BassStream* other) const;
    void toggleDeckRecording();
    bool isDirectRecordingEnabled() const;
    // Pre-listens the start of a file on the headphones; false for unreadable or
    // multichannel files (no stream is left behind).
    bool PrelistenTrack(const QString& path);
    // audio thread: aligns the sampler clock with the master's beat.
    bool performSamplerSyncFromAudioThread();
    // The longest pre-listen in seconds.
    static constexpr double kPrelistenSeconds = 30.0;

public slots:
    void receiveFileError(dj::DJErrorEnum code, QString text);
    void receiveSettingsChanged(int category);

private:
    void stopPrelisten();
    // The equaliser knobs applied again (a new mixer or a new equaliser model).
    void reapplyEqualizerBands();

    int m_previousDeckMode = 0;
    bool m_wasPlayingBeforeInUseDual = false;
    bool m_wasInUseDual = false;
    std::vector<float> m_prelistenBuffer;

    // ---- Sampler cells and pages (BassStreamSamplers.cpp)
public:
    static constexpr int kSamplerSlots = 4;
    // The deck's sampler file: samples<deck>.xml in the user directory.
    QString samplerFilePath() const;
    void readSamples();
    BassSample3* samplerSlot(int slot) const;
    void plugSamplerIntoAudioPipeLine();
    void sendSamples(int changedSlot);
    void sendSamplesProperties();
    void fileTagsUpdated(const QString& path);
    void sampleRenamed(const QString& oldPath, const QString& newPath);
    bool loadSample(int slot, int cellIndex);
    bool loadSample(int slot, int cellIndex, const QString& path);
    bool loadSamplePack(const QString& path);
    void loadSamplePackInSampler(int slot, const QList<QString>& paths, const QList<QString>& titles = {});
    void setSamplerCellInfo(int slot, int cell, const dj::SampleCellInfo& info);
    bool generateSampleFromFile(int slot, int cellIndex, const QString& trackPath, double start, double end);
    void playSample(int slot);
    void stopSample(int slot);
    void stopIfSampleHold(int slot);
    void stopAllSamples();
    void restartSample(int slot);
    bool sampleIsPlaying(int slot) const;
    void toggleLoopForSample(int slot, int cell);
    void toggleSamplers();
    void setSampleVolume(int slot, float volume);
    AudioProperty* getSampleVolume(int slot);
    void recordSample(int slot);
    // A recording into the slot ends and is thrown away (another sample replaces it, or the
    // deck mixer goes).
    void abandonSampleRecording(BassSample3* slot);
    void stopRecordSample(int slot);
    void saveSample(int slot, const QString& path);
    void saveSamples(int mode);
    void saveSongs();
    double getSamplePosition(int slot) const;
    double getSampleQuantizationInProgress(int slot) const;
    double getSampleCurrentTrackIndex(int slot) const;
    int64_t getCurrentBeatId() const { return m_beatNowIndex.load(std::memory_order_relaxed); }
    dj::SamplerPageInfo getSamplerPageInfo() const { return m_samplerPages; }
    void setCurrentSamplerNumberOfPages(int pages);
    void setCurrentSamplerPageNumber(dj::control_value value);
    void setNextSamplePage();
    void MultiplyArrangerStepsPerBeat(double factor);
    void cancelBreakageEffect(bool cancel);
    // The sampler clock as the slots read it.
    int64_t samplerByteOffset() const { return m_samplerByteOffset; }

signals:
    void MultiplyStepsPerBeat(double factor);

private:
    void deleteSamplerSlots();
    // The slots follow the deck's tempo and key lock.
    void retargetSamplerSlots();

    std::array<std::unique_ptr<BassSample3>, 4> m_samplerSlots;
    std::atomic<unsigned> m_samplerPlayingMask {0}; // one bit per playing slot
    AudioProperty m_defaultSampleVolume {0.0, 100.0, 100.0};

    // ---- Stems (BassStreamStems.cpp)
public:
    void toggleStem(int stem, bool asMode);
    void toggleStemMode(int mode);
    bool isStemAccapela() const;
    bool isStemInstrumental() const;
    bool getStemsModeState(int stem) const { return m_playBuffer.getStemsModeState(stem); }
    QList<int> getActiveStems() const { return m_playBuffer.getActiveStems(); }
    bool getStemExtractIsCompleted() const { return m_playBuffer.getStemExtractIsCompleted(); }
    QSharedPointer<StemsManager> getStemsManager() const { return m_playBuffer.getStemsManager(); }
    void setStemsToBeCloned(QSharedPointer<StemsManager> source);
    // The headphone cue stream and the splits start empty once the outputs run.
    void resetStreamsBuffers();

public slots:
    void receiveStemReady(bool ready);
    void receiveStemPosition(qint64 position);

private:
    void connectStemSignals();
    void reportStem(int stem, bool on);
    bool m_stemSignalsConnected = false;
};

} // namespace dj::audio
