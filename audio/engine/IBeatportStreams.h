#pragma once

// What stream creation needs of the Beatport service: readers of a track's downloaded data.
// The service registers a function that returns it (creating it on first use); until one is
// registered a Beatport path cannot be opened.
#include <QMutex>
#include <QString>
#include <atomic>
#include <cstdint>

// A reader of one Beatport track's downloaded data.
struct BeatportReaderData
{
    int32_t length = 0; // bytes; 0 while the track is not ready
    const char* data = nullptr;
    int trackId = 0;

    QString error() const
    {
        QMutexLocker lock(&m_lock);
        return m_error;
    }
    void setError(const QString& text)
    {
        QMutexLocker lock(&m_lock);
        m_error = text;
    }

private:
    mutable QMutex m_lock;
    QString m_error;
};

namespace dj::audio {

class IBeatportStreams
{
public:
    using Instance = IBeatportStreams* (*)();

    virtual ~IBeatportStreams() = default;

    // A new reader of the track's data, registered with the service.
    virtual BeatportReaderData* loadStream(int trackId) = 0;
    // Unregisters the reader; the track's data goes with its last reader.
    virtual void closeStream(BeatportReaderData* reader) = 0;
    // -1 for an invalid reader; 0 for a position that is negative or not below the length
    // (end set at or past it); otherwise copies min(length - position, count) bytes.
    virtual int getStreamBytes(BeatportReaderData* reader, void* buffer, int position, int count, bool* end) = 0;

    // The service, created on first use; null while no service is registered.
    static IBeatportStreams* instance()
    {
        const Instance get = s_instance.load(std::memory_order_acquire);
        return get ? get() : nullptr;
    }
    static void registerInstance(Instance get) { s_instance.store(get, std::memory_order_release); }

private:
    static inline std::atomic<Instance> s_instance {nullptr};
};

} // namespace dj::audio
