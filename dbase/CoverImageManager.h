#pragma once

// The pictures the library shows for tracks, in memory: unscaled covers, covers scaled to
// the sizes views ask for, waveform previews, and the tracks known to have no cover. The
// cover worker fills it; views read it on the GUI thread. Each store keeps to a byte budget.
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>

namespace dj {

enum Cache_Type : int {
    CACHE_COVER = 0,
    CACHE_PREVIEW = 1,
};

class CoverImageManager : public QObject
{
public:
    struct ImageEntry
    {
        QImage image;
        QDateTime lastUse;
    };
    using ImageMap = QHash<QString, ImageEntry>;

    static constexpr qint64 kScaledBudgetBytes = 419430400; // 400 MiB
    static constexpr qint64 kOriginalBudgetBytes = 209715200; // 200 MiB per cache

    static CoverImageManager* getInstance();

    // Stores the image scaled to the asked size (filling it when expand, else fitting in).
    void addImage(const QString& key, QSize size, const QImage& image, bool expand);
    QImage getImage(const QString& key, QSize size);
    // The key's image, else the fallback key's.
    QImage getImage(const QString& key, const QString& fallbackKey, QSize size);
    bool ContainsCover(const QString& key, const QString& fallbackKey);

    void addOrigImage(const QString& key, const QImage& image, Cache_Type cache);
    QImage getOrigImage(const QString& key, Cache_Type cache);
    // A copy of the cache's map; empty for an unknown cache.
    ImageMap getCacheByType(Cache_Type cache);

    void setPreviewImageSize(QSize size);
    QSize getPreviewImageSize();
    void clearPreviewImageCache();

    void setNoCover(const QString& path);
    bool hasNoCover(const QString& path);
    void removeNoCover(const QString& path);

    qint64 scaledBytes();
    qint64 originalBytes(Cache_Type cache);

private:
    CoverImageManager() = default;
    ImageMap* cacheLocked(Cache_Type cache);
    qint64* countLocked(Cache_Type cache);

    QMutex m_mutex;
    QHash<QString, QHash<QSize, ImageEntry>> m_scaled;
    qint64 m_scaledBytes = 0;
    QSize m_previewSize {100, 20};
    ImageMap m_covers;
    ImageMap m_previews;
    qint64 m_coverBytes = 0;
    qint64 m_previewBytes = 0;
    QHash<QString, bool> m_noCover;
};

} // namespace dj
