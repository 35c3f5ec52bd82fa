/*
 * Exercises the cover cache shared through getInstance: first covers scaled for a cell, then
 * full-size originals, the preview size and the no-cover marks. Both tests work on the same
 * instance, so paths carry a prefix of their own and the preview cache is emptied before it is
 * filled. Later checks depend on what earlier calls stored.
 */
#include "dbase/CoverImageManager.h"

#include <QThread>
#include <gtest/gtest.h>

using dj::CoverImageManager;

namespace {

QImage square(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

} // namespace

TEST(CoverImageManagerTest, ScaledCoversAreFoundByTheAskedSize)
{
    CoverImageManager* cache = CoverImageManager::getInstance();
    const QSize cell(100, 20);
    // The flag decides how the square meets the 100 by 20 cell: true covers it, so 300 shrinks to
    // the longer side, 100 by 100; false fits inside, giving 20 by 20.
    cache->addImage("/scaled/filled", cell, square(300), true);
    cache->addImage("/scaled/fitted", cell, square(300), false);
    EXPECT_EQ(cache->getImage("/scaled/filled", cell).size(), QSize(100, 100));
    EXPECT_EQ(cache->getImage("/scaled/fitted", cell).size(), QSize(20, 20));
    // The key is the size asked for at storing, and a size that was not stored is not scaled on
    // demand.
    EXPECT_TRUE(cache->getImage("/scaled/filled", QSize(50, 50)).isNull());

    // The second path is the fallback when the first is empty or has no cover.
    EXPECT_EQ(cache->getImage(QString(), "/scaled/fitted", cell).size(), QSize(20, 20));
    EXPECT_EQ(cache->getImage("/scaled/none", "/scaled/filled", cell).size(), QSize(100, 100));
    EXPECT_TRUE(cache->getImage(QString(), QString(), cell).isNull());
    EXPECT_TRUE(cache->ContainsCover("/scaled/none", "/scaled/fitted"));
    EXPECT_FALSE(cache->ContainsCover("/scaled/none", QString()));

    const qint64 before = cache->scaledBytes();
    cache->addImage("/scaled/null", cell, QImage(), true);
    cache->addOrigImage("/scaled/null", QImage(), dj::CACHE_COVER);
    EXPECT_EQ(cache->scaledBytes(), before);
    EXPECT_TRUE(cache->getImage("/scaled/null", cell).isNull());
}

TEST(CoverImageManagerTest, OriginalCachesKeepToTheirBudgetOldestUseFirst)
{
    CoverImageManager* cache = CoverImageManager::getInstance();
    cache->addOrigImage("/orig/unknown", square(10), dj::Cache_Type(2));
    EXPECT_TRUE(cache->getOrigImage("/orig/unknown", dj::Cache_Type(2)).isNull());
    EXPECT_TRUE(cache->getCacheByType(dj::Cache_Type(2)).isEmpty());

    // Three pictures of 80 MiB: the third pushes out the one used longest ago, which is
    // the second, since the first was read after it was stored.
    const auto big = [] {
        // 4096 x 5120 pixels of 4 bytes make 80 MiB; the pixels stay unset because only the size
        // counts.
        QImage image(4096, 5120, QImage::Format_ARGB32);
        return image;
    };
    cache->clearPreviewImageCache();
    cache->addOrigImage("/orig/a", big(), dj::CACHE_PREVIEW);
    QThread::msleep(5);
    cache->addOrigImage("/orig/b", big(), dj::CACHE_PREVIEW);
    QThread::msleep(5);
    EXPECT_FALSE(cache->getOrigImage("/orig/a", dj::CACHE_PREVIEW).isNull());
    QThread::msleep(5);
    cache->addOrigImage("/orig/c", big(), dj::CACHE_PREVIEW);
    EXPECT_FALSE(cache->getOrigImage("/orig/a", dj::CACHE_PREVIEW).isNull());
    EXPECT_TRUE(cache->getOrigImage("/orig/b", dj::CACHE_PREVIEW).isNull());
    EXPECT_LE(cache->originalBytes(dj::CACHE_PREVIEW), CoverImageManager::kOriginalBudgetBytes);

    const QSize size = cache->getPreviewImageSize();
    cache->setPreviewImageSize(size);
    EXPECT_EQ(cache->getCacheByType(dj::CACHE_PREVIEW).size(), 2);
    // One more pixel in width empties the cache and its byte count.
    cache->setPreviewImageSize(size + QSize(1, 0));
    EXPECT_TRUE(cache->getCacheByType(dj::CACHE_PREVIEW).isEmpty());
    EXPECT_EQ(cache->originalBytes(dj::CACHE_PREVIEW), 0);
    // Restored because the instance outlives this test.
    cache->setPreviewImageSize(size);

    cache->setNoCover("/orig/none");
    EXPECT_TRUE(cache->hasNoCover("/orig/none"));
    cache->removeNoCover("/orig/none");
    EXPECT_FALSE(cache->hasNoCover("/orig/none"));
}
