#pragma once

// Held by every reader of a track file while it is open, so that the tag writer does not
// write into it. A file held in the RAM cache is not marked: it can be written while it plays.
#include <QString>

namespace dj::audio {

class FileInUseGuard
{
public:
    explicit FileInUseGuard(const QString& path);
    ~FileInUseGuard();
    FileInUseGuard(const FileInUseGuard&) = delete;
    FileInUseGuard& operator=(const FileInUseGuard&) = delete;

    bool isMarked() const { return m_marked; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    bool m_marked = false;
};

} // namespace dj::audio
