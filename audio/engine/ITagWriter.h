#pragma once

// What the engine needs of the tag writer: a count of readers per file, so that tags are
// not written into a file while it is read, and a way to flush the writes held back
// meanwhile. The tag writer implements it and installs itself; until one is installed,
// marking files does nothing.
#include <QString>
#include <atomic>

namespace dj::audio {

class ITagWriter
{
public:
    virtual ~ITagWriter() = default;

    // Counts the users of a file; pending writes to it wait while the count is above 0.
    virtual void setFileInUse(const QString& path, bool inUse) = 0;
    // Writes every pending tag, those held back for files in use included.
    virtual void writeAllTags(bool force) = 0;

    // The installed writer, or null.
    static ITagWriter* installed() { return s_installed.load(std::memory_order_acquire); }
    static void install(ITagWriter* writer) { s_installed.store(writer, std::memory_order_release); }

private:
    static inline std::atomic<ITagWriter*> s_installed {nullptr};
};

} // namespace dj::audio
