#pragma once

// What was learned about each device (channels, latency), kept for the whole run so that
// a device is not opened again just to be described.
#include <QList>
#include <QMutex>
#include <QString>
#include <optional>

namespace dj::audio {

class FDJManager
{
public:
    struct Record
    {
        QString name;
        QString driver;
        QString model;
        int type = 0;
        bool input = false;
        int outputChannels = 0;
        int inputChannels = 0;
        int latency = 0;
    };

    static FDJManager& instance();

    // With a driver: the first record of that driver (ignoring case) and the same type and
    // direction; otherwise the first of that name.
    std::optional<Record> get_device_cached(int type, bool input, const QString& name, const QString& driver) const;
    // Ignored when both channel counts are 0.
    void cache_device(int type, bool input, const QString& name, const QString& driver, const QString& model,
        int outputChannels, int inputChannels, int latency);
    void clear();

private:
    qsizetype find(int type, bool input, const QString& name, const QString& driver) const;

    mutable QMutex m_lock;
    QList<Record> m_records;
};

} // namespace dj::audio
