#include "audio/engine/FDJManager.h"

namespace dj::audio {

FDJManager& FDJManager::instance()
{
    static FDJManager manager;
    return manager;
}

qsizetype FDJManager::find(int type, bool input, const QString& name, const QString& driver) const
{
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        const Record& r = m_records[i];
        if (r.type != type || r.input != input)
            continue;
        if (!driver.isEmpty() ? r.driver.compare(driver, Qt::CaseInsensitive) == 0
                              : r.name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<FDJManager::Record> FDJManager::get_device_cached(
    int type, bool input, const QString& name, const QString& driver) const
{
    QMutexLocker lock(&m_lock);
    const qsizetype i = find(type, input, name, driver);
    if (i < 0)
        return std::nullopt;
    return m_records[i];
}

void FDJManager::cache_device(int type, bool input, const QString& name, const QString& driver, const QString& model,
    int outputChannels, int inputChannels, int latency)
{
    if (outputChannels == 0 && inputChannels == 0)
        return;
    QMutexLocker lock(&m_lock);
    const Record record {name, driver, model, type, input, outputChannels, inputChannels, latency};
    const qsizetype i = find(type, input, name, driver);
    if (i >= 0)
        m_records[i] = record;
    else
        m_records.append(record);
}

void FDJManager::clear()
{
    QMutexLocker lock(&m_lock);
    m_records.clear();
}

} // namespace dj::audio
