#include "audio/effects/EffectSettings.h"

#include "core/paths.h"

#include <QFile>

#include <atomic>

namespace dj::audio {
namespace {

std::atomic<int> g_sampleRate{44100};
std::atomic<bool> g_masterLimiter{true};
std::atomic<bool> g_loadFromFiles{false};
std::atomic<bool> g_configWrite{false};

}  // namespace

int effectSampleRate()
{
    return g_sampleRate.load(std::memory_order_relaxed);
}

bool masterLimiterOn()
{
    return g_masterLimiter.load(std::memory_order_relaxed);
}

void setEffectSampleRate(int rate)
{
    if (rate > 0)
        g_sampleRate.store(rate, std::memory_order_relaxed);
}

void setMasterLimiterOn(bool on)
{
    g_masterLimiter.store(on, std::memory_order_relaxed);
}

bool loadConfigFromFiles()
{
    return g_loadFromFiles.load();
}

void setLoadConfigFromFiles(bool on)
{
    g_loadFromFiles.store(on);
}

bool effectConfigWriteAllowed()
{
    return g_configWrite.load();
}

void setEffectConfigWriteAllowed(bool on)
{
    g_configWrite.store(on);
}

QString effectConfigPath(const QString& fileName)
{
    if (g_loadFromFiles.load()) {
        const QString user = dj::get_user_directory() + QLatin1Char('/') + fileName;
        if (QFile::exists(user))
            return user;
    }
    return QStringLiteral(":/config/%1").arg(fileName);
}

}  // namespace dj::audio
