#pragma once

// What an engine reported, captured on its own thread as it happens, and the helpers that run
// a deck-feature test's steps on the engine thread.
#include "audio/control/AudioPropCache.h"
#include "audio/control/BassControl.h"

#include <QMutex>
#include <QVariant>

namespace quvara::control::test {

class EngineReports
{
public:
    // Logs every property the engine sends from now on (the engine must outlive nothing
    // else than this log).
    void attach(dj::audio::BassControl& engine)
    {
        QObject::connect(
            &engine, &dj::audio::BassControl::send_audio_property_changed, &engine,
            [this](dj::AUDIOEnum p, int c, const QVariant& v) {
                QMutexLocker l(&m_lock);
                m_reports.append({p, c, v});
            },
            Qt::DirectConnection);
    }
    // The last value sent of a property on a channel; invalid when none was.
    QVariant last(dj::AUDIOEnum property, int channel)
    {
        QMutexLocker l(&m_lock);
        for (auto it = m_reports.crbegin(); it != m_reports.crend(); ++it)
            if (it->property == property && it->channel == channel)
                return it->value;
        return {};
    }

private:
    QMutex m_lock;
    QList<dj::audio::AudioPropCacheMessage> m_reports;
};

// Runs the action on the engine thread and waits for it.
inline void actOn(dj::audio::BassControl& engine, dj::UIActionEnum action, int channel, dj::control_value value)
{
    engine.invokeAndWait([&] { engine.received_ui_action(action, channel, value); });
}

// f's result, computed on the engine thread.
template<typename F> auto onEngineThread(dj::audio::BassControl& engine, F&& f)
{
    decltype(f()) result {};
    engine.invokeAndWait([&] { result = f(); });
    return result;
}

} // namespace quvara::control::test
