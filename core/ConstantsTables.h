#pragma once

// The shared constants tables, defined once for the whole program.

#include <QString>
#include <array>
#include <cstdint>
#include <span>

namespace dj {

// Keys by number: 0-11 the major keys from A up by semitones, 12-23 the minor keys from a.
inline constexpr int KEY_COUNT = 24;
extern const std::array<const char*, KEY_COUNT> key_name; // "A  Maj" ... "g# min"
extern const std::array<const char*, KEY_COUNT> open_key_name; // "4D" ... "6m"
extern const std::array<const char*, KEY_COUNT> camelot_key_name; // "11B" ... "1A"
extern const std::array<const char*, KEY_COUNT> openKeyColors; // "#0081ff" ... (QColor::fromString)

// The 39 track columns of the library lists, by column number.
inline constexpr int TRACK_COLUMN_COUNT = 39;
extern const std::array<const char*, TRACK_COLUMN_COUNT> trackColumnTitles;

struct TrackColumnOrder
{
    int column;
    int width; // pixels, 0 = automatic
};
// Default visual order of the columns with their default widths.
extern const std::array<TrackColumnOrder, TRACK_COLUMN_COUNT> trackColumnDefaultOrder;

struct TrackColumnSizing
{
    bool fixed; // not resizable
    int minimumWidth;
    const char* sample; // text whose width the column needs; may be empty
};
// Sizing of each column, by column number.
extern const std::array<TrackColumnSizing, TRACK_COLUMN_COUNT> trackColumnSizing;
bool trackColumnDefaultVisible(int column);

// Search-by keys; key n is bit n of the search mask.
inline constexpr int SEARCH_KEY_COUNT = 11;
extern const std::array<const char*, SEARCH_KEY_COUNT> searchByKeys;

// Colour names of the pad colours, by PadColors number.
extern const std::array<const char*, 9> colorNames;
// PadColors number of a colour name (any case); -1 when unknown.
int colorNumberByName(const QString& name);
// Name of a pad colour 0-8; empty outside.
QString padColorToString(int color);

// Tempo-detection ranges, indexed by the general setting "bpm-range".
struct BpmDetectionRange
{
    int32_t id;
    double min;
    double max;
    const char* label;
};
inline constexpr int BPM_DETECTION_RANGE_COUNT = 8;
extern const std::array<BpmDetectionRange, BPM_DETECTION_RANGE_COUNT> bpm_detection_ranges;

// Interface languages: code and name in the language itself (UTF-8).
struct InterfaceLanguage
{
    const char* code;
    const char* name;
};
inline constexpr int LANGUAGE_COUNT = 14;
extern const std::array<InterfaceLanguage, LANGUAGE_COUNT> interfaceLanguages;
// The row of the language a stored suffix or a locale name ("fr", "pt_BR") names: the last
// row whose code occurs in it. A name without any code ("", "C", "sv_SE") runs the interface
// untranslated, in English: row 0.
int interfaceLanguageRow(const QString& name);

// Pitch ranges in percent, indexed by the audio setting "pitch-range".
extern const std::array<int, 10> pitchRanges;

// Sample bit depths offered for recordings and exports.
struct BitDepthRow
{
    int bits;
    bool floatingPoint;
    const char* label;
};
extern const std::array<BitDepthRow, 3> bitDepths;

// Slip cool-down choices (enum_SlipCoolDown): shown name and length in beats.
struct SlipCoolDownRow
{
    const char* name;
    double beats;
};
extern const std::array<SlipCoolDownRow, 5> slipCoolDownTable;

// The deck layouts offered by the layout chooser, by row (the row travels as the kind of
// the show_layout_id value).
struct DeckLayoutRow
{
    const char* name;
    bool verticalWaveforms;
    bool samplersOnDecks34;
    bool fourDecks;
    bool browserOnly;
};
inline constexpr int DECK_LAYOUT_COUNT = 7;
inline constexpr int DECK_LAYOUT_PREPARE = 6;
extern const std::array<DeckLayoutRow, DECK_LAYOUT_COUNT> deckLayoutTable;

// Style sheets shared by many dialogs and widgets.
QString commonDialogStyleSheet();
QString pushButtonStyleSheet();
// The choice lists of skin buttons, the audio-element settings and the template boxes.
QString comboBoxStyleSheet();

} // namespace dj
