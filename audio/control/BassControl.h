#pragma once

// The audio engine: one object on its own thread with its own event loop. It opens the
// output mixers, carries out the user actions, holds the mixer controls (crossfader, band
// faders, master volume, linked mixers), coalesces the property messages for the interface
// and reports positions and levels from a 33 ms monitor timer.
//
// Threads: every slot runs on the engine thread. Other threads reach the engine through
// queued signals, the blocking helpers below (initAndWait, invokeAndWait) or the atomic
// getters. The position DSP runs on the audio thread and reads atomics only.
#include "audio/control/AudioPropCache.h"
#include "audio/control/ChannelResolver.h"
#include "audio/control/CrossfaderCurves.h"
#include "audio/control/CueButton.h"
#include "audio/effects/zpeffects/IAudioEffect.h"
#include "audio/engine/AudioElement.h"
#include "core/AUDIOEnum.h"
#include "core/AudioProperty.h"
#include "core/Constants.h"
#include "core/DJErrorEnum.h"
#include "core/DecksConfig.h"
#include "core/SettingsCategory_enum.h"
#include "core/UIActionEnum.h"
#include "core/cfg_records.h"
#include "core/control_value.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;
class QTimer;

namespace dj {
class IBeatProgressSource;
class TempoClock;
struct AudioSongPos;
} // namespace dj

namespace dj::audio {

class BassMicStream;
class BassRecordStream;
class ITrackLibrary;
class StemsManager;
}

namespace dj::audio {

class AudioDevice;
class AudioMixer;
class BassStream;
class Deck;
class EffectConfig;
class TrackLoadManager;

class BassControl : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDecks = 4;
    static constexpr int kMonitorIntervalMs = 33;
    static constexpr int kPositionDspPriority = -10001;

    // The process-wide engine, created (with its thread) on the first call; later calls
    // ignore the layout. Null after release(): nothing creates the engine again.
    static BassControl* getInstance(const DecksConfig& config = DecksConfig());
    // The engine when it exists, never creating it.
    static BassControl* instanceIfCreated();
    // Shuts the process-wide engine down and destroys it (GUI thread).
    static void release();

    // An engine of its own (the process-wide one is made by getInstance). Starts the
    // engine thread; the destructor shuts down on that thread and joins it.
    explicit BassControl(const DecksConfig& config = DecksConfig());
    ~BassControl() override;

    // Step 0 opens the output mixers of the configured elements; step 1 readies the
    // samplers and puts the decks on their start crossfader sides (1 and 3 on A, 2 and 4
    // on B). Runs on the engine thread and returns when the step is done.
    void initAndWait(int step);
    // Runs `work` on the engine thread and returns when it has run.
    void invokeAndWait(const std::function<void()>& work);

    // Any thread.
    bool isAudioEngineInitialized() const { return m_initialized.load(); }
    float getDeckLevel(int deck) const;
    double headphoneMix() const { return m_headphoneMix.load(); }
    double headphoneLevel() const { return m_headphoneLevel.load(); }
    float effectiveMasterGain() const { return m_effectiveMasterGain; }
    // Decks 1-4 as the last monitor tick saw them: (time stamp in ms since the epoch,
    // play position in seconds); other numbers give (now, 0).
    QPair<qint64, double> getDeckSecondPosition(int deck) const;
    // The loaded track's tempo of deck 1-4 at the last tick; 0 otherwise.
    double getDeckBpm(int deck) const;
    // As the monitor tick last published them: slip position (s), phase in the beat, pitch (%).
    double getDeckSlipPosition(int deck) const;
    double getDeckBeatPosition(int deck) const;
    // With true: the index of the beat at the deck's play position (0 for decks outside 1-4).
    int getDeckBeatPosition(int deck, bool beatIndex) const;
    double getDeckPitch(int deck) const;
    // A copy of the open output mixers. The pointers stay valid until the outputs are
    // re-opened (outputsSettingsApplied) or the engine is released.
    QList<AudioMixer*> outputMixers() const;
    QStringList failedDevices() const;
    // A new output mixer for the element (the caller owns it); null for an input or a
    // device that failed before or fails now (it then joins the failed list).
    AudioMixer* getOutputMixerForAudioElement(int sampleRate, const AudioElement& element);

    // The tempo clock (lives on the engine thread; its getters are atomic).
    dj::TempoClock& clock() const { return *m_clock; }
    // The streaming session's clock in ms, read on the engine thread; tests replace it.
    void setStreamingSessionClock(std::function<qint64()> clock) { m_streamingSessionClock = std::move(clock); }

    // Engine thread.
    void setElements(std::vector<AudioElement> elements);
    // The engine's own player of deck 1-4; null outside.
    BassStream* stream(int number) const;
    // Puts another deck object in the mixer's place of deck 1-4 (not owned); transport
    // actions then leave that deck alone.
    void installDeck(int number, Deck* deck);
    Deck* deck(int number) const;
    int layoutMode() const { return m_layoutMode; }
    // Whether a dual-deck controller uses deck 1-4; readable from any thread.
    bool isDeckInDualUse(int deck) const
    {
        return deck >= 1 && deck <= kDecks && m_dualUse[size_t(deck - 1)].load(std::memory_order_relaxed);
    }
    // Engine thread: the dual-use ruling of a deck.
    void setDeckInDualUse(int deck, bool inUse)
    {
        if (deck >= 1 && deck <= kDecks)
            m_dualUse[size_t(deck - 1)].store(inUse, std::memory_order_relaxed);
    }
    // Layouts 2-4 show four decks; the channel resolver's state follows the layout.
    void setLayoutMode(int mode)
    {
        m_layoutMode = mode;
        m_deckState.fourDecks = mode >= 2 && mode <= 4;
    }
    const DeckChannelState& deckChannelState() const { return m_deckState; }
    const AudioPropCache& propertyCache() const { return m_cache; }
    bool isAutomix() const { return m_automix; }
    bool isLinked(int from, int to) const;
    // The main cue of deck 1-4 in seconds of its track (0 outside).
    double cueSeconds(int deck) const;
    double snapValue() const { return m_snapSize; }

    // Mixer controls (engine thread).
    void getFadeValues1(float position, float& gainA, float& gainB) const;
    bool setMasterVolume(float volume, float headroom);
    float getMasterVolume() const { return float(m_masterVolume.value); }
    void setStreamsVolume(float volume);
    void setSamplesVolume(float volume);
    float getStreamsVolume() const;
    float getSamplesVolume() const;
    void takeLinkedMixersActions(dj::UIActionEnum action, int deckIndex);
    // Every deck's headphone stage gets the engine's cue mix and headphone level.
    void UpdateMonitorVolumes();
    // The microphone volume 0-1 on every input device; false (nothing stored) when a
    // device refuses it.
    bool setMicVolume(float volume);
    // The first input device's volume when it has one (the property follows), else 0.
    float getMicVolume();
    void InitHardwareVolumeSettings();
    // The beat fraction cues snap to (0 off); reported as AUDIO_SNAP_SIZE.
    void setSnapValue(double beats);
    // 10^(dB / 20) of the mixer settings' headroom, 0 below -318 dB.
    float headroomFactor() const;
    static float headroomFactor(double decibels);

    // Effects (engine thread). The effect list is the engine's own: made with it, handed to
    // every deck and deleted with it (which writes fx.xml back when that is allowed).
    EffectConfig* effectConfig() const { return m_effectConfig; }
    // Fires each deck command's action on the channel with the set value of its curve at
    // x (0-1) on the interface scale. Commands fired from here run no deck commands.
    void applyDeckEffectConfigList(QList<dj::DeckEffectConfig> commands, float x, int channel);
    // Macro mode of effect bank row 0 or 1 on every deck: saves (on) or restores (off) the
    // bank's knobs and wetness, and switches the effects at positions 1-3 with it.
    void toggleMacroMode(bool on, int row);
    bool isMacroMode(int row) const { return row >= 0 && row < 2 && m_macroMode[size_t(row)]; }
    // Operations of effect and equaliser actions that have no action id yet.
    // The deck's three band knobs back to their defaults (the kills stay as they are).
    bool eqReset(int deck);
    // Effect unit 1 or 2: the effect at position 1-3 on or off on every deck.
    bool enableEffect(int unit, int position, bool on);
    // Bank 0 or 1 of the deck assigned (on) or not, as its deck assignment button does.
    bool setEffectBank(int deck, int bank, bool on);
    // Every effect of both banks of the deck off, its knobs at their defaults.
    bool resetAllEffects(int deck);

    // Audio thread: before each block of the first output mixer.
    static void DeckPositionInfoDSP(uint32_t handle, uint32_t channel, void* buffer, uint32_t length, void* user);

    // Sync and the master deck.
    void SyncDeck(BassStream* deck, bool enable, bool fromDeck = false);
    void updateMasterDeckSelection();
    void UpdateSyncForStopedSamplers();
    void sendMasterEnergyLevel();
    BassStream* getDeck(int deckNumber) const;
    int masterDeckIndex() const { return m_masterDeckIndex; }
    bool autoMaster() const { return m_autoMaster; }
    int pitchRangeIndex() const { return m_pitchRangeIndex; }
    void setPitchRange(int index);
    // The widest pitch range index the settings' maximum pitch range allows.
    static int getMaxPitchRange();
    // Loop values the loop actions compose.
    static double getLoopEnd(BassStream* deck);
    static double getNewLoopValue(dj::control_value value, AudioProperty& loopLength, double x);

public slots:
    void received_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);
    // A controller's action: as received_ui_action, and the next monitor tick reports the
    // controller activity once (AUDIO_PROPERTY_82).
    void received_controller_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void receiveAndCacheAudioMessages(dj::AUDIOEnum property, int channel, QVariant value);
    void recieved_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void recieved_error(dj::DJErrorEnum kind, int channel, QVariant value);
    void receive_settings_changed(dj::SettingsCategory_enum category);
    void applyOutputsSettings(std::vector<dj::audio::AudioElement> elements);
    void receiveApplyOutputsSettings();
    void receiveBeatportLockerErrorMessage(int, int, QString message);
    void received_download_progress(int percent, int deck);
    void receivePerformRealInit(int step);
    void receivedMixerValuesChanged(dj::cfg_mixer mixer);
    void onMonitorTimer();
    // A deck switched a filter-knob effect off: its commands with off behaviour 0 go back
    // to their curve's centre.
    void receiveDeckConfigEnded(int channel, QList<dj::DeckEffectConfig> commands);
    void receiveMasterDeckChanged(dj::IBeatProgressSource* source);
    void receiveMasterBPMChanged(float bpm);

    void setCrossfader(float position);
    float getCrossfader() const { return float(m_crossfader.value); }
    void resetCrossfader();
    // The crossfader fully to the deck's side: B when the deck is on side B, else A; a
    // deck that is not one of the four moves it to B.
    void setCrossfaderOnDeck(dj::audio::Deck* deck);
    void setBassfader(int position);
    void setMediumfader(int position);
    void setHighfader(int position);
    int getBassfader() const { return int(m_bandFaders[0].value); }
    int getMediumfader() const { return int(m_bandFaders[1].value); }
    int getHighfader() const { return int(m_bandFaders[2].value); }

signals:
    // The streaming session: started by the first user action after it ended (before that
    // action acts, so a deck's fetch finds it running), ended by the first monitor tick
    // at least an hour after it started with no user action since the tick before.
    void streamingSessionStarted();
    void streamingSessionEnded();
    void send_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void send_audio_property_changed_fps_rate(dj::AUDIOEnum property, int channel, QVariant value);
    void send_audio_position_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void send_audio_visuals_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void send_error(dj::DJErrorEnum kind, int channel, QVariant value);
    void applyAudioSettingsOverride();
    void outputsSettingsApplied();
    void sendApplyOutputsSettings();
    void reportDownloadProgress(int percent, int deck);
    // A playing deck reached another beat of its list (segment = index into the list).
    void beatChanged(int deck, int segment);
    // A text for the controllers' displays (the filter effect a deck's knob now drives).
    void send_controller_text(dj::AUDIOEnum property, int channel, QString text);
    // Every action that reached received_ui_action from outside the engine (the commands an
    // effect fires itself are not repeated here), on the engine thread: what a sender's
    // presses delivered, for whoever wants to watch the traffic.
    void actionReceived(dj::UIActionEnum action, int channel, dj::control_value value);
    // A controller changed the crossfader curve mode: the engine's record after the change,
    // for the mixer settings page (AUDIO_PROPERTY_157 alone can't tell this from a refresh).
    void crossfaderModeSetByControl(dj::cfg_mixer mixer);

private:
    void createDecks();
    void startOnEngineThread();
    void shutDownOnEngineThread();
    void openOutputs();
    // True when the change keeps the rate and buffer size of every open output, so the
    // decks can play on while their outputs are swapped under them (rewireOutputs).
    bool outputsCanBeRewired(int sampleRate, int latency) const;
    void rewireOutputs(int sampleRate);
    void CloseMixers();
    void OpenMixers(int sampleRate, int);
    // The mixer shares the stream of one in `open` on the same channels of the same card.
    AudioMixer* makeOutputMixer(int sampleRate, const AudioElement& element, const QList<AudioMixer*>& open);
    void attachPositionDsp(const AudioMixer& first);
    void detachPositionDsp();
    void updateAbletonLinkPeerState(int peers);
    void updateEndOfTrackWarnings(const AudioSongPos& positions);
    // audio thread
    void alignSyncedDecks(int frames);
    // A jog move while a loop point's move is on: moves that point. False when none is on.
    bool moveLoopPoint(BassStream& s, const control_value& value);
    void sendProperty(dj::AUDIOEnum property, int channel, const QVariant& value);
    void sendMixerProperty(dj::AUDIOEnum property, const AudioProperty& p);
    void setBandFader(int band, int position);
    void applyMixerRecord(const cfg_mixer& mixer);
    void toggleLinkMixers(int deck);
    void setDeckLevel(int deck, double level);
    void refreshUi();
    void loadTrack(int deck, const dj::control_value& value);
    void cueAction(dj::UIActionEnum action, int deck, const dj::control_value& value);
    bool startPlaying(BassStream* stream);
    // Fader start: a closing fader (volume 0-1) stops a playing deck on its cue, an
    // opening one starts a stopped deck; between 0.001 and 0.05 nothing happens.
    void updateFaderStart(int deck, double volume);
    void reportDecksInMix();
    // `playing`: the deck's latest play state says it plays.
    void reportDeckInMix(int deckNumber, bool playing);
    bool anyDeckPlaying() const { return m_playingDecks.load() != 0; }

    // Per action (engine thread).
    bool dispatchEngineAction(dj::UIActionEnum action, dj::control_value& value);
    bool dispatchDeckAction(dj::UIActionEnum action, int deck, dj::control_value& value);
    // The effect, filter-knob and effect-unit actions; false when the action is not one.
    bool dispatchEffectAction(dj::UIActionEnum action, int channel, dj::control_value& value);
    void dispatchUnitAction(dj::UIActionEnum action, int unit, dj::control_value& value);
    // The macro knob's sweep of the first parameter of a unit's first three positions.
    void applyMacroAmount(int bank);
    // The effect units' macro state, announced again.
    void refreshEffectUnits();
    void dispatchDeckEffectAction(dj::UIActionEnum action, int deck, dj::control_value& value);
    void setUpDeckEffects();
    // The cue, loop, slicer, slip, tempo, key and grid actions: false for other actions.
    bool dispatchDeckFeature(dj::UIActionEnum action, int channel, dj::control_value& value);
    void deckFeature(dj::UIActionEnum action, BassStream& deck, dj::control_value& value);
    void hotCueAction(BassStream& deck, dj::control_value& value);
    void jogAction(dj::UIActionEnum action, BassStream& deck, dj::control_value& value);
    void loopAction(dj::UIActionEnum action, BassStream& deck, dj::control_value& value);
    // Reports a turn of the endless loop-length (68) or loop-shift (67) knob.
    void sendLoopKnobTurn(dj::AUDIOEnum property, const BassStream& deck, const dj::control_value& turn, double beats);
    void requestPhaseSync(int index, bool wanted);
    int deckIndexOf(const BassStream* deck) const;
    void copyFilterToLinkedDeck(dj::UIActionEnum action, BassStream* source, BassStream* target, int targetDeck);
    // The stored auto-master flag and pitch range: read at construction, written back.
    void loadDeckSettings();
    void storeDeckSettings() const;
    static void storePitchRange(int index);
    void applyPitchRangeToDecks();
    void applyDeckSettingsToNewDecks();
    // The general and slip cool-down settings as the decks take them.
    void relayDeckSettings(dj::SettingsCategory_enum category);

    std::unique_ptr<QThread> m_thread;
    dj::TempoClock* m_clock = nullptr; // deleted last, after the thread ended
    TrackLoadManager* m_trackLoader = nullptr;
    QTimer* m_monitorTimer = nullptr;
    static constexpr qint64 kStreamingSessionMs = 3600000;
    bool m_streamingSession = false; // held as ended at start
    bool m_streamingActionSinceTick = false;
    qint64 m_streamingSessionStartMs = 0;
    std::function<qint64()> m_streamingSessionClock;
    void noteStreamingUserAction();
    qint64 streamingSessionNow() const;

    QList<int> m_noRampDecks; // the decks keep a pointer: declared before them
    std::atomic<bool> m_controllerActivity {false};
    std::array<BassStream*, kDecks> m_streams {}; // the engine's own players, children of the engine
    std::array<Deck*, kDecks> m_decks {};
    DeckChannelState m_deckState;
    std::array<std::atomic<float>, kDecks> m_deckLevels {};
    std::array<AudioProperty, kDecks> m_levelProps;
    std::atomic<uint32_t> m_playingDecks {0}; // bit d-1 set while deck d plays

    std::atomic<bool> m_initialized {false};
    std::vector<AudioElement> m_elements;
    mutable QMutex m_mixerLock; // guards the two lists below
    QList<AudioMixer*> m_outputMixers;
    QStringList m_failedDevices;
    std::atomic<uint32_t> m_positionDsp {0};
    std::atomic<int> m_positionDspChannels {2};
    uint32_t m_positionDspMixer = 0;
    // The mixer whose blocks the clock counts. At a routing change the DSP on the new first
    // mixer is installed beforehand and waits for this to name it: the swap under the
    // mixers' locks is then a store, and no block is counted twice or missed.
    std::atomic<uint32_t> m_positionDspActive {0};

    struct DeckSnapshot
    {
        qint64 stamp = 0;
        double seconds = 0.0;
        double bpm = 0.0;
        double slipSeconds = 0.0;
        double beatProgress = -1.0;
        double pitch = 0.0;
        int beatIndex = 0;
    };
    mutable QMutex m_snapshotLock; // the tick writes, other threads read
    std::array<DeckSnapshot, kDecks> m_snapshot {};

    std::array<bool, kDecks> m_endWarning {}; // end-of-track warning raised

    // The last position report sent, and the ticks since: an unchanged report (paused decks)
    // goes out only now and then, for views made since.
    std::unique_ptr<AudioSongPos> m_lastPositions;
    int m_unchangedPositionTicks = 0;
    uint32_t m_lastReportedPlaying = 0; // the playing decks at that report
    std::optional<VisualsSource> m_lastVisuals; // the levels last sent to the views
    int m_unchangedVisualsTicks = 0;
    uint64_t m_reportedReentries = 0; // render re-entries already logged
    int m_openedLatency = -2; // the buffer size the outputs were last opened with (-1: the card's)

    AudioPropCache m_cache;
    QList<AudioPropCacheMessage> m_drained;
    bool m_pitchReportPending = false;
    int m_reportedPeers = -2;

    // Mixer controls.
    cfg_mixer m_mixer;
    CrossfaderCurves m_curves;
    AudioProperty m_crossfader {0.0, 100.0, 50.0};
    std::array<AudioProperty, 3> m_bandFaders {
        AudioProperty {0.0, 100.0, 50.0}, AudioProperty {0.0, 100.0, 50.0}, AudioProperty {0.0, 100.0, 50.0}};
    AudioProperty m_masterVolume {0.0, 1.0, 1.0};
    float m_effectiveMasterGain = 1.0f; // read by the master volume DSP
    AudioProperty m_headphoneMixProp {0.0, 1.0, 0.5};
    AudioProperty m_headphoneLevelProp {0.0, 1.0, 1.0};
    std::atomic<double> m_headphoneMix {0.5};
    std::atomic<double> m_headphoneLevel {1.0};
    float m_storedCrossfader = 50.0f;
    AudioProperty m_micVolume {0.0, 1.0, 0.5};
    QList<QSharedPointer<AudioDevice>> m_inputDevices;
    std::array<CueButton, kDecks> m_cueButtons {};
    double m_snapSize = 1.0;
    std::array<std::array<bool, kDecks>, kDecks> m_links {};
    int m_layoutMode = 0;
    std::array<std::atomic<bool>, kDecks> m_dualUse {};
    bool m_automix = false;

    // Effects.
    EffectConfig* m_effectConfig = nullptr; // no parent: stays on the creating thread
    std::array<bool, 2> m_macroMode {};
    // Per unit: whether its panel shows the range sliders of its slots, the macro knob and,
    // for positions 1 to 3, the range (interface scale) that the macro knob sweeps the first
    // parameter through.
    std::array<bool, 2> m_macroRangeShown {};
    std::array<AudioProperty, 2> m_macroAmount {AudioProperty {0.0, UI_MAX, 0.0}, AudioProperty {0.0, UI_MAX, 0.0}};
    using MacroRanges = std::array<std::pair<double, double>, 3>;
    static constexpr MacroRanges kFullMacroRanges {{{0.0, UI_MAX}, {0.0, UI_MAX}, {0.0, UI_MAX}}};
    std::array<MacroRanges, 2> m_macroRanges {kFullMacroRanges, kFullMacroRanges};
    std::array<AudioProperty, 2> m_wetnessProps {AudioProperty {0.0, 1.0, 1.0}, AudioProperty {0.0, 1.0, 1.0}};
    int m_deckCommandDepth = 0; // deck commands being fired

    // Sync, master deck and the deck-feature actions.
    std::atomic<int> m_masterDeckIndex {-1}; // also read by the position DSP
    bool m_autoMaster = true;
    int m_pitchRangeIndex = 1;
    double m_lastSnapSize = 1.0;
    // Phase following, audio thread only: frames left until each deck's next check, and
    // whether a speed trim is on.
    std::array<int64_t, kDecks> m_phaseCheckFrames {};
    std::array<bool, kDecks> m_phaseTrimOn {};
    std::array<int64_t, kDecks> m_syncRequestTimes {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
    struct HotCueHold
    {
        int cue = -1;
        bool heldPlay = false; // a stopped deck plays while the pad is held
        bool slip = false; // the release returns to the slip position
    };
    std::array<HotCueHold, kDecks> m_hotCueHolds {};
    std::array<bool, kDecks> m_rollSwitchedSlip {};
    std::array<bool, kDecks> m_jogTouched {};
    std::array<int, kDecks> m_lastBeatSegment {-1, -1, -1, -1};
    std::array<QPair<int64_t, int64_t>, kDecks> m_rememberedLoops {
        QPair<int64_t, int64_t> {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};

    // ---- Samplers, deck modes and in-use (BassControlSampler.cpp)
public:
    // The deck's flags an in-use report carries besides whether it is in use.
    static void fillInUseDualData(const BassStream& s, dj::InUseDualData& data);
    // The deck's current sampler slot (1-4), the target of pad channel slot 0.
    int currentSamplerSlot(int deck) const
    {
        return deck >= 1 && deck <= kDecks ? m_deckState.currentSlot[size_t(deck - 1)] : 1;
    }
    // The cell index a pad value (1-based) reaches on the deck's current page; -1 for none.
    static int padCellIndex(int padValue, const dj::SamplerPageInfo& pages);

private:
    // Sampler, deck-mode and stem actions; false when the action is not one of them.
    bool dispatchSamplerAction(dj::UIActionEnum action, int channel, dj::control_value& value);
    // Step 1 of the initialisation: the decks' sampler slots and their reports.
    void initSamplers();
    // The monitor tick's sampler figures of every deck.
    void pollSamplers(AudioSongPos& positions) const;

    // ---- Automix, mix and the load completions (BassControlAutomix.cpp)
public:
    void setAutomix(bool on);
    void setMixNow(bool on) { m_mixNow = on; }
    bool isMixNow() const { return m_mixNow; }
    bool isAutomixFading() const { return m_automixFading; }
    BassStream* automixDeck() const { return m_automixDeck; }
    bool isAnyDeckPlaying() const;
    bool isRecordingDisabled() const { return m_recordingDisabled; }
    // Deck 2 for deck 1 outside the Prepare layout; deck 1 otherwise.
    BassStream* otherDeck(const BassStream* deck) const;
    void InitAutomix(BassStream* deck);
    void startAutomixTimer(double beatSeconds);
    void onAutomixCrossfadeTimer();
    // A deck reached its automix trigger point.
    void automixStep();
    // Loads a queued track; a failing one leaves the queue and the next is tried, at most
    // as many times as the queue held tracks.
    // `loaded` runs once a track of the queue is on the deck.
    void SetAutomixNextValidTrack(const dj::AUDIOTrackInfo& track, BassStream* deck, bool play, int triesLeft = -1,
        std::function<void()> loaded = {});
    // The glide's clock in ms; tests replace it.
    void setAutomixClock(std::function<qint64()> clock) { m_automixClock = std::move(clock); }

private:
    bool dispatchAutomixAction(dj::UIActionEnum action, int channel, dj::control_value& value);
    void refreshRecordingDisabled();
    bool automixTargetIsB() const;
    double beatSecondsOf(BassStream* deck) const;
    void reportAutomix();
    void mixInto(BassStream* target, const QString& path);
    void loadNextAutomixTrack(BassStream* deck);
    // Starts the queue of the list on `channel`: its first track plays on deck 1 and the next
    // waits on deck 2, or, while a deck plays, the first waits on the other deck.
    void startAutomix(int channel, bool smart, const QString& startTrack);
    void sayAutomixSkipped(const QString& path, int deck);
    qint64 automixNow() const;
    ITrackLibrary* automixQueue() const;

    QTimer* m_crossfadeTimer = nullptr; // one timer, stopped and started, never deleted in its slot
    BassStream* m_automixDeck = nullptr;
    bool m_mixNow = false;
    int m_mixTargetIndex = -1;
    bool m_automixFading = false;
    qint64 m_fadeStartTime = 0;
    double m_fadeDuration = 0.0;
    double m_fadeStartFraction = 0.0;
    bool m_smartAutomix = false;
    bool m_recordingDisabled = false;
    std::function<qint64()> m_automixClock;

    // ---- Scratch assist (BassControlScratchAssist.cpp)
public:
    struct ScratchAssistRecord
    {
        qint64 lastEventMs = 0;
        int counter = 0;
        int speed = 0;
        double value = 0.0;
        bool started = false;
        bool stopped = false;
        qint64 startMs = 0;
        qint64 wheelStartMs = 0;
    };
    // The assist is switched on and serves the deck (1-4).
    bool isScratchAssistDeck(int deckNumber) const;
    QList<int> noRampDecks() const { return m_noRampDecks; } // engine thread
    void setScratchAssistDecks(const QList<int>& decks);
    // From the known MIDI controllers' decks, when the assist is on.
    void updateScratchAssistDecks();
    // Decks a motor-jog controller drives stop and start without ramps.
    void updateNoRampDecks();
    ScratchAssistRecord scratchAssistRecord(int deckNumber) const;
    // A deck started (or stopped) by a load or a clone.
    void markScratchAssist(int deckNumber, bool started);
    void resetWheel(BassStream* deck, int number, bool held);

private:
    // Sync asked for a deck the assist serves: true when the assist takes the request.
    bool scratchAssistTakesSync(int deckIndex, bool enable, bool fromDeck);
    void holdScratchAssistForClone(BassStream* target);
    QList<int> m_scratchAssistDecks;
    std::array<ScratchAssistRecord, 4> m_scratchAssist {};

    // ---- Load completion and cloning (BassControlClone.cpp)
public:
    // The target takes over the source's key, gain, pitch, loop and stems; the monitor tick
    // then moves it to the source's position and starts it when the source plays.
    void cloneDeck(BassStream* source, BassStream* target);
    bool isClonePending() const { return m_clone.pending; }
    // The stems of deck index 0-3 for the waveform reader; null without a separation.
    QSharedPointer<StemsManager> getStemsManager(int deckIndex) const;
    // The active stems (dj::StemOutputType values) of deck index 0-3; empty without a deck.
    // Any thread.
    QList<int> getActiveStems(int deckIndex) const;

private:
    void completeLoad(int deckNumber, bool play, const dj::control_value& value, QPair<double, double> loop,
        const QList<int>& stems);
    // Monitor tick: the clone's position and start.
    void consumeCloneRequest();

    struct CloneRequest
    {
        BassStream* source = nullptr;
        BassStream* target = nullptr;
        bool sourcePlaying = false;
        bool pending = false;
    } m_clone;
    struct SavedLoad
    {
        int deck = 0;
        bool playing = false;
        double position = 0.0;
        double loopStart = -1.0;
        double loopEnd = -1.0;
        QString path;
        QList<int> stems {0, 1, 2, 3};
    } m_savedLoad;

    // ---- Panels, layout, relays and conditions (BassControlPanels.cpp)
public:
    bool panelShown(int panel) const { return panel >= 0 && panel < 3 && m_panels[size_t(panel)]; }
    // The library changed a track: every deck holding it takes the new information.
    void refreshDecksFromDatabase(const QString& path);

private:
    bool dispatchPanelAction(dj::UIActionEnum action, int channel, dj::control_value& value);
    std::array<bool, 3> m_panels {true, true, true}; // effects, mixer, recording: shown at start

    // ---- The mix recorder (BassControlRecording.cpp)
public:
    // The recorder front; engine thread.
    BassRecordStream* recorder() const { return m_recorder; }

private:
    void createRecorder();
    void destroyRecorder();
    bool dispatchRecordingAction(dj::UIActionEnum action, int channel, dj::control_value& value);
    // A recorder property: false when it goes on to the views unchanged.
    bool handleRecorderProperty(dj::AUDIOEnum property, int channel, const QVariant& value);
    void receivedRecorderError(dj::DJErrorEnum kind, int channel, QVariant value);
    // The master mixer the recorder captures (or none, said once per opening).
    void attachRecorderToMaster();
    void stopRecordingForClose();
    void updateRecordingEventsForAllDecks();
    // One input stream per input element, into the master outputs or a deck's input mixer.
    void openInputStreams(int sampleRate);
    void closeInputStreams();
    // At a routing change: an input that stays on the page plays on (a Master input's splits
    // were handed over with the decks'); the others close, and the rows new to it open.
    void reopenChangedInputStreams(int sampleRate);
    // A deck's inputs play while it is in external-source mode and pause otherwise.
    void enableInputForDeck(int deck);
    BassRecordStream* m_recorder = nullptr;
    QList<BassMicStream*> m_micStreams;

public:
    const QList<BassMicStream*>& inputStreams() const { return m_micStreams; }

private:
};

} // namespace dj::audio
