#include "audio/effects/EffectSettings.h"

#include "core/global_settings.h"
#include "core/paths.h"

#include <QFile>

namespace dj::audio {

int effectSampleRate()
{
    return dj::global_settings.sound.get().sampleRate;
}

bool masterLimiterOn()
{
    return dj::global_settings.masterLimiter.load(std::memory_order_relaxed) != 0;
}

bool effectConfigWriteAllowed()
{
    return dj::global_settings.internalFeatures.load();
}

QString effectConfigPath(const QString& fileName)
{
    if (dj::LoadConfigFromFile()) {
        const QString user = dj::get_user_directory() + QLatin1Char('/') + fileName;
        if (QFile::exists(user))
            return user;
    }
    return QStringLiteral(":/config/%1").arg(fileName);
}

} // namespace dj::audio
