#pragma once

#include "core/ConsoleMapping.h"

#include <QDateTime>
#include <QHash>
#include <QThread>
#include <atomic>
#include <mutex>

namespace dj {

// Finds the controller mapping files on disk. Holds the header probe and its cache, which
// the finder's own scan and the GUI thread both use.
class MidiFinderThread : public QThread
{
    Q_OBJECT

public:
    explicit MidiFinderThread(QObject* parent = nullptr);

    // The header of one mapping file, from the root element's attributes only. Cached by
    // path and modification time; a missing or unreadable file gives an empty path.
    ConsoleMapping get_mapping_from_path(const QString& path);

    // Files read and parsed so far (not cache hits).
    int filesRead() const { return m_filesRead.load(); }

private:
    struct Cached
    {
        ConsoleMapping header;
        QDateTime modified;
    };

    std::mutex m_cacheLock;
    QHash<QString, Cached> m_cache;
    std::atomic<int> m_filesRead {0};
};

} // namespace dj
