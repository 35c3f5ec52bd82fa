#include "audio/engine/TrackLoadManager.h"

#include "audio/engine/FileLoaderRunnable.h"

namespace dj::audio {

TrackLoadManager::TrackLoadManager(QObject* parent, int64_t sizeLimit)
    : QObject(parent)
    , m_sizeLimit(sizeLimit)
{
    s_instance.store(this, std::memory_order_release);
}

TrackLoadManager::~TrackLoadManager()
{
    TrackLoadManager* self = this;
    s_instance.compare_exchange_strong(self, nullptr);
    {
        // Running reads stop at their next chunk instead of finishing files nobody wants.
        QMutexLocker lock(&m_lock);
        for (const auto& file : std::as_const(m_files))
            file->cancelled.store(true);
    }
    m_pool.waitForDone();
    QMutexLocker lock(&m_lock);
    m_files.clear();
}

QSharedPointer<TrackFile> TrackLoadManager::getTrackLoaderForPath(const QString& path, int deckIndex)
{
    QMutexLocker lock(&m_lock);
    const bool forDeck = deckIndex >= 0 && deckIndex < kDecks;
    if (forDeck)
        m_deckFiles[size_t(deckIndex)] = path;
    if (auto it = m_files.constFind(path); it != m_files.constEnd())
        return it.value();
    if (!forDeck)
        return {};

    auto file = QSharedPointer<TrackFile>::create();
    m_files.insert(path, file);
    auto* loader = new FileLoaderRunnable(file, path, m_sizeLimit);
    // Relayed on the loader's thread: the runnable is deleted by the pool right after it
    // runs, and listeners connect queued.
    connect(loader, &FileLoaderRunnable::done, this, &TrackLoadManager::done, Qt::DirectConnection);
    connect(loader, &FileLoaderRunnable::progress, this, &TrackLoadManager::progress, Qt::DirectConnection);
    m_pool.start(loader, 0);
    return file;
}

void TrackLoadManager::unloadDeck(int deckIndex)
{
    if (deckIndex < 0 || deckIndex >= kDecks)
        return;
    QMutexLocker lock(&m_lock);
    const QString path = std::exchange(m_deckFiles[size_t(deckIndex)], QString());
    if (path.isEmpty())
        return;
    if (auto file = m_files.take(path))
        file->cancelled.store(true);
}

bool TrackLoadManager::isAvailableFromRAM(const QString& path) const
{
    QMutexLocker lock(&m_lock);
    return m_files.contains(path);
}

} // namespace dj::audio
