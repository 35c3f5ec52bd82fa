#pragma once

#include "core/ConsoleMapping.h"

#include <QHash>
#include <QThread>
#include <atomic>
#include <mutex>

namespace dj {

// Finds the controller mapping files on disk. Holds the header probe and its cache, which
// the finder's own scan and the GUI thread both use. The scan runs on the thread: it lists
// the factory and then the user mapping folder and reports the headers made for one
// controller.
class MidiFinderThread : public QThread
{
    Q_OBJECT

public:
    explicit MidiFinderThread(QObject* parent = nullptr);
    ~MidiFinderThread() override;

    // The controller the next scan looks for; set before start().
    void setConsole(const console_id& console);
    // The controller the last finished scan looked for.
    console_id scannedConsole() const;
    // The folders the scan lists, in order; the factory and the user folder unless set.
    void setFolders(const QStringList& folders);
    // Every mapping file of the scan's folders, in the scan's order.
    QStringList mappingFiles() const;

    // The header of one mapping file, from the root element's attributes only. Cached by
    // path and modification time; a missing or unreadable file gives an empty path.
    ConsoleMapping get_mapping_from_path(const QString& path);

    // Files read and parsed so far (not cache hits).
    int filesRead() const { return m_filesRead.load(); }

signals:
    // The headers of the scan's controller, factory files first, in folder order.
    void midi_finder_finished(QList<dj::ConsoleMapping> mappings);

protected:
    void run() override;

private:
    struct Cached
    {
        ConsoleMapping header;
        qint64 modified = 0; // nanoseconds since the epoch
    };

    mutable std::mutex m_scanLock;
    console_id m_console;
    console_id m_scanned;
    QStringList m_folders;
    std::mutex m_cacheLock;
    QHash<QString, Cached> m_cache;
    std::atomic<int> m_filesRead {0};
};

} // namespace dj
