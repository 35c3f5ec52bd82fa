/*
 * Holds the texts by which shapes, directions, drawing types and value kinds are written, and
 * turns such a text into its enum value. Row i of a table stands for the enumerator with value i,
 * so the four tables and the enums must keep the same order. The four look-ups share one linear
 * search, byName, and differ in the table and enum they pass to it.
 */
#include "view/skin/VisualEnums.h"

namespace dj::view {

const std::array<VisualNameRow, 7> visualShapeNames = {{
    {"horizontal", "for a simple horizontal slider"},
    {"vertical", "simple vertical slider"},
    {"circle", "circular slider"},
    {"round", "knob-like button"},
    {"progress", "for a simple horizontal progressbar"},
    {"horizontal_double", "for a double horizontal slider"},
    {"vertical_hidden", "simple vertical slider hidden"},
}};

const std::array<VisualNameRow, 6> visualDirectionNames = {{
    {"up", "horizontal and vertical sliders only"},
    {"down", "horizontal and vertical sliders only"},
    {"left", ""},
    {"right", ""},
    {"cw", "circle sliders only"},
    {"ccw", "circle sliders only"},
}};

const std::array<VisualNameRow, 7> visualTypeNames = {{
    {"onoff", "Display the up graphic if source>=2048, or the down graphic if source<2048"},
    {"transparent", "Fade smoothly between up and down graphics"},
    {"linear", "Display a portion from the down graphic then a portion from the up graphic"},
    {"rotation", "Rotate a graphic acording to the source"},
    {"custom", "Display a specific graphic depending on the source value"},
    {"length_in_circles", "Display a specific graphic depending on the song length"},
    {"length_in_segments", "Display segmented graphic for loop length"},
}};

// Names are unique within a table but not across tables: "rotation" is 1 here and 3 among the
// drawing types, so a text has to go to the look-up of its own table.
const std::array<VisualNameRow, 26> visualKindNames = {{
    {"beat", "The beat intensity"},
    {"rotation", "The angle of the disc (depends on the position and the RPM speed)"},
    {"arm", "The position of the turntable's arm (moves on PLAY and PAUSE)"},
    {"level", "The volume (depends on the crossfader and the level values)"},
    {"level_left", "The volume (depends on the crossfader and the level values)"},
    {"level_right", "The volume (depends on the crossfader and the level values)"},
    {"cpu", "CPU usage"},
    {"position", "The position in the song"},
    {"sample_position", "The position in the current sample"},
    {"progress", "The progress of analyzing a file"},
    {"album_art", "The album art for the current song"},
    {"battery", "system battery level"},
    {"equalizer_onoff", ""},
    {"loop_onoff", ""},
    {"cue_onoff", ""},
    {"cue_loop_onoff", ""},
    {"sampler_onoff", ""},
    {"sample_mode1", ""},
    {"sample_mode2", ""},
    {"sample_mode3", ""},
    {"sample_mode4", ""},
    {"sequencer_onoff", ""},
    {"fx_onoff", ""},
    {"recording_buffer", ""},
    {"crossfader_toggle_source_left", ""},
    {"crossfader_toggle_source_right", ""},
}};

namespace {

// The row index itself becomes the enum value: "circle" sits in row 2 of the shape table and gives
// VisualShapeEnum::circle, which is 2. A row inserted in mid-table without a matching enumerator
// would shift the names after it.
template<typename E, size_t N> E byName(const std::array<VisualNameRow, N>& table, const QString& name)
{
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(table[i].name))
            return E(int(i));
    // An empty name ends up here too, since blank texts occur among the descriptions but not among
    // the names.
    return E::none;
}

} // namespace

VisualShapeEnum visualShapeByName(const QString& name)
{
    return byName<VisualShapeEnum>(visualShapeNames, name);
}

VisualDirectionEnum visualDirectionByName(const QString& name)
{
    return byName<VisualDirectionEnum>(visualDirectionNames, name);
}

VisualTypeEnum visualTypeByName(const QString& name)
{
    return byName<VisualTypeEnum>(visualTypeNames, name);
}

VisualKindEnum visualKindByName(const QString& name)
{
    return byName<VisualKindEnum>(visualKindNames, name);
}

} // namespace dj::view
