#pragma once

// The value records that travel between the engine, the decks, the library and the
// interface inside QVariants. All are plain values, copied whole, and registered as meta
// types by registerCoreMetaTypes() (MetaTypes.h).

#include "core/Constants.h"
#include "core/DJErrorEnum.h"
#include "core/Enums.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace dj {

// A user message: the value of every send_error.
struct UIDJError
{
    int32_t code = DJERROR_NONE;
    QString text; // translated, shown to the user
    int32_t priority = DJERROR_NO_ALERT_PRIORITY; // smaller is more important
    int32_t deck = 0;

    UIDJError() = default;
    UIDJError(int32_t c, const QString& t, int32_t p, int32_t d = 0)
        : code(c)
        , text(t)
        , priority(p)
        , deck(d)
    { }

    bool isAlert() const { return priority < DJERROR_NO_ALERT_PRIORITY && !text.isEmpty(); }
    friend bool operator==(const UIDJError&, const UIDJError&) = default;
};

// One cue point, hot cue, saved loop or analysed section of a track. Number 0 is the main
// cue, 1 and up hot cues, 1000 and up analysed sections.
struct AudioCue
{
    QString path;
    int32_t number = -1;
    double position = -1.0; // seconds
    int64_t positionFrames = -1; // sample frames at the track's rate
    QString name;
    float loopLength = 0.0f; // beats; 0 for a plain cue
    int32_t color = PAD_RED;
    bool savedLoop = false;

    bool isEmpty() const { return number < 0; }
    // The frame position is derived from the seconds and takes no part.
    friend bool operator==(const AudioCue& a, const AudioCue& b)
    {
        return a.path == b.path && a.number == b.number && a.position == b.position && a.name == b.name
            && a.color == b.color && a.savedLoop == b.savedLoop && a.loopLength == b.loopLength;
    }
};
using AudioCueMap = QMap<int, AudioCue>;

inline constexpr int CUE_MAIN = 0;
inline constexpr int CUE_FIRST_SECTION = 1000;

// One beat of a grid.
struct BeatInfo
{
    double beatValue = 0.0; // 0 in analysis results and grids built by the deck
    double position = 0.0; // seconds
    double bpm = 0.0; // tempo at this beat
    float trackerValue = 0.0f;

    friend bool operator==(const BeatInfo&, const BeatInfo&) = default;
};

struct AUDIOKeyResults
{
    int32_t key = -1; // 0-11 majors from A, 12-23 minors from a; -1 none
    float strength = 0.0f;
    float confidence = 0.0f;
    QString path;
    bool replace = false;

    friend bool operator==(const AUDIOKeyResults&, const AUDIOKeyResults&) = default;
};

// Tempo analysis results and beat grid of a track.
struct AUDIOBPMResults
{
    double bpm = 90.0; // analysis writes -1 for "none"
    int32_t timeSignature = -1; // also read as the first-beat second
    int32_t downbeat = -1; // index into beats of a bar start
    double firstBeat = 0.0; // seconds
    QString path;
    bool replace = false;
    QList<BeatInfo> beats; // time order; empty = no grid
    QList<AudioCue> sections;
    bool smoothing = true; // variable-tempo smoothing

    bool hasGrid() const { return !beats.isEmpty(); }
    // Stores a beat list. With smooth, runs of beats whose tempo stays within 0.01 BPM of
    // each other get their mean tempo, to the end of the four-beat group; without it every
    // beat but the last takes beat 0's tempo. A non-empty list sets the first beat.
    void setBeats(const QList<BeatInfo>& list, bool smooth);
    // A grid around a new first beat. Without `variable` the list is dropped and, with a
    // tempo, rebuilt as one beat every 60 / bpm seconds from the first beat to `endSeconds`;
    // a kept list loses its beats after `endSeconds`.
    void setFirstBeat(int downbeatIndex, bool variable, double firstBeatSeconds, double endSeconds);
    friend bool operator==(const AUDIOBPMResults&, const AUDIOBPMResults&) = default;
};

// The media description of a track, filled by tag reading and the library.
struct AudioMediaInfo
{
    int32_t deck = 0;
    QString path;
    QString fileName;
    QString artist;
    QString title;
    QString album;
    QString genre;
    QString year;
    QString comment;
    QString trackNumber;
    QString composer;
    QString albumArtist;
    float bpm = 0.0f; // 0 unknown
    double length = 0.0; // seconds
    double bitrate = 0.0; // kbit/s
    float sampleRate = 0.0f;
    QImage cover;
    QString coverPath;
    int32_t key = -1;
    int32_t keyValue1 = 0;
    int32_t keyValue2 = 0;
    double firstBeat = 0.0;
    QByteArray waveform; // 8192 bytes for an analysed track
    AudioCueMap cues;
    int32_t rating = 0; // 0-5
    float gain = -9999.0f; // never measured
    float danceability = 0.0f;
    QString source; // item identifier or source (URL or path)
    QString id; // demo entries

    friend bool operator==(const AudioMediaInfo&, const AudioMediaInfo&) = default;
};

inline constexpr float GAIN_NOT_MEASURED = -9999.0f;

// A deck's loaded-track record.
struct AUDIOTrackInfo
{
    AudioMediaInfo media;
    AUDIOKeyResults keyResults;
    AUDIOBPMResults bpmResults;
    int32_t timeSignature = -1;
    bool analysed = false;
    bool firstBeatEdit = false;
    float analysedGain = GAIN_NOT_MEASURED; // dB

    // The empty record of a deck without a track: length -1, tempo 90.
    AUDIOTrackInfo() { media.length = -1.0; }

    bool isEmpty() const { return media.path.isEmpty(); }

    // Automix mix-in and mix-out points in seconds, from the analysed section markers
    // (cues from CUE_FIRST_SECTION on) snapped to 8-beat phrases counted from the first
    // beat. In: the earliest section after the first (0 with fewer than 4 markers). Out:
    // the latest section (-1 with fewer than 3 markers).
    double getAutomixInPoint() const;
    double getAutomixOutPoint() const;

    friend bool operator==(const AUDIOTrackInfo&, const AUDIOTrackInfo&) = default;
};

// A loop report; the slicer report reuses start, length and beats for its slice.
struct AUDIOLoop
{
    double start = -1.0; // seconds; -1 none
    double length = 0.0; // seconds; 0 none
    double beats = 1.0;
    bool cueLoop = false;
    bool loopRoll = false;
    bool loopInMove = false;
    bool loopOutMove = false;
    bool loopInEdit = false;
    int32_t cueNumber = -1;

    bool isActive() const { return length > 0.0; }
    friend bool operator==(const AUDIOLoop&, const AUDIOLoop&) = default;
};

// Value of AUDIO_PROPERTY_1: a deck's track length or a sampler slot's sample length.
struct AUDIOLength
{
    double length = 0.0;
    bool fullStateReport = false;
    QString path; // track path (deck) or sample path (slot)

    friend bool operator==(const AUDIOLength&, const AUDIOLength&) = default;
};

struct AUDIOWaveformZoomLevel
{
    int32_t level = 0;
    double scale = 0.0;
    double uiValue = 0.0;

    friend bool operator==(const AUDIOWaveformZoomLevel&, const AUDIOWaveformZoomLevel&) = default;
};

struct AUDIOCircularBufferStatus
{
    double fillLevel = 0.0; // 0 ... 1

    friend bool operator==(const AUDIOCircularBufferStatus&, const AUDIOCircularBufferStatus&) = default;
};

// A property in its value form as sent to the interface.
struct AudioProp
{
    double uiValue = 0.0;
    double value = 0.0;
    double defaultValue = 0.0;
    bool flag = false; // the caller's flag, passed through
    bool uiValueSet = false; // the UI value is the property's last UI value (takeover pending)

    friend bool operator==(const AudioProp&, const AudioProp&) = default;
};

inline constexpr int EFFECT_PARAM_COUNT = 6;

struct AUDIOEffectParam
{
    double uiValue = 0.0;
    QString text;
    bool takeoverPending = false;

    friend bool operator==(const AUDIOEffectParam&, const AUDIOEffectParam&) = default;
};

// One effect slot of a bank as reported to the interface.
struct AUDIOEffectSlot
{
    int32_t position = 0;
    QString name;
    bool active = false;
    std::array<AUDIOEffectParam, EFFECT_PARAM_COUNT> params {};
    std::array<QString, EFFECT_PARAM_COUNT> friendlyTexts {};

    friend bool operator==(const AUDIOEffectSlot&, const AUDIOEffectSlot&) = default;
};

struct AUDIOEffects
{
    QList<AUDIOEffectSlot> effects; // slot order
    QList<int> order; // slot n -> entry position at n - 1
    int32_t current = 0;

    friend bool operator==(const AUDIOEffects&, const AUDIOEffects&) = default;
};

struct AUDIODoubleEffects
{
    QStringList names; // filter-FX slots 1-4
    int32_t selected = 0;

    friend bool operator==(const AUDIODoubleEffects&, const AUDIODoubleEffects&) = default;
};

struct AUDIOEffectBankActivationStatus
{
    float wetness0 = 0.0f;
    float wetness1 = 0.0f;
    bool manualOn0 = false;
    bool manualOn1 = false;
    bool macroOn0 = false;
    bool macroOn1 = false;

    friend bool operator==(const AUDIOEffectBankActivationStatus&, const AUDIOEffectBankActivationStatus&) = default;
};

struct AUDIOEffectLimitInfo
{
    int32_t index = 0; // deck, or bank - 1
    bool low = false;
    int32_t limit = 0; // interface scale
    int32_t parameter = 0;

    // The limit value itself takes no part: a report replaces the one for the same limit.
    friend bool operator==(const AUDIOEffectLimitInfo& a, const AUDIOEffectLimitInfo& b)
    {
        return a.index == b.index && a.low == b.low && a.parameter == b.parameter;
    }
};

// One cell of a sample pack.
struct SampleInfo
{
    QString title;
    QString artist;
    QString album;
    QString genre;
    QString year;
    QString file;
    QString color;
    QString key;
    float bpm = 0.0f;
    float length = 0.0f; // seconds
    int32_t type = SAMPLE_TRIGGER_LOOP;

    friend bool operator==(const SampleInfo&, const SampleInfo&) = default;
};

// Travels as the extra value of sample_cell_config.
struct SampleCellInfo
{
    int32_t cell = 0;
    SampleType type = SAMPLE_TRIGGER_LOOP;
    QString color;

    friend bool operator==(const SampleCellInfo&, const SampleCellInfo&) = default;
};

struct SamplerPageInfo
{
    int32_t pages = 1;
    int32_t current = 0;

    friend bool operator==(const SamplerPageInfo&, const SamplerPageInfo&) = default;
};

struct AUDIOSamplerSlotInfo
{
    int32_t slot = 1; // 1-4
    QStringList titles;
    QStringList paths;
    QStringList colors;
    QList<SampleType> types;
    int32_t current = -1;
    AudioProp volume;
    bool playing = false;
    bool recording = false;

    friend bool operator==(const AUDIOSamplerSlotInfo&, const AUDIOSamplerSlotInfo&) = default;
};

// Value of AUDIO_SAMPLES.
struct AUDIODeckSamplersInfo
{
    QList<AUDIOSamplerSlotInfo> entries; // slot order
    int32_t changedSlot = 0;
    SamplerPageInfo pages;

    friend bool operator==(const AUDIODeckSamplersInfo&, const AUDIODeckSamplersInfo&) = default;
};

// Value of AUDIO_PROPERTY_135.
struct AUDIOPackInfo
{
    int32_t mode = SAMPLE_PACK_SAVE_INFO; // SamplePackSave_enum
    AudioMediaInfo pack;
    SampleType defaultType = SAMPLE_TRIGGER_LOOP;
    QList<QList<SampleInfo>> cells; // outer: slot - 1, inner: cell - 1
    QString coverPath;
    float quantizationSize = 1.0f;
    bool quantization = true;

    friend bool operator==(const AUDIOPackInfo&, const AUDIOPackInfo&) = default;
};

struct AUDIOSlicer
{
    QList<int> slices; // active slice numbers, from 1

    friend bool operator==(const AUDIOSlicer&, const AUDIOSlicer&) = default;
};

struct AudioStem
{
    int32_t stem = STEM_VOICE; // StemOutputMode; STEM_ALL with deck -1 = every stem
    bool on = false;

    friend bool operator==(const AudioStem&, const AudioStem&) = default;
};

// State of a deck taken over by a dual-deck controller.
struct InUseDualData
{
    bool inUse = false;
    QVariant cues; // AudioCueMap
    bool loop = false;
    int32_t slipCoolDown = SLIP_COOLDOWN_OFF;
    bool sync = false;
    bool slip = false;
    bool preListen = false;
    bool acappella = false;
    bool instrumental = false;
    bool wasPlaying = false;
    bool keyLock = false;

    friend bool operator==(const InUseDualData&, const InUseDualData&) = default;
};

// Value of AUDIO_PROPERTY_45.
struct AudioRecord
{
    QString path;
    int32_t state = 0; // 1 recording

    friend bool operator==(const AudioRecord&, const AudioRecord&) = default;
};

// Value of AUDIO_PROPERTY_120.
struct AudioEncodeData
{
    int32_t state = 0; // 1 running, 2 finished, 3 error
    UIDJError error;
    QString path;
    float percent = 0.0f;

    friend bool operator==(const AudioEncodeData&, const AudioEncodeData&) = default;
};

struct AutomixData
{
    int32_t currentTrack = 0;
    bool countPlayed = false;
    int32_t trackCount = 0;
    int32_t playedCount = 0;

    friend bool operator==(const AutomixData&, const AutomixData&) = default;
};

// One entry of the analysis queue; entries are equal, and hash, by path alone.
struct stAnalyzeTracksPriority
{
    QSet<AnalyzeType> types;
    QString path; // local file or a streaming pseudo-path
    enAnalyzePriority priority = ANALYZE_PRIORITY_LOW;
    int32_t deck = 0; // 0 for library requests
    bool replaceResults = false;
    float bpm = 0.0f; // known tempo, carried along
    int32_t gridMode = 1; // 1 linear, otherwise dynamic

    friend bool operator==(const stAnalyzeTracksPriority& a, const stAnalyzeTracksPriority& b)
    {
        return a.path == b.path;
    }
};
inline size_t qHash(const stAnalyzeTracksPriority& entry, size_t seed = 0) noexcept
{
    return qHash(entry.path, seed);
}

// Value of AUDIO_ANALYZE_MESSAGE.
struct AudioAnalyzeData
{
    QSet<AnalyzeType> types;
    int32_t kind = 0; // 1 progress, 2 finished, 3 error
    UIDJError error;
    QString path;
    float progress = 0.0f; // percent
    float bpm = 0.0f;
    int32_t key = 0;
    bool replaceResults = false;
    int32_t done = 0;
    int32_t total = 0;
    float loudness = 0.0f;
    int32_t sampleRate = 0;
    float danceability = 0.0f;
    QByteArray waveform;

    friend bool operator==(const AudioAnalyzeData&, const AudioAnalyzeData&) = default;
};

// Value of every position message. Every entry is -1 (none) until the engine fills it;
// a failed conversion from QVariant gives this default too.
struct AudioSongPos
{
    static constexpr int DECKS = 4;
    static constexpr int SLOTS = 4;
    using DeckValues = std::array<double, DECKS>;

    static constexpr DeckValues none() { return {-1.0, -1.0, -1.0, -1.0}; }
    static constexpr std::array<DeckValues, DECKS> noneGrid() { return {none(), none(), none(), none()}; }

    DeckValues deckPositions = none(); // seconds
    DeckValues deckBeatProgress = none();
    DeckValues deckBarPositions = none(); // 0 <= x < 4
    DeckValues deckTempoRatios = none(); // 1 = at master, 0 none
    DeckValues deckSlipPositions = none();
    DeckValues deckBeatOffsets = none();
    DeckValues deckBeatPhases = none();
    std::array<double, 2> beatCounters = {-1.0, -1.0}; // decks 1 and 2
    double generalBeatCounter = -1.0;
    double masterBarPosition = -1.0; // -1 unless the clock runs or Link is on
    double masterBeatSource = -1.0;
    std::array<DeckValues, DECKS> slotPositions = noneGrid(); // [deck - 1][slot - 1], seconds
    std::array<std::array<int32_t, SLOTS>, DECKS> slotSampleIndexes
        = {{{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}}};
    std::array<DeckValues, DECKS> slotQuantizeProgress = noneGrid(); // [0, 1) or -1

    // Readers by deck number 1-4 (and slot 1-4); -1 outside.
    double deckPosition(int deck) const { return validDeck(deck) ? deckPositions[deck - 1] : -1.0; }
    double beatProgress(int deck) const { return validDeck(deck) ? deckBeatProgress[deck - 1] : -1.0; }
    double slotPosition(int deck, int slot) const
    {
        return validDeck(deck) && validSlot(slot) ? slotPositions[deck - 1][slot - 1] : -1.0;
    }
    int slotSampleIndex(int deck, int slot) const
    {
        return validDeck(deck) && validSlot(slot) ? slotSampleIndexes[deck - 1][slot - 1] : -1;
    }

    static constexpr bool validDeck(int d) { return d >= 1 && d <= DECKS; }
    static constexpr bool validSlot(int s) { return s >= 1 && s <= SLOTS; }

    friend bool operator==(const AudioSongPos&, const AudioSongPos&) = default;
};

// Value of AUDIO_PITCH from the engine: block 0 the master, 1-4 the decks.
struct FullPitchInfo
{
    struct Block
    {
        double pitchUI = UI_MID;
        double pitchPercent = 0.0;
        double rate = 1.0;
        double tempo = 0.0;
        double pitchFactor = 1.0; // speed ratio
        double baseBpm = 0.0;
        bool takeoverPending = false;

        friend bool operator==(const Block&, const Block&) = default;
    };
    std::array<Block, 5> blocks {};

    // The master tempo: product of the master block's two factors.
    double masterTempo() const { return blocks[0].tempo * blocks[0].pitchFactor; }
    friend bool operator==(const FullPitchInfo&, const FullPitchInfo&) = default;
};

// Levels of channels 0-4 for the visuals, 0 ... 1, with the engine's load and the
// machine's battery, sent together every monitor tick.
struct VisualsSource
{
    std::array<float, 5> left {};
    std::array<float, 5> right {};
    float engineLoad = 0.0f; // fraction of real time the engine used
    float battery = 1.0f; // 0 ... 1; 1 without a battery
    std::array<float, 4> beatIntensity {}; // decks 1-4: 1 on the beat falling to 0, 0 while stopped

    float beatIntensityOf(int deck) const { return deck >= 1 && deck <= 4 ? beatIntensity[size_t(deck - 1)] : 0.0f; }

    friend bool operator==(const VisualsSource&, const VisualsSource&) = default;
};

// Value of AUDIO_PROPERTY_118: set while the recording-options dialog is open. The
// recorder keeps one copy and reads it on the engine thread; the window sets and clears it.
using RecordingDialogFlag = std::shared_ptr<std::atomic<bool>>;

} // namespace dj

// The internal drag-and-drop payload ("application/quvara-dnd").
struct DragAndDropData
{
    int32_t source = 0; // deck number or channel
    QString path; // absolute path or track identifier

    friend bool operator==(const DragAndDropData&, const DragAndDropData&) = default;
};

Q_DECLARE_METATYPE(dj::UIDJError)
Q_DECLARE_METATYPE(dj::AudioCue)
Q_DECLARE_METATYPE(dj::BeatInfo)
Q_DECLARE_METATYPE(dj::AUDIOKeyResults)
Q_DECLARE_METATYPE(dj::AUDIOBPMResults)
Q_DECLARE_METATYPE(dj::AudioMediaInfo)
Q_DECLARE_METATYPE(dj::AUDIOTrackInfo)
Q_DECLARE_METATYPE(dj::AUDIOLoop)
Q_DECLARE_METATYPE(dj::AUDIOLength)
Q_DECLARE_METATYPE(dj::AUDIOWaveformZoomLevel)
Q_DECLARE_METATYPE(dj::AUDIOCircularBufferStatus)
Q_DECLARE_METATYPE(dj::AudioProp)
Q_DECLARE_METATYPE(dj::AUDIOEffects)
Q_DECLARE_METATYPE(dj::AUDIODoubleEffects)
Q_DECLARE_METATYPE(dj::AUDIOEffectBankActivationStatus)
Q_DECLARE_METATYPE(dj::AUDIOEffectLimitInfo)
Q_DECLARE_METATYPE(dj::SampleInfo)
Q_DECLARE_METATYPE(dj::SampleCellInfo)
Q_DECLARE_METATYPE(dj::SamplerPageInfo)
Q_DECLARE_METATYPE(dj::AUDIODeckSamplersInfo)
Q_DECLARE_METATYPE(dj::AUDIOPackInfo)
Q_DECLARE_METATYPE(dj::AUDIOSlicer)
Q_DECLARE_METATYPE(dj::AudioStem)
Q_DECLARE_METATYPE(dj::InUseDualData)
Q_DECLARE_METATYPE(dj::AudioRecord)
Q_DECLARE_METATYPE(dj::AudioEncodeData)
Q_DECLARE_METATYPE(dj::AutomixData)
Q_DECLARE_METATYPE(dj::AudioAnalyzeData)
Q_DECLARE_METATYPE(dj::stAnalyzeTracksPriority)
Q_DECLARE_METATYPE(dj::AudioSongPos)
Q_DECLARE_METATYPE(dj::FullPitchInfo)
Q_DECLARE_METATYPE(dj::VisualsSource)
Q_DECLARE_METATYPE(dj::RecordingDialogFlag)
Q_DECLARE_METATYPE(DragAndDropData)
