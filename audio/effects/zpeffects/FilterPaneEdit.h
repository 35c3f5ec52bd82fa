#pragma once

#include <QList>
#include <QMetaType>
#include <QPointF>

namespace dj::audio {

// One change made in a filter's settings pane, as a value: the list's filter applies it and
// hands the same value to each of its per-deck copies, which apply it on their own thread.
struct FilterPaneEdit
{
    enum Kind {
        Param, // row, value, minimum, maximum, index (beat index), points: changeParam
        Mapping, // row (0-based parameter), index (knob 0-6): receiveParamMappingChanged
        Enable, // flag: receiveEnableFilter
        Reset, // receiveResetFilter
        UseBpm, // flag: receiveUseBPM
        LfoType, // index: receiveLfoTypeChanged
        PhaseOffset, // index: receivePhaseBetweenChanged
        NoiseAddition, // flag: receiveNosieAdditionChanged
        Switch, // flag: the class's on/off parameter (receiveParam4Changed)
        Mode, // index: the class's mode (dynamics operation, equaliser type, loop-roll fade)
        ChannelLink, // flag: receiveChannelLinkChanged
        Hold, // index: receiveHoldChanged
        Preset, // index: receiveLoadPreset
    };

    Kind kind = Param;
    int row = 0;
    float value = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    QList<QPointF> points;
    int index = 0;
    bool flag = false;

    static FilterPaneEdit param(
        int row, float value, float minimum, float maximum, const QList<QPointF>& points, int beatIndex = 0)
    {
        FilterPaneEdit e;
        e.kind = Param;
        e.row = row;
        e.value = value;
        e.minimum = minimum;
        e.maximum = maximum;
        e.points = points;
        e.index = beatIndex;
        return e;
    }
    static FilterPaneEdit withIndex(Kind kind, int index, int row = 0)
    {
        FilterPaneEdit e;
        e.kind = kind;
        e.index = index;
        e.row = row;
        return e;
    }
    static FilterPaneEdit withFlag(Kind kind, bool flag)
    {
        FilterPaneEdit e;
        e.kind = kind;
        e.flag = flag;
        return e;
    }
};

} // namespace dj::audio

Q_DECLARE_METATYPE(dj::audio::FilterPaneEdit)
