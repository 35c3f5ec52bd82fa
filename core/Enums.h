#pragma once

// The program-wide small enumerations. The large ones with name tables have headers of
// their own (UIActionEnum.h, AUDIOEnum.h, DJErrorEnum.h, SettingsCategory_enum.h).

#include <QMetaType>
#include <cstdint>

namespace dj {

// Kind of a control_value. The text form of each kind is in control_value.h.
enum ControlValueType_enum : int32_t {
    CONTROL_RESET = 0,
    CONTROL_AUTO = 1,
    CONTROL_CUT = 2,
    CONTROL_BOOST = 3,
    CONTROL_INCREMENT = 4,
    CONTROL_DECREMENT = 5,
    CONTROL_SET = 6,
    CONTROL_TEMPORARY = 7,
    CONTROL_STRING = 8,
    CONTROL_RANGE = 9,
};
inline constexpr int CONTROL_VALUE_TYPE_COUNT = 10;

// Bits of the learn mask held by the settings object.
enum LearnMode_enum : int32_t {
    LEARN_MODE_NONE = 0,
    LEARN_MODE_CONTROL = 1, // on-screen controls and browser commands report instead of acting
    LEARN_MODE_MIDI = 2, // input threads report every controller event
};

// Channel number of an action. Besides these: deck * 1000 + slot (1001-4004) addresses a
// sampler slot of a deck; values from 100000 carry the deck as value / 100000; 100-999 and
// 5000-99999 address no deck; 5-99 and values below -1 are ignored. For effect actions 1
// and 2 may name an effect unit instead of a deck: the meaning belongs to the action.
enum UIChannelIdEnum : int32_t {
    CHANNEL_ACTIVE = -1,
    CHANNEL_DEFAULT = 0,
    CHANNEL_DECK1 = 1,
    CHANNEL_DECK2 = 2,
    CHANNEL_DECK3 = 3,
    CHANNEL_DECK4 = 4,
};
inline constexpr int CHANNEL_SAMPLER_FACTOR = 1000;
inline constexpr int CHANNEL_DECK_FACTOR = 100000;

// Mode of a deck panel and its player; not stored by name.
enum UIPanelDeckMode : int32_t {
    PANEL_DECK_TRACK = 0,
    PANEL_DECK_SAMPLERS = 1,
    PANEL_DECK_EXTERNAL = 2,
    PANEL_DECK_IN_USE = 3,
};

// Pad and cue colours; the colour names table lists them by these numbers.
enum PadColors : int32_t {
    PAD_BLUE = 0,
    PAD_CYAN = 1,
    PAD_GREEN = 2,
    PAD_LIME = 3,
    PAD_RED = 4, // default of a new cue
    PAD_FUCHSIA = 5,
    PAD_WHITE = 6,
    PAD_ORANGE = 7,
    PAD_YELLOW = 8,
};
inline constexpr int PAD_COLOR_COUNT = 9;

enum SampleType : int32_t {
    SAMPLE_TRIGGER_LOOP = 0,
    SAMPLE_TRIGGER = 1,
    SAMPLE_GATE_LOOP = 2,
    SAMPLE_GATE = 3,
    SAMPLE_TOGGLE_LOOP = 4,
    SAMPLE_TOGGLE = 5,
};

constexpr bool isLoopSampleType(int type)
{
    return type >= 0 && type < 5 && type % 2 == 0;
}

enum SamplePackSave_enum : int32_t {
    SAMPLE_PACK_SAVE_SAMPLER_FILE = -1, // write the deck's sampler file
    SAMPLE_PACK_SAVE_INFO = 0, // pack-information dialog
    SAMPLE_PACK_SAVE_FOLDER = 1, // save as a pack folder
    SAMPLE_PACK_SAVE_EXPORT = 2, // export a ".djz" archive
};

// Slip cool-down choices; slipCoolDownBeats() in ConstantsTables.h gives their lengths.
enum enum_SlipCoolDown : int32_t {
    SLIP_COOLDOWN_OFF = 0,
    SLIP_COOLDOWN_HALF_BEAT = 1,
    SLIP_COOLDOWN_1_BEAT = 2,
    SLIP_COOLDOWN_2_BEATS = 3,
    SLIP_COOLDOWN_4_BEATS = 4,
};
inline constexpr int SLIP_COOLDOWN_COUNT = 5;

enum StemOutputType : int32_t {
    STEM_VOICE = 0,
    STEM_MELODY = 1,
    STEM_BASS = 2,
    STEM_DRUMS = 3,
};

enum StemOutputMode : int32_t {
    STEM_MODE_VOICE = 0,
    STEM_MODE_MELODY = 1,
    STEM_MODE_BASS = 2,
    STEM_MODE_DRUMS = 3,
    STEM_MODE_ACAPPELLA = 4,
    STEM_MODE_INSTRUMENTAL = 5,
};
// Stem index that, with deck -1, means every stem.
inline constexpr int STEM_ALL = 6;

enum AnalyzeType : int32_t {
    ANALYZE_BEATS = 0, // tempo and beat grid
    ANALYZE_KEY = 1,
    ANALYZE_SECTIONS = 2, // bars and downbeats
    ANALYZE_DANCEABILITY = 3, // energy
    ANALYZE_LOUDNESS = 4, // gain
    ANALYZE_WAVEFORM = 5,
    ANALYZE_CLEAR = 6, // clear stored analysis data; handled by the library, never by a worker
};

enum enAnalyzePriority : int32_t {
    ANALYZE_PRIORITY_LOW = 0,
    ANALYZE_PRIORITY_HIGH = 1,
};

enum BrowserFocusStates : int32_t {
    BROWSER_FOCUS_CATEGORIES = 0,
    BROWSER_FOCUS_TREE = 1,
    BROWSER_FOCUS_TRACKS = 2,
};

// Where the tracks of a browser selection come from.
enum StreamingServices : int32_t {
    STREAMING_LOCAL = 0,
    STREAMING_BEATPORT = 1,
    STREAMING_TIDAL = 3,
};

// Style of a track row's progress bar.
enum ProgressStyle_enum : int32_t {
    PROGRESS_STYLE_NONE = 0,
    PROGRESS_STYLE_ANALYSIS = 1,
    PROGRESS_STYLE_DOWNLOAD = 2,
};

} // namespace dj

Q_DECLARE_METATYPE(dj::ControlValueType_enum)
Q_DECLARE_METATYPE(dj::SampleType)
Q_DECLARE_METATYPE(dj::AnalyzeType)
