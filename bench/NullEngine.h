#pragma once

// The real engine on the null output at a sample rate, its master on the one output: what the
// benchmarks that load decks or send the engine actions run against.
#include "audio/control/BassControl.h"
#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioElement.h"
#include "core/global_settings.h"
#include "platform/bass/bass.h"

#include <memory>

namespace quvara::bench {

inline std::unique_ptr<dj::audio::BassControl> startNullEngine(int rate)
{
    BASS_Init(0, DWORD(rate), 0);
    auto sound = dj::global_settings.sound.get();
    sound.sampleRate = rate;
    dj::global_settings.sound.set(sound);
    auto engine = std::make_unique<dj::audio::BassControl>();
    dj::audio::AudioElement master;
    master.device = QSharedPointer<dj::audio::AudioDevice>::create(
        "Null output 1", "Null output 1", "null:output1", QString(), dj::audio::AUDIO_DEVICE_SYSTEM, -1, false);
    engine->invokeAndWait([&] { engine->setElements({master}); });
    engine->initAndWait(0);
    return engine;
}

} // namespace quvara::bench
