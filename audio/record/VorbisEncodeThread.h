#pragma once

// Converts a recording of one or more parts into one Ogg Vorbis file next to the first part,
// with the parts' track logs merged into one. Reports its progress and end as
// AUDIO_PROPERTY_120. Nothing in the program starts it yet.
#include "core/AUDIOEnum.h"

#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <atomic>

namespace dj::audio {

class VorbisEncodeThread : public QThread
{
    Q_OBJECT

public:
    VorbisEncodeThread() = default;
    VorbisEncodeThread(const QString& input, unsigned int quality);
    VorbisEncodeThread(const QStringList& inputs, unsigned int quality);
    ~VorbisEncodeThread() override;

    void init(const QStringList& inputs, unsigned int quality, int sampleRate, int channels);
    void stop();
    QString getEncPath() const;

signals:
    void encode_progress(dj::AUDIOEnum property, int deck, QVariant value);

protected:
    void run() override;

private:
    void report(int state, float percent, const QString& path, bool failed);

    QStringList m_inputs;
    unsigned int m_quality = 5; // tenths
    int m_sampleRate = 44100;
    int m_channels = 2;
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_error {false};
    mutable QMutex m_lock;
    QString m_output;
};

} // namespace dj::audio
