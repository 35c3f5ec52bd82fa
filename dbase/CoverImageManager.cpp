#include "dbase/CoverImageManager.h"

namespace dj {

CoverImageManager* CoverImageManager::getInstance()
{
    // Made on first use and kept for the process; a function-local static is safe to
    // reach from any thread first.
    static CoverImageManager* instance = new CoverImageManager();
    return instance;
}

void CoverImageManager::addImage(const QString& key, QSize size, const QImage& image, bool expand)
{
    if (image.isNull())
        return;
    const QImage scaled = image.scaled(
        size, expand ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const qint64 bytes = scaled.sizeInBytes();
    QMutexLocker lock(&m_mutex);
    if (m_scaledBytes + bytes > kScaledBudgetBytes) {
        m_scaled.clear();
        m_scaledBytes = 0;
    }
    ImageEntry& entry = m_scaled[key][size];
    m_scaledBytes += bytes - entry.image.sizeInBytes();
    entry.image = scaled;
    entry.lastUse = QDateTime::currentDateTime();
}

QImage CoverImageManager::getImage(const QString& key, QSize size)
{
    QMutexLocker lock(&m_mutex);
    const auto sizes = m_scaled.find(key);
    if (sizes == m_scaled.end())
        return QImage();
    const auto entry = sizes->find(size);
    if (entry == sizes->end())
        return QImage();
    entry->lastUse = QDateTime::currentDateTime();
    return entry->image;
}

QImage CoverImageManager::getImage(const QString& key, const QString& fallbackKey, QSize size)
{
    QImage image;
    if (!key.isEmpty())
        image = getImage(key, size);
    if (image.isNull() && !fallbackKey.isEmpty())
        image = getImage(fallbackKey, size);
    return image;
}

bool CoverImageManager::ContainsCover(const QString& key, const QString& fallbackKey)
{
    QMutexLocker lock(&m_mutex);
    return m_scaled.contains(key) || m_scaled.contains(fallbackKey);
}

CoverImageManager::ImageMap* CoverImageManager::cacheLocked(Cache_Type cache)
{
    switch (cache) {
    case CACHE_COVER:
        return &m_covers;
    case CACHE_PREVIEW:
        return &m_previews;
    }
    return nullptr;
}

qint64* CoverImageManager::countLocked(Cache_Type cache)
{
    switch (cache) {
    case CACHE_COVER:
        return &m_coverBytes;
    case CACHE_PREVIEW:
        return &m_previewBytes;
    }
    return nullptr;
}

void CoverImageManager::addOrigImage(const QString& key, const QImage& image, Cache_Type cache)
{
    if (image.isNull())
        return;
    QMutexLocker lock(&m_mutex);
    ImageMap* map = cacheLocked(cache);
    qint64* count = countLocked(cache);
    if (!map)
        return;
    const qint64 bytes = image.sizeInBytes();
    while (*count + bytes > kOriginalBudgetBytes && !map->isEmpty()) {
        auto oldest = map->begin();
        for (auto it = map->begin(); it != map->end(); ++it) {
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        }
        *count -= oldest->image.sizeInBytes();
        map->erase(oldest);
    }
    ImageEntry& entry = (*map)[key];
    *count += bytes - entry.image.sizeInBytes();
    entry.image = image;
    entry.lastUse = QDateTime::currentDateTime();
}

QImage CoverImageManager::getOrigImage(const QString& key, Cache_Type cache)
{
    QMutexLocker lock(&m_mutex);
    ImageMap* map = cacheLocked(cache);
    if (!map)
        return QImage();
    const auto entry = map->find(key);
    if (entry == map->end())
        return QImage();
    entry->lastUse = QDateTime::currentDateTime();
    return entry->image;
}

CoverImageManager::ImageMap CoverImageManager::getCacheByType(Cache_Type cache)
{
    QMutexLocker lock(&m_mutex);
    const ImageMap* map = cacheLocked(cache);
    return map ? *map : ImageMap();
}

void CoverImageManager::setPreviewImageSize(QSize size)
{
    QMutexLocker lock(&m_mutex);
    if (size == m_previewSize)
        return;
    m_previewSize = size;
    m_previews.clear();
    m_previewBytes = 0;
}

QSize CoverImageManager::getPreviewImageSize()
{
    QMutexLocker lock(&m_mutex);
    return m_previewSize;
}

void CoverImageManager::clearPreviewImageCache()
{
    QMutexLocker lock(&m_mutex);
    m_previews.clear();
    m_previewBytes = 0;
}

void CoverImageManager::setNoCover(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_noCover.insert(path, true);
}

bool CoverImageManager::hasNoCover(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    return m_noCover.contains(path);
}

void CoverImageManager::removeNoCover(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_noCover.remove(path);
}

qint64 CoverImageManager::scaledBytes()
{
    QMutexLocker lock(&m_mutex);
    return m_scaledBytes;
}

qint64 CoverImageManager::originalBytes(Cache_Type cache)
{
    QMutexLocker lock(&m_mutex);
    const qint64* count = countLocked(cache);
    return count ? *count : 0;
}

} // namespace dj
