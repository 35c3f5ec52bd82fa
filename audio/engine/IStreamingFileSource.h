#pragma once

// What stream creation needs of the SoundCloud and Tidal clients: the downloaded bytes of a
// streamed track. The clients implement it and install themselves; until then a streamed
// path has no bytes.
#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>

namespace dj::audio {

class IStreamingFileSource
{
public:
    enum Service { SoundCloud = 0, Tidal = 1 };

    virtual ~IStreamingFileSource() = default;

    // The bytes held for a "SOUNDCLOUD://" or "TIDAL://" path; empty when the client holds
    // none or is not ready.
    virtual QByteArray getFile(const QString& path) = 0;

    static IStreamingFileSource* installed(Service service)
    {
        return s_installed[size_t(service)].load(std::memory_order_acquire);
    }
    static void install(Service service, IStreamingFileSource* source)
    {
        s_installed[size_t(service)].store(source, std::memory_order_release);
    }

private:
    static inline std::array<std::atomic<IStreamingFileSource*>, 2> s_installed {};
};

} // namespace dj::audio
