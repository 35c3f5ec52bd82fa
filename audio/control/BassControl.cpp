/*
 * Runs the audio engine as one object living on its own thread, holding four deck players, the
 * output mixers, the tempo clock and the timers. Actions enter through received_ui_action, which
 * picks a dispatcher for the engine, a deck or a feature; the dispatcher changes the decks or the
 * mixer state. Answers go through sendProperty into a cache that onMonitorTimer empties once per
 * tick. The audio thread enters through DeckPositionInfoDSP and reads atomics, while other threads
 * read a locked snapshot of the decks. A caller sets the elements, then runs init step 0 for the
 * outputs and step 1 for the samplers and crossfader sides.
 */
#include "audio/control/BassControl.h"

#include "audio/deck/BeatGrid.h"

#include "audio/deck/BassStream.h"
#include "audio/effects/dsp/EngineHelpers.h"
#include "audio/effects/zpeffects/EffectConfig.h"
#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioMixer.h"
#include "audio/engine/Deck.h"
#include "audio/engine/TempoClock.h"
#include "audio/engine/TrackLoadManager.h"
#include "audio/record/BassMicStream.h"
#include "core/AudioRecords.h"
#include "core/Constants.h"
#include "core/ControllerActionFlow.h"
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "core/sched.h"
#include "platform/bass/bass.h"
#include "platform/bass/bass_ext.h"
#include "platform/system/BatteryLevel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

// Warnings and worse are printed by default; debug and info messages of this category have to be
// enabled by a logging rule.
Q_LOGGING_CATEGORY(lcEngine, "quvara.engine", QtWarningMsg)

namespace dj::audio {

using enum UIActionEnum;

namespace {

// Band 0 low, 1 mid, 2 high of the equaliser actions; -1 for other actions.
int eqBand(UIActionEnum action)
{
    switch (action) {
    case bass:
    case kill_bass:
        return 0;
    case medium:
    case kill_medium:
        return 1;
    case high:
    case kill_high:
        return 2;
    default:
        return -1;
    }
}

// Guards the two variables below. The mutex is not recursive and getInstance constructs the engine
// while holding it, so nothing that runs during construction, on this thread or on the engine
// thread the constructor waits for, may call getInstance or instanceIfCreated.
std::mutex g_instanceLock;
BassControl* g_instance = nullptr;
// Goes from false to true in release() and is not set back, so a late getInstance during shutdown
// gets null instead of starting a second engine.
bool g_released = false;

// Headroom below this many decibels is treated as silence: headroomFactor returns exactly 0
// instead of a tiny power of ten.
constexpr double kHeadroomFloorDb = -318.0;
// BASS keeps its global volumes as integers from 0 to 10000, so a volume of 0.25 is written as
// 2500 and read back by dividing.
constexpr float kGlobalVolumeScale = 10000.0f;

// Decks are numbered from 1 at the interface and from 0 in the arrays. This check comes before the
// `deck - 1` index, because a channel may also be 0 or -1 for messages that belong to no deck.
bool validDeck(int deck)
{
    return deck >= 1 && deck <= BassControl::kDecks;
}

// The actions after which the views learn again which decks are heard in the mix.
bool changesWhatIsHeard(UIActionEnum action)
{
    switch (action) {
    case play:
    case pause:
    case stop:
    case play_pause:
    case cue_stop:
    case cue_play:
    case level:
    case gain:
    case crossfader:
    case crossfader_toggle_source_left:
    case crossfader_toggle_source_right:
    case crossfader_set_value_source_left:
    case crossfader_set_value_source_right:
    case set_crossfader_mode:
    case set_crossfader_slope:
    case set_crossfader_enabled:
        return true;
    default:
        return false;
    }
}

// The actions whose channel names an engine-wide control rather than a deck.
bool isEngineAction(UIActionEnum action)
{
    switch (action) {
    case crossfader:
    case bassfader:
    case mediumfader:
    case highfader:
    case master_volume:
    case headphone_volume:
    case headphone_mix:
    case headphone_cue:
    case mic_volume:
    case refresh_ui:
    case toggle_ableton_link:
    case set_crossfader_mode:
    case set_crossfader_slope:
    case set_crossfader_enabled:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Life cycle

BassControl* BassControl::getInstance(const DecksConfig& config)
{
    // Two threads asking at once get the same engine, because the test and the construction share
    // one lock. The config counts for the call that creates the engine; later calls get the
    // existing object whatever they pass.
    std::lock_guard lock(g_instanceLock);
    if (g_released) {
        qCWarning(lcEngine) << "the audio engine was released; it is not created again";
        return nullptr;
    }
    if (!g_instance)
        g_instance = new BassControl(config);
    return g_instance;
}

BassControl* BassControl::instanceIfCreated()
{
    std::lock_guard lock(g_instanceLock);
    return g_instance;
}

// The pointer is taken out under the lock and deleted outside it. The destructor waits for the
// engine thread, so if that thread asked for instanceIfCreated while the lock was still held, both
// would wait for each other; this way it simply gets null.
void BassControl::release()
{
    BassControl* engine = nullptr;
    {
        std::lock_guard lock(g_instanceLock);
        engine = g_instance;
        g_instance = nullptr;
        g_released = true;
    }
    delete engine;
}

BassControl::BassControl(const DecksConfig& config)
{
    // Queued signals copy their arguments through the meta-type system, so the record types are
    // registered before any connection can carry them.
    registerCoreMetaTypes();
    qRegisterMetaType<std::vector<dj::audio::AudioElement>>("std::vector<dj::audio::AudioElement>");
    setLayoutMode(config.mode);

    m_mixer = global_settings.mixer.get();
    m_snapSize = global_settings.general.get().snapSize;
    loadDeckSettings();
    if (m_mixer.crossfader_slope != CrossfaderCurves::kDefaultSlope)
        m_curves.reshape(m_mixer.crossfader_curve, m_mixer.crossfader_slope);
    // The strips start fully open, at 100 in a range of 0 to 100. The level is kept twice: this
    // property is what actions compute from, and the atomic copy below is what getDeckLevel reads
    // on other threads.
    for (auto& level : m_levelProps)
        level = AudioProperty(0.0, 100.0, 100.0);
    for (auto& level : m_deckLevels)
        level.store(100.0f);

    // The effect list stays on this thread; the decks follow its edits through queued
    // signals.
    m_effectConfig = new EffectConfig();
    m_clock = new dj::TempoClock();
    m_trackLoader = new TrackLoadManager(this);
    // Both timers are children of this object, so the moveToThread below takes them along. They
    // are only configured here, since a QTimer has to be started and stopped on the thread it
    // lives on.
    m_monitorTimer = new QTimer(this);
    // The default coarse timer may be off by about 5 % of its interval; the positions and levels
    // sent on this tick want steadier spacing.
    m_monitorTimer->setTimerType(Qt::PreciseTimer);
    m_monitorTimer->setInterval(kMonitorIntervalMs);
    connect(m_monitorTimer, &QTimer::timeout, this, &BassControl::onMonitorTimer);
    m_crossfadeTimer = new QTimer(this);
    m_crossfadeTimer->setInterval(33);
    connect(m_crossfadeTimer, &QTimer::timeout, this, &BassControl::onAutomixCrossfadeTimer);

    // Sender and receiver are the same object, so this call is direct when the signal is emitted
    // on the engine thread and queued when it comes from elsewhere. Either way the cache is filled
    // on the engine thread, which is the one that drains it.
    connect(this, &BassControl::send_audio_property_changed, this, &BassControl::receiveAndCacheAudioMessages);
    // Has to be queued: makeOutputMixer emits this while it holds m_mixerLock and while its caller
    // is still walking the elements. A direct call would start another rebuild inside the running
    // one and block on that lock.
    connect(this, &BassControl::sendApplyOutputsSettings, this, &BassControl::receiveApplyOutputsSettings,
        Qt::QueuedConnection);
    connect(&global_settings, &app_settings::settings_changed, this, &BassControl::receive_settings_changed);

    m_clock->setBPM(m_clock->getBPM(false));
    // Link calls this on its own thread: only post to the engine thread.
    m_clock->setNumPeersCallback([this](unsigned peers) {
        QMetaObject::invokeMethod(
            this, [this, peers] { updateAbletonLinkPeerState(int(peers)); }, Qt::QueuedConnection);
    });

    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName("engine");
    // The clock has no parent, so it is moved by itself. An object can be pushed to another thread
    // only from the one it currently lives on, which is still the constructing thread here, and
    // the thread is started after both moves.
    m_clock->moveToThread(m_thread.get());
    moveToThread(m_thread.get());
    quvara::sched::startThread(m_thread.get());
    // The players are made on the engine thread so that every timer they hold, children
    // or not, belongs to it.
    invokeAndWait([this] {
        createDecks();
        createRecorder();
    });
    connect(m_clock, &dj::TempoClock::masterDeckChanged, this, &BassControl::receiveMasterDeckChanged);
    // Queued, so the slot runs from the event loop after the emitting call has returned, even when
    // the clock changes its tempo on the engine thread itself.
    connect(m_clock, &dj::TempoClock::masterBPMChanged, this, &BassControl::receiveMasterBPMChanged,
        Qt::QueuedConnection);
    // Posted rather than waited for: the monitor begins to tick once the engine thread's event
    // loop reaches this call, after the connections above are made.
    QMetaObject::invokeMethod(this, &BassControl::startOnEngineThread, Qt::QueuedConnection);
    m_initialized.store(true);
}

BassControl::~BassControl()
{
    // Nothing acknowledges controller actions any more.
    dj::controllerActionFlow().close();
    // The shutdown work has to run while the engine thread still has an event loop to deliver it,
    // so quit() comes after it. wait() then guarantees that nothing uses the members when the
    // deletes below run.
    if (m_thread && m_thread->isRunning()) {
        invokeAndWait([this] { shutDownOnEngineThread(); });
        m_thread->quit();
        m_thread->wait();
    }
    storeDeckSettings();
    // The clock's destructor stops Link's threads and stores the master tempo.
    delete m_clock;
    m_clock = nullptr;
    // After the decks, which follow it: writes fx.xml back when that is allowed.
    delete m_effectConfig;
    m_effectConfig = nullptr;
}

// Runs on the engine thread, called through invokeAndWait from the constructor. Settings and
// effects are applied after the loop, when all four players exist.
void BassControl::createDecks()
{
    for (int d = 1; d <= kDecks; ++d) {
        auto* stream = new BassStream(d, m_clock, m_noRampDecks, this);
        stream->setOutputMixers(&m_outputMixers);
        stream->setTrackLoadManager(m_trackLoader);
        connect(stream, &BassStream::stream_property_changed, this, &BassControl::recieved_audio_property_changed);
        connect(stream, &BassStream::stream_error, this, &BassControl::recieved_error);
        connect(stream, &BassStream::received_download_progress, this, &BassControl::received_download_progress);
        connect(stream, &BassStream::syncRequested, this,
            [this](BassStream* deck, bool on) { SyncDeck(deck, on, true); });
        // m_streams owns the players, while m_decks says what each deck number currently stands
        // for. They start out equal, and installDeck can later put another Deck in the second
        // array.
        m_streams[size_t(d - 1)] = stream;
        m_decks[size_t(d - 1)] = stream;
    }
    applyDeckSettingsToNewDecks();
    setUpDeckEffects();
}

void BassControl::startOnEngineThread()
{
    m_monitorTimer->start();
}

// Takes the engine down in dependency order: timers, recorder, clock, position DSP, decks, and the
// output mixers last, since the decks' splits play into them. It ends by giving this object to
// another thread, so no engine work can follow it.
void BassControl::shutDownOnEngineThread()
{
    m_monitorTimer->stop();
    m_crossfadeTimer->stop();
    destroyRecorder();
    // Nothing the decks say while they close is acted on: no master election, no relays.
    disconnect(m_clock, nullptr, this, nullptr);
    // The clock must not keep a deck as its beat source once the decks are deleted below.
    m_clock->setBeatSource(nullptr);
    // The position DSP reads the decks: it goes first (removal waits for a running call).
    detachPositionDsp();
    for (BassStream* stream : m_streams)
        disconnect(stream, nullptr, this, nullptr);
    // The loop variable is a reference to the array's slot, so the null written after the delete
    // lands in m_streams. alignSyncedDecks and stream() test for that null.
    for (BassStream*& stream : m_streams) {
        stream->pause();
        stream->closeDeckMixer();
        // Deleted here, on their own thread, with their timers.
        delete stream;
        stream = nullptr;
    }
    // These are the same pointers as the players just deleted, unless another Deck was installed.
    // They are dropped without a delete, as this array does not own what it holds.
    m_decks = {};
    CloseMixers();
    m_initialized.store(false);
    // Hand the objects back to the thread that destroys them.
    QThread* home = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    if (home) {
        // An object can be pushed away only from the thread it lives on, so this has to happen
        // here and not in the destructor, which may run elsewhere. Without an application object
        // there is no home thread and both stay where they are.
        m_clock->moveToThread(home);
        moveToThread(home);
    }
}

// Runs the work on the engine thread and returns when it is done, so a lambda may capture the
// caller's locals by reference. On the engine thread itself the work is called directly, because a
// blocking queued call to one's own thread would deadlock. From other threads the engine's event
// loop must be running, and the caller must not hold a lock that the work needs.
void BassControl::invokeAndWait(const std::function<void()>& work)
{
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

void BassControl::initAndWait(int step)
{
    invokeAndWait([this, step] { receivePerformRealInit(step); });
}

// Step 0 opens the outputs and step 1 sets up the samplers and the crossfader sides; any other
// number does nothing.
void BassControl::receivePerformRealInit(int step)
{
    if (step == 0) {
        openOutputs();
        m_initialized.store(true);
    }
    if (step == 1) {
        initSamplers();
        // The program starts with the usual crossfader sides: decks 1 and 3 on A (left), 2
        // and 4 on B (right), so the crossfader mixes two decks from the first use.
        for (int d = 1; d <= kDecks; ++d)
            if (Deck* target = deck(d)) {
                target->setCFPos(d % 2 == 1 ? CF_POS_LEFT : CF_POS_RIGHT, true);
                target->setCFPos(d % 2 == 1 ? CF_POS_RIGHT : CF_POS_LEFT, false);
            }
        // Changing a deck's sides does not by itself move its gain here, so the crossfader is
        // applied again at its present position to give each deck the share of its new side.
        setCrossfader(float(m_crossfader.value));
    }
}

// ---------------------------------------------------------------------------------------
// Outputs

void BassControl::setElements(std::vector<AudioElement> elements)
{
    // Only stores the list. Nothing opens or closes until openOutputs runs, by init step 0 or by
    // applying the output settings.
    m_elements = std::move(elements);
}

QList<AudioMixer*> BassControl::outputMixers() const
{
    // The lock covers the list, not the mixers it points to. The engine thread deletes those in
    // CloseMixers and rewireOutputs, so pointers from this copy are good only until the next
    // rebuild.
    QMutexLocker lock(&m_mixerLock);
    return m_outputMixers;
}

QStringList BassControl::failedDevices() const
{
    QMutexLocker lock(&m_mixerLock);
    return m_failedDevices;
}

// Brings the outputs in line with m_elements in one of two ways. With the same rate and latency on
// cards that are still open, rewireOutputs hands the decks over without touching their chains.
// Otherwise everything is closed and opened again, including the deck mixers.
void BassControl::openOutputs()
{
    // The cards in use are held open across the rebuild, so their clocks run on and a card
    // that keeps an output plays on instead of stopping for a close and an open. A new rate
    // or buffer size opens them afresh.
    const cfg_sound_params sound = global_settings.sound.get();
    const int rate = sound.sampleRate;
    if (outputsCanBeRewired(rate, sound.latency)) {
        rewireOutputs(rate);
        return;
    }
    QList<QSharedPointer<AudioDevice>> held;
    for (AudioMixer* mixer : outputMixers()) {
        const QSharedPointer<AudioDevice>& d = mixer->element().device;
        // Each card is held once, however many mixers play on it, and only if it is open at the
        // wanted rate and buffer size. A successful init here is paired with the close() at the
        // end of the method.
        if (d && !held.contains(d) && d->holders() > 0 && d->sampleRate() == rate && sound.latency == m_openedLatency
            && d->init(rate, d->name(), d->driver(), d->type(), false, true))
            held.append(d);
    }
    // Updated after the loop above, which compares the wanted latency with the one the cards were
    // opened with.
    m_openedLatency = sound.latency;
    // A new rate or buffer size re-opens the cards and rebuilds every deck's chain for it.
    // The decks' splits point into the output mixers: take them down first.
    for (BassStream* stream : m_streams)
        stream->closeDeckMixer();
    CloseMixers();
    m_inputDevices.clear();
    for (const AudioElement& element : m_elements)
        if (element.device && element.device->isInput() && !m_inputDevices.contains(element.device))
            m_inputDevices.append(element.device);
    OpenMixers(rate, 0);
    setMasterVolume(float(m_masterVolume.value), headroomFactor());
    for (BassStream* stream : m_streams) {
        // A deck that fails to start is logged and the loop goes on, so one bad deck does not keep
        // the others from getting their chains.
        if (!stream->init(rate))
            PrintBassError("openOutputs", "BassControl", __LINE__);
        stream->setCurrentDeviceEnabled(true);
    }
    openInputStreams(rate);
    // The headphone stages were rebuilt with the deck mixers: give them the levels again.
    UpdateMonitorVolumes();
    // The stored position is used and not m_crossfader.value, because in prepare mode the applied
    // value can be 0 while the stored one still holds the user's position.
    setCrossfader(m_storedCrossfader);
    InitHardwareVolumeSettings();
    for (const QSharedPointer<AudioDevice>& d : std::as_const(held))
        d->close();
}

// Stops whatever reads from or plays into the output mixers before closing them: the recording,
// the inputs and the position DSP. The decks' splits are not handled here, so callers close the
// deck mixers first.
void BassControl::CloseMixers()
{
    stopRecordingForClose();
    closeInputStreams();
    detachPositionDsp();
    QList<AudioMixer*> mixers;
    {
        QMutexLocker lock(&m_mixerLock);
        // The list is emptied under the lock and the mixers are closed outside it. Another thread
        // calling outputMixers() meanwhile sees an empty list, not mixers that are half closed,
        // and does not wait for the cards.
        mixers.swap(m_outputMixers);
    }
    for (AudioMixer* mixer : mixers) {
        mixer->close();
        delete mixer;
    }
}

void BassControl::OpenMixers(int sampleRate, int)
{
    for (const AudioElement& element : m_elements) {
        // Null means the row gets no output: it has no device, names an input, or its device has
        // failed. The other rows still open.
        AudioMixer* mixer = getOutputMixerForAudioElement(sampleRate, element);
        if (!mixer)
            continue;
        connect(mixer, &AudioMixer::mixer_property_changed, this, &BassControl::recieved_error);
        bool first = false;
        {
            // Locked just for the append. getOutputMixerForAudioElement takes the same
            // non-recursive mutex itself, so holding it around the whole loop body would block on
            // the first row.
            QMutexLocker lock(&m_mixerLock);
            first = m_outputMixers.isEmpty();
            m_outputMixers.append(mixer);
        }
        // The first mixer that opens is the time base: the clock takes its sample rate, and its
        // rendered blocks move the clock on through the position DSP. The order of the elements
        // therefore decides which card the tempo runs on.
        if (first) {
            m_clock->setSampleRate(mixer->sampleRate());
            attachPositionDsp(*mixer);
        }
    }
    attachRecorderToMaster();
}

void BassControl::attachPositionDsp(const AudioMixer& first)
{
    // The callback divides the block length by this number, so it is kept at 1 or more and is
    // written before the mixer is made active.
    m_positionDspChannels.store(std::max(1, first.channels()));
    m_positionDspMixer = first.handle();
    // Stored before the DSP is set, since the callback ignores blocks from any channel other than
    // the active one.
    m_positionDspActive.store(first.handle());
    m_positionDsp.store(
        BASS_ChannelSetDSP(first.handle(), &BassControl::DeckPositionInfoDSP, this, kPositionDspPriority));
    if (m_positionDsp.load() == 0)
        PrintBassError("attachPositionDsp", "BassControl", __LINE__);
}

void BassControl::detachPositionDsp()
{
    // Clearing the active handle first makes a block that arrives during the removal return at
    // once. The exchange leaves 0 behind, so a second call removes nothing; shutdown relies on
    // this, as it detaches here and again through CloseMixers.
    m_positionDspActive.store(0);
    if (const uint32_t dsp = m_positionDsp.exchange(0))
        BASS_ChannelRemoveDSP(m_positionDspMixer, dsp);
    m_positionDspMixer = 0;
}

// The quick hand-over is possible only when nothing about the cards changes: something is open,
// the latency is the same, and each mixer's device is still held at the wanted rate. Each player
// also needs an existing deck mixer to make new splits from. On the first start the list is empty,
// so the full rebuild runs.
bool BassControl::outputsCanBeRewired(int sampleRate, int latency) const
{
    const QList<AudioMixer*> open = outputMixers();
    if (open.isEmpty() || latency != m_openedLatency)
        return false;
    for (const AudioMixer* mixer : open) {
        const QSharedPointer<AudioDevice>& d = mixer->element().device;
        if (mixer->sampleRate() != sampleRate || !d || d->holders() == 0 || d->sampleRate() != sampleRate)
            return false;
    }
    return std::all_of(m_streams.begin(), m_streams.end(), [](const BassStream* s) { return s && s->deckMixer(); });
}

void BassControl::rewireOutputs(int sampleRate)
{
    // The new outputs open beside the old ones (the cards they share stay open and their
    // clocks run on), every deck's splits into them are made paused, and one short step
    // with all those mixers locked hands over: the old and the new graph never both play
    // and nothing in between is silent. The decks' chains are not touched.
    const QList<AudioMixer*> old = outputMixers();
    QList<AudioMixer*> fresh;
    QList<AudioMixer*> kept;
    for (const AudioElement& element : m_elements) {
        // A row that stays as it was keeps its mixer, so its limiter's look-ahead and a
        // recording's tap go on; rows on channels a new mixer already has share its stream.
        const auto onSameChannels = [&](const AudioMixer* m) {
            const AudioElement& e = m->element();
            return e.mono == element.mono && e.monoType == element.monoType && e.channel == element.channel
                && sameDevice(e.device, element.device);
        };
        AudioMixer* mixer = nullptr;
        // Reuse is tried only for the first row on a set of channels. If Master and Headphones
        // both name the same channels of one card, the first may keep its old mixer, while the
        // second gets a new one that shares the first one's stream.
        if (std::none_of(fresh.begin(), fresh.end(), onSameChannels)) {
            // A mixer is kept only if it owns its stream, since one that plays through another's
            // stream depends on a mixer that may be closed below. The check against `kept` stops
            // two equal rows from claiming the same old mixer.
            const auto same = std::find_if(old.begin(), old.end(),
                [&](AudioMixer* m) { return m->ownsStream() && m->element() == element && !kept.contains(m); });
            if (same != old.end())
                kept.append(mixer = *same);
        }
        if (!mixer) {
            // The list built so far is passed in place of m_outputMixers, which still holds the
            // old outputs. Stream sharing and the choice of the first master are thus decided
            // among the new outputs.
            mixer = makeOutputMixer(sampleRate, element, fresh);
            if (!mixer)
                continue;
            connect(mixer, &AudioMixer::mixer_property_changed, this, &BassControl::recieved_error);
        }
        fresh.append(mixer);
    }
    const auto firstMaster = [](const QList<AudioMixer*>& mixers) -> AudioMixer* {
        for (AudioMixer* m : mixers)
            if (m->element().type == AUDIO_ELEMENT_MASTER)
                return m;
        return nullptr;
    };
    // A recording goes on while the master it taps stays; otherwise it ends here.
    if (!firstMaster(old) || firstMaster(old) != firstMaster(fresh))
        stopRecordingForClose();
    // First of three phases for each deck: prepare makes the new splits here, commit swaps them in
    // under the mixer locks, and finish clears up after the locks are gone.
    for (BassStream* s : m_streams)
        s->prepareOutputRewire(fresh);
    // A Master input that stays on the page is handed over with the decks.
    QList<std::pair<BassMicStream*, QList<AudioSplitter>>> inputs;
    for (BassMicStream* input : std::as_const(m_micStreams))
        if (input->element().type == AUDIO_ELEMENT_MASTER && input->source()
            && std::find(m_elements.begin(), m_elements.end(), input->element()) != m_elements.end())
            inputs.append({input, SplitterManager::createSplits(input->source(), 0, fresh, AUDIO_ELEMENT_MASTER)});
    // Everything that can wait is done outside the locks: they hold the cards' clocks.
    const AudioMixer* first = fresh.isEmpty() ? nullptr : fresh.first();
    const uint32_t nextPositionMixer = first ? first->handle() : 0;
    // False when the first output keeps its mixer. The DSP then stays attached and the clock's
    // count is not disturbed.
    const bool positionMoves = nextPositionMixer != m_positionDspMixer;
    uint32_t nextPositionDsp = 0;
    if (positionMoves && first) {
        // The new DSP is attached early but does nothing yet, because the callback returns until
        // m_positionDspActive names its mixer. For a while two DSPs exist, but only one of them
        // moves the clock.
        nextPositionDsp
            = BASS_ChannelSetDSP(first->handle(), &BassControl::DeckPositionInfoDSP, this, kPositionDspPriority);
        if (nextPositionDsp == 0)
            PrintBassError("rewireOutputs", "BassControl", __LINE__);
    }
    QList<unsigned int> handles;
    for (const AudioMixer* mixer : old + fresh)
        handles.append(mixer->handle());
    // From here to unlockMixers no output renders, so only pointer swaps and atomic stores belong
    // in between. Opening, closing or freeing anything here would hold up the sound on all the
    // cards.
    const QList<unsigned int> locked = SplitterManager::lockMixers(handles);
    for (BassStream* s : m_streams)
        s->commitOutputRewire();
    // The swap returns the splits that were in use, so after this line each pair holds the old
    // ones, which are freed once the locks are released.
    for (auto& [input, splits] : inputs)
        splits = input->swapSplitters(std::move(splits));
    if (positionMoves) {
        // Written before the active handle, so a block from the new mixer finds its own channel
        // count. With no output left, the handle is 0 and 2 merely keeps the divisor valid.
        m_positionDspChannels.store(first ? std::max(1, first->channels()) : 2);
        m_positionDspActive.store(nextPositionMixer);
    }
    SplitterManager::unlockMixers(locked);
    if (positionMoves) {
        // The old DSP is removed from the old mixer, so m_positionDspMixer must still name that
        // one here; it is overwritten just after. The old mixer itself is still open, as it is
        // closed further down.
        if (const uint32_t dsp = m_positionDsp.exchange(nextPositionDsp))
            BASS_ChannelRemoveDSP(m_positionDspMixer, dsp);
        m_positionDspMixer = nextPositionMixer;
    }
    {
        QMutexLocker lock(&m_mixerLock);
        // Published only after the switch. Until now outputMixers() on another thread returned the
        // old list, whose mixers were still alive.
        m_outputMixers = fresh;
    }
    for (BassStream* s : m_streams)
        s->finishOutputRewire();
    for (const auto& [input, splits] : std::as_const(inputs)) {
        SplitterManager::freeSplits(splits);
        input->setOutputMixers(fresh);
    }
    m_inputDevices.clear();
    for (const AudioElement& element : m_elements)
        if (element.device && element.device->isInput() && !m_inputDevices.contains(element.device))
            m_inputDevices.append(element.device);
    // The inputs that left the page go before the old mixers, those new to it open.
    reopenChangedInputStreams(sampleRate);
    // The old mixers go last, when the decks, the inputs and the position DSP have all let go of
    // them. Those that were kept are also in the new list and must survive.
    for (AudioMixer* mixer : old) {
        if (kept.contains(mixer))
            continue;
        mixer->close();
        delete mixer;
    }
    attachRecorderToMaster();
    // New mixers know nothing of the present levels, so the master volume, the headphone levels
    // and the crossfader are applied and reported again.
    setMasterVolume(float(m_masterVolume.value), headroomFactor());
    UpdateMonitorVolumes();
    setCrossfader(m_storedCrossfader);
    InitHardwareVolumeSettings();
}

AudioMixer* BassControl::getOutputMixerForAudioElement(int sampleRate, const AudioElement& element)
{
    // For the full rebuild, where the mixers opened so far in this pass are already in
    // m_outputMixers. The copy is taken before makeOutputMixer locks the same mutex.
    return makeOutputMixer(sampleRate, element, outputMixers());
}

AudioMixer* BassControl::makeOutputMixer(int sampleRate, const AudioElement& element, const QList<AudioMixer*>& open)
{
    // Held for the whole method, including the device's init, because the failed list is read at
    // the top and extended at the bottom.
    QMutexLocker lock(&m_mixerLock);
    if (!element.device || element.device->isInput() || m_failedDevices.contains(element.device->displayName()))
        return nullptr;
    // A stream handle to share, or 0 to create one. The first open mixer with the same device,
    // channel and mono setting supplies it, so two rows on one pair of channels mix into a single
    // stream.
    unsigned int shared = 0;
    bool masterOpen = false;
    for (AudioMixer* other : open) {
        const AudioElement& e = other->element();
        if (e.mono == element.mono && e.monoType == element.monoType && e.channel == element.channel
            && sameDevice(e.device, element.device) && shared == 0)
            shared = other->handle();
        masterOpen = masterOpen || e.type == AUDIO_ELEMENT_MASTER;
    }
    auto* mixer = new AudioMixer(element);
    // True for a single mixer per set of outputs: with the rows Master on card A, Headphones on A
    // and Master on B, only the first gets it, since masterOpen is already true when B's turn
    // comes.
    const bool firstMaster = element.type == AUDIO_ELEMENT_MASTER && !masterOpen;
    // The mixer gets the address of m_effectiveMasterGain, so setMasterVolume changes the level by
    // writing that field alone. The field must therefore outlive the mixers.
    if (!mixer->init(sampleRate, shared, &m_effectiveMasterGain, firstMaster, false)) {
        delete mixer;
        // The failed device is remembered before the queued retry is requested. The retry then
        // skips it and opens the rest; without this entry it would fail again and ask for yet
        // another retry.
        m_failedDevices.append(element.device->displayName());
        emit sendApplyOutputsSettings();
        return nullptr;
    }
    return mixer;
}

void BassControl::applyOutputsSettings(std::vector<AudioElement> elements)
{
    if (&elements != &m_elements) {
        m_elements = std::move(elements);
        // A new configuration gives every device another chance.
        QMutexLocker lock(&m_mixerLock);
        m_failedDevices.clear();
    }
    // False while the outputs are taken apart and set again when they are back. The rebuild runs
    // directly in this call, so it belongs on the engine thread like the rest of the output work.
    m_initialized.store(false);
    receiveApplyOutputsSettings();
}

void BassControl::receiveApplyOutputsSettings()
{
    // Also the target of the queued retry after a device failed. m_failedDevices is left alone on
    // this path, which is what makes the second attempt differ from the first.
    openOutputs();
    m_initialized.store(true);
    emit outputsSettingsApplied();
}

// ---------------------------------------------------------------------------------------
// Position DSP and monitor

// audio thread
void BassControl::DeckPositionInfoDSP(uint32_t, uint32_t channel, void*, uint32_t length, void* user)
{
    auto* self = static_cast<BassControl*>(user);
    // During a hand-over two mixers carry this callback. Only the active one may go on, or the
    // clock would advance twice for the same stretch of time.
    if (channel != self->m_positionDspActive.load(std::memory_order_relaxed))
        return;
    // The clock runs while at least one deck's bit is set, so it stands still when nothing plays.
    self->m_clock->setRunning(self->m_playingDecks.load(std::memory_order_relaxed) != 0);
    const int channels = self->m_positionDspChannels.load(std::memory_order_relaxed);
    // The length is in bytes and a sample is a 4-byte float, so 4096 bytes in stereo are 4096 / (4
    // * 2) = 512 frames.
    const int frames = int(length / (4u * uint32_t(channels)));
    // The decks are compared with the clock before it is moved past this block, so the error is
    // measured at the same point in each call.
    self->alignSyncedDecks(frames);
    self->m_clock->incrementSamplePosition(frames);
}

// audio thread
void BassControl::alignSyncedDecks(int frames)
{
    // Phase following. A synced deck off the master's beat by a sync request or by 50 ms or
    // more jumps by the difference once (the scratcher crossfades the jump). Smaller errors
    // are trimmed away: once per master beat the deck's speed is corrected by the error over
    // one beat, at most 0.2 %, for the next beat. Atomics and lock-free readers only.
    constexpr double kFarOffSeconds = 0.05;
    constexpr double kNearSeconds = 0.0001;
    constexpr double kMaxTrim = 0.002;
    const bool link = m_clock->getAbletonLinkState();
    const int master = m_masterDeckIndex.load(std::memory_order_relaxed);
    const double masterBpm = m_clock->getBPM(false);
    const int beatFrames = m_clock->samplesPerBeat();
    for (int d = 0; d < kDecks; ++d) {
        BassStream* s = m_streams[size_t(d)];
        if (!s)
            continue;
        // Ends the correction and clears the countdown, so the deck is measured at the first block
        // in which it may follow again. The flag spares an untrimmed deck a call on each block.
        const auto stopTrim = [&] {
            if (m_phaseTrimOn[size_t(d)]) {
                s->proxy().setSpeedTrim(1.0, true);
                m_phaseTrimOn[size_t(d)] = false;
            }
            m_phaseCheckFrames[size_t(d)] = 0;
        };
        const double bpm = s->getOriginalBPM();
        // A deck is left alone while it is not synced, not playing, or moved by hand, bent or
        // looped, and while a tempo or the beat progress is unknown. Without Link there must also
        // be a master, and the master does not follow itself; with Link on, every synced deck
        // follows, the master included.
        if ((!link && (master < 0 || d == master)) || !s->isSyncEnabled() || !s->proxy().isPlaying()
            || s->proxy().isScratching() || s->isPitchBendingNow() || s->isLooping() || !(bpm > 0.0)
            || !(masterBpm > 0.0) || s->getBeatProgress() < 0.0) {
            stopTrim();
            continue;
        }
        // Asked for only after the checks above, so a sync request made during a scratch is not
        // used up there but waits until the deck can follow.
        const bool requested = s->takePhaseSyncRequest();
        // Counts down to the next measurement. At 44100 Hz and 120 BPM a beat is 22050 frames, so
        // with blocks of 512 the 44th block brings the count to zero or below. A request does not
        // wait for that.
        m_phaseCheckFrames[size_t(d)] -= frames;
        if (!requested && m_phaseCheckFrames[size_t(d)] > 0)
            continue;
        m_phaseCheckFrames[size_t(d)] = beatFrames > 0 ? beatFrames : 1;
        const double e = s->getBeatDiffrenceFromMaster(); // beats
        // The error in beats is turned into time at the master's tempo: 0.12 beat at 120 BPM is
        // 0.12 * 60 / 120 = 0.06 s, which is past the limit and leads to a jump.
        const double seconds = std::abs(e) * 60.0 / masterBpm;
        if (requested || seconds >= kFarOffSeconds) {
            stopTrim();
            m_phaseCheckFrames[size_t(d)] = beatFrames > 0 ? beatFrames : 1;
            // The jump is measured in the track's own time, hence the deck's original tempo and
            // not the master's. The same 0.12 beat on a 100 BPM track is 0.072 s, or about 3175
            // frames at an audio rate of 44100.
            s->proxy().setPositionOffset(e * 60.0 / bpm * s->proxy().getAudioRate(), false, false);
        } else if (seconds > kNearSeconds) {
            // An error of 0.001 beat gives a speed of 1.001, which makes it up within one beat. An
            // error of 0.02 beat is cut to 0.002, so it takes about ten beats and the change of
            // speed stays small.
            s->proxy().setSpeedTrim(1.0 + std::clamp(e, -kMaxTrim, kMaxTrim), !s->getKeylock());
            m_phaseTrimOn[size_t(d)] = true;
        } else if (m_phaseTrimOn[size_t(d)]) {
            // The deck is within 0.1 ms of the beat, so the trim from the last beat is taken off;
            // left on, it would push the deck out on the other side.
            s->proxy().setSpeedTrim(1.0, true);
            m_phaseTrimOn[size_t(d)] = false;
        }
    }
}

qint64 BassControl::streamingSessionNow() const
{
    // A clock function can be set in place of the system time. Start and end of a session are both
    // read through here, so they stay on the same time base.
    return m_streamingSessionClock ? m_streamingSessionClock() : QDateTime::currentMSecsSinceEpoch();
}

void BassControl::noteStreamingUserAction()
{
    // Set even when a session is already open: the monitor ends an expired session only at a tick
    // that saw no action since the one before.
    m_streamingActionSinceTick = true;
    if (m_streamingSession)
        return;
    m_streamingSession = true;
    m_streamingSessionStartMs = streamingSessionNow();
    emit streamingSessionStarted();
}

// The engine's regular report. It reads the decks into local records, publishes the snapshot,
// sends positions, then drains the message cache, and sends levels last. Anything put in the cache
// before the drain leaves on the same tick.
void BassControl::onMonitorTimer()
{
    AudioSongPos positions;
    VisualsSource visuals;
    std::array<DeckSnapshot, kDecks> snapshot {};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A user still at work keeps the session past the hour; it ends at a quiet tick.
    if (m_streamingSession && !m_streamingActionSinceTick
        && streamingSessionNow() - m_streamingSessionStartMs >= kStreamingSessionMs) {
        m_streamingSession = false;
        emit streamingSessionEnded();
    }
    m_streamingActionSinceTick = false;
    for (int d = 1; d <= kDecks; ++d) {
        BassStream* s = stream(d);
        // Stamped before the deck is tested, so an empty deck also returns a current time with its
        // position of 0.
        snapshot[size_t(d - 1)].stamp = now;
        if (!s)
            continue;
        // In these two arrays index 0 is the master, filled in further down, and decks sit at
        // their own number. The per-deck arrays below are indexed from 0.
        s->GetCurrentOutputLevel(visuals.left[size_t(d)], visuals.right[size_t(d)]);
        if (!s->isTrackLoaded())
            continue;
        s->reportPosition(); // where a streamed Beatport track plays
        ScratcherProxy& proxy = s->proxy();
        const double seconds = proxy.samples2Seconds(proxy.getPosition().second);
        positions.deckPositions[size_t(d - 1)] = seconds;
        const double progress = s->getBeatProgress();
        positions.deckBeatProgress[size_t(d - 1)] = progress;
        const bool playing = (m_playingDecks.load(std::memory_order_relaxed) >> (d - 1)) & 1u;
        // Brightest on the beat and fading towards the next: a progress of 0.25 gives 0.75. A
        // negative progress means there is no beat to show and gives 0, as does a stopped deck.
        visuals.beatIntensity[size_t(d - 1)] = playing && progress >= 0 ? float(1.0 - progress) : 0.0f;
        const int segment = s->currentBeatIndex();
        // Sent when the beat differs from the last one reported, so several ticks within one beat
        // send one signal, and a jump backwards is reported as well.
        if (s->isTrackPlaying() && segment >= 0 && segment != m_lastBeatSegment[size_t(d - 1)]) {
            m_lastBeatSegment[size_t(d - 1)] = segment;
            emit beatChanged(d, segment);
        }
        snapshot[size_t(d - 1)].seconds = seconds;
        snapshot[size_t(d - 1)].bpm = s->loadedTrack().bpmResults.bpm;
        snapshot[size_t(d - 1)].slipSeconds = s->getOriginalSlipPosition().second;
        snapshot[size_t(d - 1)].beatProgress = positions.deckBeatProgress[size_t(d - 1)];
        snapshot[size_t(d - 1)].pitch = s->getPitch();
        snapshot[size_t(d - 1)].beatIndex = segment;
        s->checkForSavedCueLoop(seconds);
    }
    {
        // The records were filled without the lock, so the getters on other threads wait for no
        // more than this copy.
        QMutexLocker lock(&m_snapshotLock);
        m_snapshot = snapshot;
    }

    pollSamplers(positions);
    consumeCloneRequest();
    updateEndOfTrackWarnings(positions);
    // Every view and controller reads this report: while nothing moves or starts, one in
    // about half a second, for those made since.
    constexpr int kUnchangedReportTicks = 500 / kMonitorIntervalMs;
    const uint32_t playing = m_playingDecks.load(std::memory_order_relaxed);
    // The counter stands last on purpose: it is increased only if everything before it found no
    // change, so it counts unchanged ticks in a row and forces a report when it reaches the limit.
    if (!m_lastPositions || positions != *m_lastPositions || playing != m_lastReportedPlaying
        || ++m_unchangedPositionTicks >= kUnchangedReportTicks) {
        if (!m_lastPositions)
            m_lastPositions = std::make_unique<AudioSongPos>();
        *m_lastPositions = positions;
        m_lastReportedPlaying = playing;
        m_unchangedPositionTicks = 0;
        emit send_audio_position_changed(AUDIO_POSITION, 1, QVariant::fromValue(positions));
    }
    // The exchange reads and clears in one step, so any number of controller actions between two
    // ticks becomes a single message, and one that arrives just now is kept for the next tick.
    if (m_controllerActivity.exchange(false, std::memory_order_relaxed))
        sendProperty(AUDIO_PROPERTY_82, 0, 0);

    // A deck's AUDIO_PITCH only sets this flag, so a fader that moves many times between ticks
    // costs one record. Block 0 describes the clock and blocks 1 to 4 the decks.
    if (m_pitchReportPending) {
        FullPitchInfo pitch;
        const double bpm = m_clock->getBPM(false);
        pitch.blocks[0].tempo = bpm;
        pitch.blocks[0].baseBpm = bpm;
        pitch.blocks[0].pitchFactor = 1.0;
        for (int d = 1; d <= kDecks; ++d) {
            BassStream* s = stream(d);
            if (!s)
                continue;
            FullPitchInfo::Block& b = pitch.blocks[size_t(d)];
            const AudioProperty& p = s->pitchProperty();
            b.pitchPercent = s->getPitch();
            b.pitchUI = p.toUIValue(p.value);
            // The speed the track plays at against its own: with the key locked a tempo change
            // is in the stretcher's ratio, not the varispeed.
            const Scratcher* scratcher = s->proxy().getScratcher();
            b.rate = scratcher ? scratcher->varispeed() * scratcher->tempo() : 1.0;
            b.pitchFactor = s->getStrechRatio(); // bends are accepted again from here
            b.baseBpm = s->getOriginalBPM();
            b.tempo = b.baseBpm;
            // True when a control has already sent a position but its takeover is not yet reached;
            // a negative lastUIValue means no position has come in yet.
            b.takeoverPending = !p.takeoverReached && p.lastUIValue >= 0;
        }
        sendProperty(AUDIO_PITCH, 0, QVariant::fromValue(pitch));
        m_pitchReportPending = false;
    }

    // The cache is swapped into a separate list before sending. A slot that reacts by causing new
    // messages adds them to m_cache for the next tick and does not change the list being walked.
    m_cache.takeInto(m_drained);
    for (const auto& message : std::as_const(m_drained))
        emit send_audio_property_changed_fps_rate(message.property, message.channel, message.value);

    {
        // The first mixer that carries the master volume supplies the master's meter. The lock
        // also keeps the list in place for the load sum below.
        QMutexLocker lock(&m_mixerLock);
        for (AudioMixer* mixer : std::as_const(m_outputMixers)) {
            if (mixer->hasMasterVolume()) {
                mixer->getCurrentOutputLevel(visuals.left[0], visuals.right[0]);
                break;
            }
        }
        float percent = 0.0f;
        for (AudioMixer* mixer : std::as_const(m_outputMixers))
            percent += mixer->getCpuUsage();
        // The mixers' loads are added and turned into a fraction: 3 % and 2 % give 0.05.
        visuals.engineLoad = percent / 100.0f;
    }
    // The audio thread cannot log: a stream reached from inside its own render played
    // silence for that block, and this is where it is told.
    if (const uint64_t reentries = BASS_GetReentryCount(); reentries != m_reportedReentries) {
        qCWarning(lcEngine) << "a stream was reached again from inside its own render:" << reentries - m_reportedReentries
                            << "blocks played silence";
        m_reportedReentries = reentries;
    }
    visuals.battery = quvara::platform::batteryLevel();
    // Levels and beats change every tick while something plays; while nothing does, only the
    // engine's load wanders by a hair. Each report wakes the window's thread and every
    // controller's: an unchanged one goes out about twice a second, for views made since.
    bool unchanged = false;
    // A load going from 0.050 to 0.053 counts as the same. The comparison is with the last report
    // sent, not the last tick, so a slow drift adds up until it passes 0.005 and is sent. The copy
    // with the old load lets the remaining fields be compared exactly.
    if (m_lastVisuals && std::abs(visuals.engineLoad - m_lastVisuals->engineLoad) < 0.005f) {
        VisualsSource sameLoad = visuals;
        sameLoad.engineLoad = m_lastVisuals->engineLoad;
        unchanged = sameLoad == *m_lastVisuals;
    }
    if (!unchanged || ++m_unchangedVisualsTicks >= kUnchangedReportTicks) {
        m_lastVisuals = visuals;
        m_unchangedVisualsTicks = 0;
        emit send_audio_visuals_changed(AUDIO_PROPERTY_38, 1, QVariant::fromValue(visuals));
    }

    if (m_clock->getAbletonLinkState()) {
        // Compared with the last number sent, so a change that the peers callback has already
        // reported is not sent a second time.
        const int peers = int(m_clock->getAbletonLinkPeers());
        if (peers != m_reportedPeers)
            updateAbletonLinkPeerState(peers);
    }
}

void BassControl::updateEndOfTrackWarnings(const AudioSongPos& positions)
{
    constexpr int kDefaultWarningSeconds = 30;
    constexpr int kMaxWarningSeconds = 120;
    int warning = global_settings.general.get().songEndAlert;
    // A value outside 0 to 120 seconds falls back to 30, while 0 is accepted and warns only at the
    // very end.
    if (warning < 0 || warning > kMaxWarningSeconds)
        warning = kDefaultWarningSeconds;
    for (int d = 1; d <= kDecks; ++d) {
        BassStream* s = stream(d);
        const double position = positions.deckPosition(d);
        // On a 200-second track with a 30-second warning this turns true at 170 s. It turns false
        // again when the deck stops or is moved back.
        const bool on = s && position >= 0.0 && s->isTrackPlaying()
            && s->proxy().getLengthInSeconds() - position <= double(warning);
        // Only a change is sent, since this runs on each monitor tick.
        if (on != m_endWarning[size_t(d - 1)]) {
            m_endWarning[size_t(d - 1)] = on;
            sendProperty(AUDIO_PROPERTY_124, d, on);
        }
    }
}

void BassControl::updateAbletonLinkPeerState(int peers)
{
    // -1 asks for the clock's own count.
    int state = -1;
    // Listeners get -1 while Link is off and a count from 0 upwards while it is on, so "off" and
    // "on but alone" can be told apart.
    if (m_clock->getAbletonLinkState())
        state = peers < 0 ? int(m_clock->getAbletonLinkPeers()) : peers;
    m_reportedPeers = state;
    sendProperty(AUDIO_ABLETON_LINK_STATE, 0, state);
}

// ---------------------------------------------------------------------------------------
// Cache and relays

void BassControl::sendProperty(AUDIOEnum property, int channel, const QVariant& value)
{
    // This does not reach the views directly. The message lands in the cache and goes out with the
    // next monitor tick, where it may have been replaced by a newer one for the same property and
    // channel.
    emit send_audio_property_changed(property, channel, value);
}

void BassControl::receiveAndCacheAudioMessages(AUDIOEnum property, int channel, QVariant value)
{
    m_cache.add(property, channel, value);
}

// Sits between the decks and the cache. A case that breaks passes the message on unchanged after
// updating the engine's own state; a case that returns has swallowed it or sent something else in
// its place.
void BassControl::recieved_audio_property_changed(AUDIOEnum property, int channel, QVariant value)
{
    if (handleRecorderProperty(property, channel, value))
        return;
    switch (property) {
    case AUDIO_PITCH:
        m_pitchReportPending = true;
        return;
    case AUDIO_PLAY_STATE:
        if (validDeck(channel)) {
            const int state = value.toInt();
            const bool playing = state == AUDIO_PLAY_STATE_PLAYING || state == AUDIO_PLAY_STATE_PLAYING_HELD;
            m_deckState.playing[size_t(channel - 1)] = playing;
            // One bit per deck, so deck 3 is 1 << 2 = 4. The audio thread reads the mask, hence
            // the atomic or/and in place of a read and a write.
            const uint32_t bit = 1u << (channel - 1);
            if (playing)
                m_playingDecks.fetch_or(bit);
            else
                m_playingDecks.fetch_and(~bit);
            if (!playing && channel - 1 == m_masterDeckIndex && !m_autoMaster) {
                // The master deck stopped: it leads no more.
                m_masterDeckIndex = -1;
                m_clock->setBeatSource(nullptr);
            }
            updateMasterDeckSelection();
            // A deck also starts and stops without an action (its track's end, automix, a
            // synced start): the views' heard flag follows every play state.
            reportDeckInMix(channel, playing);
        }
        break;
    case AUDIO_PROPERTY_8:
        // An empty path means that the deck has no track any more. The flag feeds resolveChannel,
        // which picks a deck for an action.
        if (validDeck(channel))
            m_deckState.loaded[size_t(channel - 1)] = !value.toString().isEmpty();
        break;
    case AUDIO_PROPERTY_58:
        // A deck's automix trigger point is the automix step's business, never the views'.
        if (m_automix)
            automixStep();
        return;
    case AUDIO_SYNC_ENABLED: {
        // The views learn the master deck together with the deck's sync flag.
        const BassStream* s = stream(channel);
        const bool synced = s ? s->isSyncEnabled() : value.toBool();
        // The value changes type here from a plain flag to a pair of flag and master index, where
        // the index counts from 0 and -1 means no master.
        sendProperty(property, channel, QVariant::fromValue(std::pair<bool, int> {synced, m_masterDeckIndex.load()}));
        return;
    }
    case AUDIO_PROPERTY_59: {
        // A deck stopped at its track's end: announce the track, not the deck number.
        const int stopped = value.toInt();
        if (BassStream* s = stream(stopped))
            sendProperty(AUDIO_PROPERTY_11, 0, s->loadedTrack().media.path);
        return;
    }
    default:
        break;
    }
    sendProperty(property, channel, value);
}

void BassControl::recieved_error(DJErrorEnum kind, int channel, QVariant value)
{
    emit send_error(kind, channel, value);
}

void BassControl::receiveBeatportLockerErrorMessage(int, int, QString message)
{
    constexpr auto kKind = DJErrorEnum(12);
    emit send_error(kKind, 0, QVariant::fromValue(UIDJError {kKind, message, 95, 0}));
}

void BassControl::received_download_progress(int percent, int deck)
{
    emit reportDownloadProgress(percent, deck);
}

void BassControl::receive_settings_changed(SettingsCategory_enum category)
{
    switch (category) {
    case SETTINGS_MIXER:
        applyMixerRecord(global_settings.mixer.get());
        if (m_automix)
            for (int d = 1; d <= kDecks; ++d)
                if (BassStream* s = stream(d))
                    s->installAutomixBeatsTrigger(global_settings.mixer.get().automix_fader_duration);
        return;
    case SETTINGS_GENERAL:
        setSnapValue(global_settings.general.get().snapSize);
        relayDeckSettings(category);
        return;
    case SETTINGS_SLIP_COOLDOWN_CHANGED:
        relayDeckSettings(category);
        return;
    case SETTINGS_MIDI: {
        // A controller whose mapping allows less pitch range narrows the stored range.
        bool ok = false;
        // If nothing valid is stored, the comparison below is made with 0, so no range is written
        // just because a controller has a limit.
        const int stored = settings_manager::instance()->get_property(SETTINGS_AUDIO, QStringLiteral("pitch-range")).toInt(&ok);
        const int allowed = getMaxPitchRange();
        if (allowed < (ok ? stored : 0))
            setPitchRange(allowed);
        updateScratchAssistDecks();
        updateNoRampDecks();
        return;
    }
    case SETTINGS_CONTROL_TO_STEMS_CHANGED:
        // The stem lights start from "every stem off" when the controls take over the stems.
        if (global_settings.general.get().useControlToStems != 0) {
            // The cache keeps each stem message and their order, so the general "off" arrives
            // first and the decks' real states after it. In the other order the lights would end
            // up dark.
            sendProperty(AUDIO_STEMS_STATES, -1, QVariant::fromValue(AudioStem {STEM_ALL, false}));
            for (int d = 1; d <= kDecks; ++d)
                if (BassStream* s = stream(d); s && !s->wasInUseDual())
                    s->sendStemsStates();
        }
        return;
    default:
        return;
    }
}

void BassControl::receivedMixerValuesChanged(cfg_mixer mixer)
{
    applyMixerRecord(mixer);
}

void BassControl::applyMixerRecord(const cfg_mixer& mixer)
{
    // Compared before m_mixer is overwritten, but applied after it, because headroomFactor() reads
    // the new record.
    const bool headroomChanged = mixer.master_headroom != m_mixer.master_headroom;
    if (mixer.crossfader_slope != m_mixer.crossfader_slope || mixer.crossfader_curve != m_mixer.crossfader_curve)
        m_curves.reshape(mixer.crossfader_curve, mixer.crossfader_slope);
    m_mixer = mixer;
    if (headroomChanged)
        setMasterVolume(float(m_masterVolume.value), headroomFactor());
    setCrossfader(getCrossfader());
    sendProperty(AUDIO_PROPERTY_157, 0, int(m_mixer.crossfader_curve));
    sendProperty(AUDIO_PROPERTY_159, 0, m_mixer.crossfader_enabled);
}

// ---------------------------------------------------------------------------------------
// Mixer controls

float BassControl::headroomFactor(double decibels)
{
    // The usual decibel formula: 0 dB gives 1, and -6 dB gives 10 to the power of -0.3, about 0.5.
    return decibels < kHeadroomFloorDb ? 0.0f : float(std::pow(10.0, decibels * 0.05));
}

float BassControl::headroomFactor() const
{
    return headroomFactor(m_mixer.master_headroom);
}

void BassControl::sendMixerProperty(AUDIOEnum property, const AudioProperty& p)
{
    sendProperty(property, 0, audio_prop_variant(p, false, false));
}

void BassControl::getFadeValues1(float position, float& gainA, float& gainB) const
{
    m_curves.fadeValues(position, m_mixer, m_automix, gainA, gainB);
}

// Gives each deck the gain of its side and reports the position. In prepare mode only position 0
// is applied, and it is not remembered; any other position is remembered but not applied. With the
// fader at 70, entering prepare mode can set 0 while 70 stays stored, and a later call with the
// stored value brings it back.
void BassControl::setCrossfader(float position)
{
    const bool prepare = m_layoutMode == DecksConfig::MODE_PREPARE;
    if (!(prepare && position == 0.0f))
        m_storedCrossfader = position;
    if (prepare && position != 0.0f)
        return;
    float gainA = 1.0f;
    float gainB = 1.0f;
    getFadeValues1(position, gainA, gainB);
    for (Deck* deck : m_decks) {
        if (!deck)
            continue;
        const bool a = deck->getCFPos(CF_POS_LEFT);
        const bool b = deck->getCFPos(CF_POS_RIGHT);
        // On both sides or on neither, the crossfader has no say: the deck plays at full gain and
        // gets none of the fader-driven effect.
        if (a == b) {
            deck->applyFade(1.0f);
            deck->setMagicCrossfaderAmount(0.0f);
        } else {
            // The crossfader-driven effect grows as the fader leaves the deck's side.
            deck->applyFade(a ? gainA : gainB);
            deck->setMagicCrossfaderAmount(a ? gainB : gainA);
        }
    }
    m_crossfader.value = position;
    sendMixerProperty(AUDIO_CROSSFADER, m_crossfader);
    // Called last, after all the decks have their new fade.
    UpdateMonitorVolumes();
}

void BassControl::resetCrossfader()
{
    // Opens the decks without touching the fader's value or its stored position, so the next
    // setCrossfader brings the fade back.
    for (Deck* deck : m_decks)
        if (deck)
            deck->applyFade(1.0f);
    UpdateMonitorVolumes();
}

void BassControl::setCrossfaderOnDeck(Deck* target)
{
    const bool known = target && std::find(m_decks.begin(), m_decks.end(), target) != m_decks.end();
    // A deck assigned to B, or to both sides, sends the fader to its maximum, and so does an
    // unknown or null deck; the others send it to its minimum.
    const double end = !known || target->getCFPos(CF_POS_RIGHT) ? m_crossfader.maximum : m_crossfader.minimum;
    setCrossfader(float(int(end)));
}

void BassControl::UpdateMonitorVolumes()
{
    // Both values are read once, so all the decks get the same pair.
    const auto mix = float(m_headphoneMix.load());
    const auto level = float(m_headphoneLevel.load());
    for (Deck* deck : m_decks)
        if (deck)
            deck->setHeadphoneTargets(mix, level);
}

void BassControl::setBandFader(int band, int position)
{
    // A band fader cross-fades one equaliser band between the crossfader's sides, on the
    // crossfader's own curve; a deck on both sides keeps the louder side's share.
    float gainA = 1.0f;
    float gainB = 1.0f;
    getFadeValues1(float(position), gainA, gainB);
    const float both = std::max(gainA, gainB);
    for (Deck* deck : m_decks) {
        if (!deck)
            continue;
        const bool a = deck->getCFPos(CF_POS_LEFT);
        const bool b = deck->getCFPos(CF_POS_RIGHT);
        deck->applyEQFade(a && b ? both : (b ? gainB : gainA), band);
    }
    // The band must be 0, 1 or 2: it indexes this array and the property table below, which lists
    // the bands in the order low, mid, high.
    m_bandFaders[size_t(band)].value = position;
    static constexpr AUDIOEnum kProperties[] = {AUDIO_BASS_FADER, AUDIO_MEDIUM_FADER, AUDIO_HIGH_FADER};
    sendMixerProperty(kProperties[band], m_bandFaders[size_t(band)]);
}

void BassControl::setBassfader(int position)
{
    setBandFader(0, position);
}

void BassControl::setMediumfader(int position)
{
    setBandFader(1, position);
}

void BassControl::setHighfader(int position)
{
    setBandFader(2, position);
}

// Writing the product is enough to change the sound, as the mixers hold the address of
// m_effectiveMasterGain. The property keeps the volume without the headroom, so the knob does not
// move when only the headroom changes.
bool BassControl::setMasterVolume(float volume, float headroom)
{
    m_effectiveMasterGain = headroom * volume;
    m_masterVolume.value = volume;
    sendMixerProperty(AUDIO_MASTER_VOLUME, m_masterVolume);
    return true;
}

namespace {

void setGlobalVolume(DWORD option, float volume)
{
    BASS_SetConfig(option, DWORD(std::clamp(volume, 0.0f, 1.0f) * kGlobalVolumeScale));
}

float globalVolume(DWORD option)
{
    // BASS returns -1, all bits set, when the option cannot be read. Unchecked, it would turn into
    // a huge volume.
    const DWORD v = BASS_GetConfig(option);
    return v == DWORD(-1) ? 0.0f : float(v) / kGlobalVolumeScale;
}

} // namespace

void BassControl::setStreamsVolume(float volume)
{
    setGlobalVolume(BASS_CONFIG_GVOL_STREAM, volume);
}

void BassControl::setSamplesVolume(float volume)
{
    setGlobalVolume(BASS_CONFIG_GVOL_SAMPLE, volume);
}

float BassControl::getStreamsVolume() const
{
    return globalVolume(BASS_CONFIG_GVOL_STREAM);
}

float BassControl::getSamplesVolume() const
{
    return globalVolume(BASS_CONFIG_GVOL_SAMPLE);
}

bool BassControl::setMicVolume(float volume)
{
    volume = std::clamp(volume, 0.0f, 1.0f);
    bool refused = false;
    // The call stands before `|| refused`, so each device is tried even after one has refused; the
    // other way round, the first refusal would skip the rest.
    for (const auto& device : std::as_const(m_inputDevices))
        refused = !device->setDeviceVolume(volume) || refused;
    if (refused) {
        PrintBassError("setMicVolume", "BassControl_Volumes", 405);
        return false;
    }
    // Reached only if no device refused. After a refusal the property keeps its old value and
    // nothing is sent. With no input device at all the value is stored and reported.
    m_micVolume.value = volume;
    sendMixerProperty(AUDIO_MIC_VOLUME, m_micVolume);
    return true;
}

// Asks the first input device and stores the answer in the property as a side effect. No device,
// or the error value -1, returns 0 and leaves the property as it was.
float BassControl::getMicVolume()
{
    if (m_inputDevices.isEmpty())
        return 0.0f;
    const float volume = m_inputDevices.first()->getDeviceVolume();
    if (volume == -1.0f)
        return 0.0f;
    m_micVolume.value = volume;
    return volume;
}

void BassControl::InitHardwareVolumeSettings()
{
    // Called for its side effect: it refreshes m_micVolume from the hardware before the value is
    // sent.
    getMicVolume();
    sendMixerProperty(AUDIO_MIC_VOLUME, m_micVolume);
}

void BassControl::setSnapValue(double beats)
{
    // The size is replaced by the accepted one before anything uses it. The last size above 0 is
    // kept separately, so switching snap off does not lose it.
    m_snapSize = beatgrid::acceptedSnapSize(beats);
    if (m_snapSize > 0.0)
        m_lastSnapSize = m_snapSize;
    // Compared as float because the setting is a float: a size such as 1/3 held as a double would
    // differ from its own stored value each time. receive_settings_changed calls this method, so
    // writing only on a real difference also keeps the two from feeding each other.
    if (float(m_snapSize) != global_settings.general.get().snapSize)
        global_settings.general.update([&](cfg_gen& g) { g.snapSize = float(m_snapSize); });
    // Every deck's loop is fitted again to the new size.
    for (int d = 1; d <= kDecks; ++d) {
        if (BassStream* s = stream(d)) {
            s->setSnapSize(m_snapSize);
            if (m_snapSize > 0.0 && s->isLooping()) {
                s->resizeLoopToBeats(s->loopInterval());
                s->sendLoopInfo(UIActionEnum(0));
            }
        }
    }
    sendProperty(AUDIO_SNAP_SIZE, 0, m_snapSize);
}

double BassControl::cueSeconds(int deckNumber) const
{
    const BassStream* s = stream(deckNumber);
    // Cue 0 is the main cue. A deck without one, or without a player, counts as having it at 0,
    // the start of the track.
    return s && s->isCueSet(0) ? s->getCuePositionInSeconds(0) : 0.0;
}

bool BassControl::isLinked(int from, int to) const
{
    return validDeck(from) && validDeck(to) && m_links[size_t(from - 1)][size_t(to - 1)];
}

// The one place that writes a strip's level, keeping the property, the deck's own volume and the
// atomic copy for other threads in step.
void BassControl::setDeckLevel(int deckNumber, double level)
{
    Deck* d = deck(deckNumber);
    if (!d)
        return;
    m_levelProps[size_t(deckNumber - 1)].value = level;
    d->setDeckVolume(float(level));
    m_deckLevels[size_t(deckNumber - 1)].store(float(level));
}

// Copies one control of a strip to the decks linked with it. It sets the targets directly and does
// not dispatch the action again: links work both ways, so a dispatched action would come straight
// back to the deck it started from.
void BassControl::takeLinkedMixersActions(UIActionEnum action, int deckIndex)
{
    if (!validDeck(deckIndex))
        return;
    Deck* source = deck(deckIndex);
    for (int i = 1; i <= kDecks; ++i) {
        Deck* target = deck(i);
        if (i == deckIndex || !m_links[size_t(deckIndex - 1)][size_t(i - 1)] || !source || !target)
            continue;
        switch (action) {
        case level:
            // Goes before setDeckLevel, because it compares the new volume with the one the target
            // still has.
            updateFaderStart(i, m_levelProps[size_t(deckIndex - 1)].value / 100.0);
            setDeckLevel(i, m_levelProps[size_t(deckIndex - 1)].value);
            UpdateMonitorVolumes();
            break;
        case bass:
        case medium:
        case high:
            if (const AudioProperty* knob = source->eqKnob(eqBand(action)))
                target->setEQKnob(eqBand(action), float(knob->value));
            break;
        case kill_bass:
        case kill_medium:
        case kill_high:
            target->setEQKill(eqBand(action), source->isEQKilled(eqBand(action)));
            break;
        case gain:
            if (stream(deckIndex) && stream(i))
                stream(i)->setGain(stream(deckIndex)->getGain());
            break;
        case pfl_select:
            target->m_prelisten = source->m_prelisten;
            sendProperty(AUDIO_PROPERTY_63, i, target->m_prelisten);
            UpdateMonitorVolumes();
            break;
        case set_pass_filter_amount:
        case toggle_pass_filter:
        case browse_filter_fx:
            if (stream(deckIndex) && stream(i))
                copyFilterToLinkedDeck(action, stream(deckIndex), stream(i), i);
            break;
        default:
            // The strip's auto gain follows once the decks own it.
            break;
        }
    }
}

void BassControl::toggleLinkMixers(int deckNumber)
{
    // The pairs are 1 with 3 and 2 with 4. A press on deck 3 gives a = 1 and b = 3, the same pair
    // as a press on deck 1.
    const int a = deckNumber > 2 ? deckNumber - 2 : deckNumber;
    const int b = a + 2;
    const bool on = !m_links[size_t(a - 1)][size_t(b - 1)];
    m_links[size_t(a - 1)][size_t(b - 1)] = on;
    m_links[size_t(b - 1)][size_t(a - 1)] = on;
    sendProperty(AUDIO_PROPERTY_162, a, on);
    sendProperty(AUDIO_PROPERTY_162, b, on);
    if (!on)
        return;
    static constexpr UIActionEnum kCopied[] = {gain, bass, medium, high, toggle_autogain, kill_bass, kill_medium,
        kill_high, level, set_pass_filter_amount, pfl_select, browse_filter_fx, toggle_pass_filter};
    // On linking, the lower deck's strip is copied to the upper one, whichever of the two was
    // pressed.
    for (UIActionEnum action : kCopied)
        takeLinkedMixersActions(action, a);
}

// ---------------------------------------------------------------------------------------
// Decks

void BassControl::installDeck(int number, Deck* d)
{
    // Changes what a deck number stands for, not who owns it. The player stays in m_streams, and
    // the engine does not delete the deck passed in. A null is allowed, since the users of m_decks
    // test for it.
    if (!validDeck(number))
        return;
    m_decks[size_t(number - 1)] = d;
}

BassStream* BassControl::stream(int number) const
{
    if (!validDeck(number))
        return nullptr;
    // Returns the player only while it is the deck in use. With another Deck installed under the
    // number, the player's features are off and get null, while deck() still serves the mixer
    // controls.
    BassStream* player = m_streams[size_t(number - 1)];
    return m_decks[size_t(number - 1)] == player ? player : nullptr;
}

Deck* BassControl::deck(int number) const
{
    return validDeck(number) ? m_decks[size_t(number - 1)] : nullptr;
}

QPair<qint64, double> BassControl::getDeckSecondPosition(int deckNumber) const
{
    if (!validDeck(deckNumber))
        return {QDateTime::currentMSecsSinceEpoch(), 0.0};
    // The pair carries the time of the reading along with the position, so a caller can work out
    // how far a playing deck has moved on since the monitor tick.
    QMutexLocker lock(&m_snapshotLock);
    const DeckSnapshot& s = m_snapshot[size_t(deckNumber - 1)];
    return {s.stamp, s.seconds};
}

double BassControl::getDeckBpm(int deckNumber) const
{
    if (!validDeck(deckNumber))
        return 0.0;
    QMutexLocker lock(&m_snapshotLock);
    return m_snapshot[size_t(deckNumber - 1)].bpm;
}

double BassControl::getDeckSlipPosition(int deckNumber) const
{
    if (!validDeck(deckNumber))
        return 0.0;
    QMutexLocker lock(&m_snapshotLock);
    return m_snapshot[size_t(deckNumber - 1)].slipSeconds;
}

double BassControl::getDeckBeatPosition(int deckNumber) const
{
    // -1 stands for "no beat", as 0 is a valid progress: exactly on the beat.
    if (!validDeck(deckNumber))
        return -1.0;
    QMutexLocker lock(&m_snapshotLock);
    return m_snapshot[size_t(deckNumber - 1)].beatProgress;
}

int BassControl::getDeckBeatPosition(int deckNumber, bool beatIndex) const
{
    if (!beatIndex)
        return int(getDeckBeatPosition(deckNumber));
    if (!validDeck(deckNumber))
        return 0;
    QMutexLocker lock(&m_snapshotLock);
    return m_snapshot[size_t(deckNumber - 1)].beatIndex;
}

double BassControl::getDeckPitch(int deckNumber) const
{
    if (!validDeck(deckNumber))
        return 0.0;
    QMutexLocker lock(&m_snapshotLock);
    return m_snapshot[size_t(deckNumber - 1)].pitch;
}

float BassControl::getDeckLevel(int deckNumber) const
{
    return validDeck(deckNumber) ? m_deckLevels[size_t(deckNumber - 1)].load() : 0.0f;
}

// ---------------------------------------------------------------------------------------
// Actions

void BassControl::received_controller_action(UIActionEnum action, int channel, control_value value)
{
    // Leaves a mark for the monitor tick, which sends one activity message for all the actions
    // since the last. The acknowledgement at the end comes after the action has been carried out,
    // so the flow control counts finished work.
    m_controllerActivity.store(true, std::memory_order_relaxed);
    received_ui_action(action, channel, std::move(value));
    dj::controllerActionFlow().handled();
}

// The single entry for actions. It announces the action, rewrites the wheel's play button, and
// then tries engine actions, the fixed list of deck actions and the feature dispatchers. Actions
// that can change which decks are heard are followed by a report on all of them, unless the
// dispatcher says nothing was done.
void BassControl::received_ui_action(UIActionEnum action, int channel, control_value value)
{
    if (m_deckCommandDepth == 0)
        emit actionReceived(action, channel, value);
    noteStreamingUserAction();
    for (int d = 1; d <= kDecks; ++d) {
        if (BassStream* s = stream(d))
            s->wakeReports();
    }
    // Rewritten after the announcement above, so listeners to actionReceived still see play_wheel
    // with its original value.
    if (action == play_wheel) {
        // The jog's play button: play/pause whatever the value says.
        action = play_pause;
        value = control_value(CONTROL_AUTO);
    }
    if (isEngineAction(action)) {
        // The channel is ignored here, as these controls exist once. The dispatcher returns false
        // when nothing was done, for example on the release of the headphone cue button, and the
        // report is then skipped.
        if (dispatchEngineAction(action, value) && changesWhatIsHeard(action))
            reportDecksInMix();
        return;
    }
    switch (action) {
    case load:
    case play:
    case pause:
    case stop:
    case play_pause:
    case cue_stop:
    case cue_play:
    case gain:
    case level:
    case pfl_select:
    case bass:
    case medium:
    case high:
    case kill_bass:
    case kill_medium:
    case kill_high:
    case link_mixers:
    case crossfader_toggle_source_left:
    case crossfader_toggle_source_right:
    case crossfader_set_value_source_left:
    case crossfader_set_value_source_right: {
        const ChannelClass cls = action == load ? ChannelClass::Load : ChannelClass::Deck;
        const ResolvedChannel target = resolveChannel(cls, channel, m_deckState);
        if (target.target != ResolvedChannel::Deck)
            return;
        // Set only when the caller named a real deck, and after the channel was resolved, so this
        // action was still resolved with the previous active deck.
        if (validDeck(channel))
            m_deckState.activeDeck = channel;
        if (dispatchDeckAction(action, target.deck, value) && changesWhatIsHeard(action))
            reportDecksInMix();
        return;
    }
    default:
        // Each dispatcher returns true if the action was its own, and the first to say so ends the
        // search. The order matters for an action that more than one of them would accept.
        if (dispatchRecordingAction(action, channel, value))
            return;
        if (dispatchSamplerAction(action, channel, value) || dispatchAutomixAction(action, channel, value)
            || dispatchPanelAction(action, channel, value))
            return;
        if (dispatchDeckFeature(action, channel, value)) {
            if (changesWhatIsHeard(action))
                reportDecksInMix();
            return;
        }
        // Actions whose operations live in later parts of the engine are ignored until
        // they exist.
        dispatchEffectAction(action, channel, value);
        return;
    }
}

bool BassControl::dispatchEngineAction(UIActionEnum action, control_value& value)
{
    switch (action) {
    case crossfader:
        setCrossfader(float(getNewAudioPropertyValue(value, &m_crossfader, 0.0, true)));
        return true;
    case bassfader:
    case mediumfader:
    case highfader: {
        const int band = action == bassfader ? 0 : action == mediumfader ? 1 : 2;
        setBandFader(band, int(getNewAudioPropertyValue(value, &m_bandFaders[size_t(band)], 0.0, true)));
        return true;
    }
    case master_volume:
        setMasterVolume(float(getNewAudioPropertyValue(value, &m_masterVolume, 0.0, true)), headroomFactor());
        return true;
    case headphone_mix:
    case headphone_cue:
        if (action == headphone_cue) {
            if (value.temporary && !value.pressed)
                return false; // the button's release
            m_headphoneMixProp.value = m_headphoneMixProp.minimum; // cue only
        } else {
            m_headphoneMixProp.value = getNewAudioPropertyValue(value, &m_headphoneMixProp, 0.0, true);
        }
        // Stored before UpdateMonitorVolumes, which reads the atomic and not the property.
        m_headphoneMix.store(m_headphoneMixProp.value);
        UpdateMonitorVolumes();
        sendMixerProperty(AUDIO_PROPERTY_53, m_headphoneMixProp);
        return true;
    case headphone_volume:
        m_headphoneLevelProp.value = getNewAudioPropertyValue(value, &m_headphoneLevelProp, 0.0, true);
        m_headphoneLevel.store(m_headphoneLevelProp.value);
        UpdateMonitorVolumes();
        // The knobs (and a controller's motorised ones) follow what the phones play.
        sendMixerProperty(AUDIO_PROPERTY_52, m_headphoneLevelProp);
        return true;
    case mic_volume:
        return setMicVolume(float(getNewAudioPropertyValue(value, &m_micVolume, 0.0, true)));
    case set_crossfader_mode:
        m_mixer.crossfader_curve = value.number != 0.0 ? cfg_mixer::CROSSFADER_CUT : cfg_mixer::CROSSFADER_SLOPE;
        // Only the curve field is changed in the stored record, so other mixer settings keep their
        // saved values.
        global_settings.mixer.update([&](cfg_mixer& m) { m.crossfader_curve = m_mixer.crossfader_curve; });
        setCrossfader(m_storedCrossfader);
        sendProperty(AUDIO_PROPERTY_157, 0, int(m_mixer.crossfader_curve));
        emit crossfaderModeSetByControl(m_mixer);
        return true;
    case set_crossfader_slope: {
        // The slider is turned round and scaled: the middle gives (1 - 0.5) * 0.6 = 0.3. The clamp
        // keeps the slope off both ends, between 0.006 and 0.594. The value reported back uses a
        // looser clamp, so the knob can be shown almost at its end.
        const double fraction = value.number / UI_MAX;
        const double slider = std::clamp(fraction, 0.01, 0.99);
        m_mixer.crossfader_slope = float((1.0 - slider) * 0.6);
        m_curves.reshape(m_mixer.crossfader_curve, m_mixer.crossfader_slope);
        setCrossfader(m_storedCrossfader);
        sendProperty(AUDIO_PROPERTY_158, 0, float(std::clamp(fraction, 0.0001, 0.9999)));
        return true;
    }
    case set_crossfader_enabled:
        m_mixer.crossfader_enabled = value.number != 0.0;
        global_settings.mixer.update([&](cfg_mixer& m) { m.crossfader_enabled = m_mixer.crossfader_enabled; });
        setCrossfader(m_storedCrossfader);
        sendProperty(AUDIO_PROPERTY_159, 0, m_mixer.crossfader_enabled);
        return true;
    case toggle_ableton_link: {
        // Link and a beat-source deck are alternatives: when Link goes on, the clock lets go of
        // its deck below.
        const bool on = !m_clock->getAbletonLinkState();
        m_clock->setAbletonLinkState(on);
        updateAbletonLinkPeerState(-1);
        if (on)
            m_clock->setBeatSource(nullptr);
        return true;
    }
    case refresh_ui:
        refreshUi();
        return true;
    default:
        return false;
    }
}

void BassControl::reportDecksInMix()
{
    // Every deck, since one action (crossfader, linked strips) moves several.
    for (int d = 1; d <= kDecks; ++d)
        reportDeckInMix(d, false);
    updateRecordingEventsForAllDecks();
}

void BassControl::reportDeckInMix(int deckNumber, bool playing)
{
    // Heard: the volume (0-100) times the crossfader gain is above 1 while a track is
    // ready or playing.
    Deck* deckObject = deck(deckNumber);
    if (!deckObject)
        return;
    const BassStream* s = stream(deckNumber);
    // A caller that has just received the play state passes it in, so a deck that started this
    // moment counts even if it does not yet call itself ready.
    const bool ready = s && s->isTrackLoaded() && (playing || s->isTrackReadyToPlay());
    // A volume of 100 at a fade of 0.5 gives 50 and is heard; a volume of 1 at full fade gives
    // exactly 1 and is not. An installed deck that has no player is reported as not heard.
    sendProperty(AUDIO_PROPERTY_62, deckNumber, ready && deckObject->getDeckVolume() * deckObject->getFade() > 1.0f);
}

// Must run before the new level is set, because it needs the old one to see a fader leave the
// closed position. A move from 0 to 10 arrives as 0.1 against a current 0 and starts the deck. The
// volume passed in runs from 0 to 1, while the deck's own runs from 0 to 100.
void BassControl::updateFaderStart(int deckNumber, double volume)
{
    BassStream* s = stream(deckNumber);
    if (!s || !global_settings.deck.get().faderStart)
        return;
    const double current = s->getDeckVolume() / 100.0;
    const bool playing = s->isTrackPlaying();
    if (volume < 0.001 && playing) {
        // Closed: the deck stops at once and waits on its cue.
        s->pause();
        s->proxy().pause(true);
        s->goToStartCue();
    } else if (volume >= 0.05 && current < 0.001 && !playing) {
        startPlaying(s);
    }
}

bool BassControl::startPlaying(BassStream* s)
{
    // Play during a held cue latches the start: the deck reports plain playing and the
    // cue button's release leaves it running.
    s->setCueing(false);
    return s->play(s->isSyncEnabled(), false, false);
}

// Carries out one action on an already resolved deck. The result says whether something was done,
// and the caller uses it to decide on the report of heard decks. Mixer controls need just a Deck;
// transport, gain and cue also need the player.
bool BassControl::dispatchDeckAction(UIActionEnum action, int deckNumber, control_value& value)
{
    Deck* d = deck(deckNumber);
    if (!d)
        return false;
    BassStream* s = stream(deckNumber);
    switch (action) {
    case load:
        // Returns true as soon as the load is asked for; whether the file opens is known later, in
        // the callback given to OpenStream.
        if (s)
            loadTrack(deckNumber, value);
        return s != nullptr;
    case play:
        return s && startPlaying(s);
    case pause:
        return s && s->pause();
    case stop:
        return s && s->stop();
    // A toggle pauses a playing deck and starts a stopped one. A plain value sets the state
    // instead: 1 starts, and 0 without a press pauses.
    case play_pause:
        if (!s)
            return false;
        // A skin play button presses with the value 0: like "auto", it toggles.
        if ((value.kind == CONTROL_AUTO || (value.pressed && value.number == 0.0)) ? s->isSourcePlaying()
                                                                                    : value.number == 0.0)
            return s->pause();
        return startPlaying(s);
    case gain: {
        if (!s)
            return false;
        // The player keeps its gain as a plain number, so a property with the range -96 to 12 is
        // made on the spot, to let relative and absolute values be worked out as for the other
        // knobs.
        AudioProperty gainProp(-96.0, 12.0, 0.0);
        gainProp.value = s->getGain();
        s->setGain(float(getNewAudioPropertyValue(value, &gainProp, 0.0, false)));
        takeLinkedMixersActions(gain, deckNumber);
        return true;
    }
    case cue_stop:
    case cue_play:
        if (!s)
            return false;
        cueAction(action, deckNumber, value);
        return true;
    case level: {
        const double level = getNewAudioPropertyValue(value, &m_levelProps[size_t(deckNumber - 1)], 0.0, true);
        // This order is needed: fader start compares with the old level, the linked strips then
        // copy the new one, and the headphone levels are updated when all of them are set.
        updateFaderStart(deckNumber, level / 100.0);
        setDeckLevel(deckNumber, level);
        takeLinkedMixersActions(UIActionEnum::level, deckNumber);
        UpdateMonitorVolumes();
        return true;
    }
    case bass:
    case medium:
    case high: {
        AudioProperty* knob = d->eqKnob(eqBand(action));
        if (!knob)
            return false; // no equaliser on this deck
        d->setEQKnob(eqBand(action), float(getNewAudioPropertyValue(value, knob, 0.0, true)));
        takeLinkedMixersActions(action, deckNumber);
        return true;
    }
    case kill_bass:
    case kill_medium:
    case kill_high: {
        const int band = eqBand(action);
        if (!d->eqKnob(band))
            return false;
        // A momentary kill holds while pressed; "auto" and a skin switch's press (the value
        // 0, as the play button sends) toggle; other values set it.
        bool on = value.number != 0.0;
        if (value.temporary)
            on = value.pressed;
        else if (value.kind == CONTROL_AUTO || (value.pressed && value.number == 0.0))
            on = !d->isEQKilled(band);
        d->setEQKill(band, on);
        takeLinkedMixersActions(action, deckNumber);
        return true;
    }
    case pfl_select:
        d->m_prelisten = !d->m_prelisten;
        sendProperty(AUDIO_PROPERTY_63, deckNumber, d->m_prelisten);
        UpdateMonitorVolumes();
        // Linked decks take over this deck's new state and do not toggle their own, so both end up
        // the same even if they differed before.
        takeLinkedMixersActions(pfl_select, deckNumber);
        return true;
    case link_mixers:
        toggleLinkMixers(deckNumber);
        return true;
    case crossfader_toggle_source_left:
    case crossfader_toggle_source_right:
    case crossfader_set_value_source_left:
    case crossfader_set_value_source_right: {
        const bool left = action == crossfader_toggle_source_left || action == crossfader_set_value_source_left;
        const bool toggle = action == crossfader_toggle_source_left || action == crossfader_toggle_source_right;
        const cf_pos_enum side = left ? CF_POS_LEFT : CF_POS_RIGHT;
        // The toggle actions flip the side and the set actions take it from the value. The
        // crossfader is then applied again, as the deck's gain depends on its sides, and the
        // report reads the result back from the deck.
        d->setCFPos(side, toggle ? !d->getCFPos(side) : value.number != 0.0);
        setCrossfader(m_storedCrossfader);
        sendProperty(left ? AUDIO_PROPERTY_64 : AUDIO_PROPERTY_65, deckNumber, d->getCFPos(side));
        return true;
    }
    default:
        return false;
    }
}

void BassControl::loadTrack(int deckNumber, const control_value& value)
{
    BassStream* s = stream(deckNumber);
    const QString path = value.text;
    if (path.endsWith(QLatin1String(".djs"), Qt::CaseInsensitive)) {
        // Sample packs go to the deck's samplers.
        s->setDeckMode(PANEL_DECK_SAMPLERS);
        s->loadSamplePack(path);
        return;
    }
    // A file that can't be played is refused before the deck lets go of its track.
    if (!BassStream::canOpenTrack(path)) {
        const QString text = BassStream::openFailureText(path, BassStream::tr("Unsupported file format."));
        recieved_error(DJERROR_NOTICE, deckNumber,
            QVariant::fromValue(UIDJError(DJERROR_NOTICE, text, 95, deckNumber)));
        return;
    }
    // A temporary load does not count as interrupting playback, so this is false for it even when
    // the deck was playing.
    const bool wasPlaying = !value.temporary && s->isTrackLoaded() && s->isTrackPlaying();
    // A temporary load gives back what the last real load replaced: its loop and stems.
    QPair<double, double> loop {-1.0, -1.0};
    // The defaults are no loop and all four stems on. They are replaced only when a temporary load
    // finds something saved for this same deck.
    QList<int> stems {0, 1, 2, 3};
    if (value.temporary && m_savedLoad.deck == deckNumber) {
        loop = {m_savedLoad.loopStart, m_savedLoad.loopEnd};
        stems = m_savedLoad.stems;
    } else if (!value.temporary && s->isTrackLoaded()) {
        // There is one saved record for the whole engine, not one per deck, so a real load on
        // another loaded deck overwrites it; hence the deck number is stored and checked.
        // Temporary loads do not write it.
        m_savedLoad.deck = deckNumber;
        m_savedLoad.playing = s->isTrackPlaying();
        m_savedLoad.position = s->getSecPosition();
        m_savedLoad.loopStart = s->isLooping() ? s->GetLoopStartInSeconds() : -1.0;
        m_savedLoad.loopEnd = s->isLooping() ? s->GetLoopEndInSeconds() : -1.0;
        m_savedLoad.path = s->loadedTrack().media.path;
        m_savedLoad.stems = s->getActiveStems();
    }
    // The callback may run after this method has returned, so it captures its values by copy;
    // `value` is a reference parameter and would not last.
    s->OpenStream(
        path,
        [this, deckNumber, wasPlaying, value, loop, stems](bool ok) {
            // A failed open is reported by the deck itself ("Unsupported file format.", error 8,
            // priority 95) and reaches the interface through the error relay.
            if (!ok)
                return;
            completeLoad(deckNumber, wasPlaying, value, loop, stems);
        },
        false, 0, true);
    if (s->isSyncEnabled())
        SyncDeck(s, true, false);
}

// Splits the work in two: the CueButton decides from the press or release what should happen, and
// the switch below carries that step out on the deck. The button keeps its state per deck between
// press and release.
void BassControl::cueAction(UIActionEnum action, int deckNumber, const control_value& value)
{
    BassStream* s = stream(deckNumber);
    if (!s || !s->hasPlayableSource())
        return;
    ScratcherProxy& proxy = s->proxy();
    CueButton& button = m_cueButtons[size_t(deckNumber - 1)];
    // The deck's cue 0 is the one main cue of a track; a deck playing its input back from
    // the time-shift ring keeps no cues, so the button keeps that one.
    if (s->isTrackLoaded())
        button.setCue(cueSeconds(deckNumber));
    CueButton::Step step;
    // A release is a temporary value that is no longer pressed. Everything else counts as a press,
    // including a plain action without a button.
    if (value.temporary && !value.pressed) {
        step = button.release(s->isCueing());
    } else {
        const double position = proxy.samples2Seconds(proxy.getPosition().second);
        const auto mode = action == cue_play ? CueButton::PlayOnRelease : CueButton::StopOnRelease;
        step = button.press(
            mode, value.temporary, s->isSourcePlaying(), position, s->loadedTrack().bpmResults.beats, m_snapSize);
    }
    const auto frames = int64_t(proxy.seconds2Samples(step.seconds));
    switch (step.kind) {
    case CueButton::Step::None:
        return;
    case CueButton::Step::ReturnAndStop:
    case CueButton::Step::ReleaseReturn:
        // Stopped before it is moved, so that the deck does not play on from the cue for a moment.
        s->pause();
        proxy.pause(true); // no brake: the deck stands on the cue at once
        proxy.setPosition(frames, true);
        s->setCueing(false);
        sendProperty(AUDIO_PROPERTY_7, deckNumber, false);
        return;
    case CueButton::Step::SetCue:
        // The deck is moved to the cue's position as well as storing it, because the step's
        // position may differ from where the deck stood, for example after fitting to a beat.
        proxy.setPosition(frames, true);
        s->setCue(0, step.seconds, false);
        return;
    case CueButton::Step::HoldPlay:
        // Started as a held play (state 3); play() clears the flag, so it is set again after.
        s->setCueing(true);
        s->play(s->isSyncEnabled(), false, false);
        s->setCueing(true);
        sendProperty(AUDIO_PROPERTY_7, deckNumber, true);
        return;
    // Play was latched during the hold, so the deck keeps running. Nothing restarts it, and the
    // change from held to plain playing is therefore sent by hand.
    case CueButton::Step::ReleaseContinue:
        s->setCueing(false);
        sendProperty(AUDIO_PROPERTY_7, deckNumber, false);
        sendProperty(AUDIO_PLAY_STATE, deckNumber, int(AUDIO_PLAY_STATE_PLAYING));
        return;
    }
}

// Sends the whole state again for views and controllers that have just appeared. The messages go
// through the cache, so they leave together with the next monitor tick.
void BassControl::refreshUi()
{
    updateAbletonLinkPeerState(-1);
    sendProperty(AUDIO_PROPERTY_157, 0, int(m_mixer.crossfader_curve));
    sendProperty(AUDIO_PROPERTY_159, 0, m_mixer.crossfader_enabled);
    sendMixerProperty(AUDIO_MASTER_VOLUME, m_masterVolume);
    sendMixerProperty(AUDIO_CROSSFADER, m_crossfader);
    sendMixerProperty(AUDIO_BASS_FADER, m_bandFaders[0]);
    sendMixerProperty(AUDIO_MEDIUM_FADER, m_bandFaders[1]);
    sendMixerProperty(AUDIO_HIGH_FADER, m_bandFaders[2]);
    sendMixerProperty(AUDIO_MIC_VOLUME, m_micVolume);
    sendMixerProperty(AUDIO_PROPERTY_52, m_headphoneLevelProp);
    sendMixerProperty(AUDIO_PROPERTY_53, m_headphoneMixProp);
    sendProperty(AUDIO_SNAP_SIZE, 0, m_snapSize);
    refreshEffectUnits();
    for (int d = 1; d <= kDecks; ++d) {
        const Deck* deckObject = deck(d);
        if (!deckObject)
            continue;
        sendProperty(AUDIO_PROPERTY_63, d, deckObject->m_prelisten);
        sendProperty(AUDIO_PROPERTY_64, d, deckObject->getCFPos(CF_POS_LEFT));
        sendProperty(AUDIO_PROPERTY_65, d, deckObject->getCFPos(CF_POS_RIGHT));
        // The partner is two decks away: 3 for deck 1, 4 for 2, 1 for 3 and 2 for 4.
        sendProperty(AUDIO_PROPERTY_162, d, isLinked(d, d > 2 ? d - 2 : d + 2));
        BassStream* s = stream(d);
        if (!s)
            continue;
        s->sendProperties(); // the effect units and filter effects included
        dj::InUseDualData inUse;
        inUse.inUse = s->wasInUseDual();
        inUse.wasPlaying = s->wasPlayingBeforeInUseDual();
        fillInUseDualData(*s, inUse);
        sendProperty(AUDIO_PROPERTY_175, d, QVariant::fromValue(inUse));
        s->sendSamples(currentSamplerSlot(d));
        s->sendStemsStates();
    }
    reportDecksInMix();
    sendMasterEnergyLevel(); // nothing while the library targets an energy level
    // The index counts from 0 with -1 for none, so adding 1 gives the deck number, or 0 when there
    // is no master.
    sendProperty(AUDIO_MASTER_DECK, m_masterDeckIndex + 1, m_masterDeckIndex + 1);
    sendProperty(AUDIO_PITCH_RANGE, 0, m_pitchRangeIndex);
    sendProperty(AUDIO_PROPERTY_56, 0, int(m_automix));
    reportAutomix();
    sendProperty(AUDIO_PROPERTY_127, 0, m_clock->getBPM(false));
    sendProperty(AUDIO_PROPERTY_134, 0, m_autoMaster);
    // The three panels' properties are addressed by counting up from AUDIO_PROPERTY_138, so their
    // enum values must stay next to each other and in the panels' order.
    for (int panel = 0; panel < 3; ++panel)
        sendProperty(AUDIOEnum(AUDIO_PROPERTY_138 + panel), 0, m_panels[size_t(panel)]);
    sendProperty(AUDIO_PROPERTY_141, 0, m_layoutMode);
}

// Adds the deck's present switches to the record. The in-use and was-playing fields are not
// touched here; the caller fills them in.
void BassControl::fillInUseDualData(const BassStream& s, dj::InUseDualData& data)
{
    data.sync = s.isSyncEnabled();
    data.keyLock = s.getKeylock();
    data.loop = s.isLooping();
    data.slip = s.getSlipMode();
}

} // namespace dj::audio
