#include "audio/control/AudioPropCache.h"

#include "core/AudioRecords.h"

namespace dj::audio {

namespace {

template<typename T> bool holds(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<T>();
}

bool startsDeckAfresh(AUDIOEnum property)
{
    return property == AUDIO_PROPERTY_8 || property == AUDIO_DECK_CLOSED;
}

} // namespace

bool AudioPropCache::replaces(
    const AudioPropCacheMessage& cached, AUDIOEnum property, int channel, const QVariant& value)
{
    if (cached.property != property || cached.channel != channel)
        return false;
    if (property == AUDIO_ANALYZE_MESSAGE && holds<AudioAnalyzeData>(cached.value) && holds<AudioAnalyzeData>(value))
        return cached.value.value<AudioAnalyzeData>().path == value.value<AudioAnalyzeData>().path;
    if (property == AUDIO_PROPERTY_95 && holds<AUDIOEffectLimitInfo>(cached.value)
        && holds<AUDIOEffectLimitInfo>(value)) {
        // The limit value itself (the field between) takes no part.
        const auto a = cached.value.value<AUDIOEffectLimitInfo>();
        const auto b = value.value<AUDIOEffectLimitInfo>();
        return a.index == b.index && a.low == b.low && a.parameter == b.parameter;
    }
    return true;
}

void AudioPropCache::add(AUDIOEnum property, int channel, const QVariant& value)
{
    switch (property) {
    case AUDIO_PLAY_STATE:
    case AUDIO_TRACK_INFO:
    case AUDIO_BPM_RESULTS:
        for (qsizetype i = m_messages.size() - 1; i >= 0; --i)
            if (m_messages[i].property == property && m_messages[i].channel == channel)
                m_messages.removeAt(i);
        break;
    case AUDIO_CUE:
    case AUDIO_STEMS_STATES:
        break;
    default: {
        // A deck's new track (or its closing) starts its messages afresh: a report cached
        // before it keeps its place, and the newer one goes after it. Overwritten in place,
        // a newer report would reach the views ahead of the load that clears what it says
        // (a deck heard again at once after loading lost its "heard", and the now-playing
        // file stayed empty).
        qsizetype first = -1;
        for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
            const AudioPropCacheMessage& cached = m_messages[i];
            if (cached.channel == channel && startsDeckAfresh(cached.property))
                break;
            if (replaces(cached, property, channel, value))
                first = i;
        }
        if (first >= 0) {
            m_messages[first].value = value;
            return;
        }
        break;
    }
    }
    m_messages.append({property, channel, value});
}

void AudioPropCache::takeInto(QList<AudioPropCacheMessage>& out)
{
    out.clear();
    out.swap(m_messages);
}

} // namespace dj::audio
