#pragma once

// The RAM cache of track files: one in-memory copy per path, read on a thread pool and
// shared by every deck that loads the same path. The engine creates one; it is then the
// process-wide instance that decks and the stream factory look up.
#include "audio/engine/TrackFile.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QThreadPool>
#include <array>
#include <atomic>

namespace dj::audio {

class TrackLoadManager : public QObject
{
    Q_OBJECT

public:
    // Files of this size or more are not held in memory (500 MiB).
    static constexpr int64_t kDefaultSizeLimit = 524288000;
    static constexpr int kDecks = 4;

    explicit TrackLoadManager(QObject* parent = nullptr, int64_t sizeLimit = kDefaultSizeLimit);
    ~TrackLoadManager() override;

    // The process-wide manager, or null.
    static TrackLoadManager* instance() { return s_instance.load(std::memory_order_acquire); }

    // With a deck index (0-3): remembers the path for the deck and returns its cache entry,
    // starting a read when there is none. With -1: only a look-up, null when not cached.
    QSharedPointer<TrackFile> getTrackLoaderForPath(const QString& path, int deckIndex);
    // Forgets the deck's file: its entry leaves the cache and a running read stops. Other
    // holders keep their copy.
    void unloadDeck(int deckIndex);
    // The cache holds the path, loaded or still loading.
    bool isAvailableFromRAM(const QString& path) const;

signals:
    void done(QString path, bool ok, QString message);
    void progress(QString path, float fraction);

private:
    static inline std::atomic<TrackLoadManager*> s_instance {nullptr};

    QHash<QString, QSharedPointer<TrackFile>> m_files;
    std::array<QString, kDecks> m_deckFiles;
    mutable QMutex m_lock;
    QThreadPool m_pool;
    int64_t m_sizeLimit;
};

} // namespace dj::audio
