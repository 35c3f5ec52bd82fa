#pragma once

// Name tables shared by the slider and the visual element: shapes and directions (both),
// drawing types and value kinds (visual element). Names are matched exactly.
#include <QString>
#include <array>

namespace dj::view {

enum class VisualShapeEnum {
    none = -1,
    horizontal = 0,
    vertical,
    circle,
    round,
    progress,
    horizontal_double,
    vertical_hidden
};

enum class VisualDirectionEnum { none = -1, up = 0, down, left, right, cw, ccw };

enum class VisualTypeEnum {
    none = -1,
    onoff = 0,
    transparent,
    linear,
    rotation,
    custom,
    length_in_circles,
    length_in_segments
};

enum class VisualKindEnum {
    none = -1,
    beat = 0,
    rotation,
    arm,
    level,
    level_left,
    level_right,
    cpu,
    position,
    sample_position,
    progress,
    album_art,
    battery,
    equalizer_onoff,
    loop_onoff,
    cue_onoff,
    cue_loop_onoff,
    sampler_onoff,
    sample_mode1,
    sample_mode2,
    sample_mode3,
    sample_mode4,
    sequencer_onoff,
    fx_onoff,
    recording_buffer,
    crossfader_toggle_source_left,
    crossfader_toggle_source_right
};

struct VisualNameRow
{
    const char* name;
    const char* description;
};

extern const std::array<VisualNameRow, 7> visualShapeNames;
extern const std::array<VisualNameRow, 6> visualDirectionNames;
extern const std::array<VisualNameRow, 7> visualTypeNames;
extern const std::array<VisualNameRow, 26> visualKindNames;

// Exact, case-sensitive look-ups; `none` for a name in no row.
VisualShapeEnum visualShapeByName(const QString& name);
VisualDirectionEnum visualDirectionByName(const QString& name);
VisualTypeEnum visualTypeByName(const QString& name);
VisualKindEnum visualKindByName(const QString& name);

// "down", "left" and "ccw" grow the other way.
inline bool isInvertedDirection(VisualDirectionEnum d)
{
    return d == VisualDirectionEnum::down || d == VisualDirectionEnum::left || d == VisualDirectionEnum::ccw;
}

} // namespace dj::view
