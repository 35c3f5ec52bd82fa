#include "core/DragAndDrop.h"

#include "core/QFNameValidator.h"
#include "core/system_info.h"

#include <QDataStream>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

QMimeData* rawPayload(const QByteArray& bytes)
{
    auto* mime = new QMimeData;
    mime->setData(dj::kDndMimeType, bytes);
    return mime;
}

} // namespace

TEST(DragAndDrop, PayloadRoundTripsAndBadPayloadsReadAsEmpty)
{
    std::unique_ptr<QMimeData> good(dj::getMimeDataForDeck(2, "/m/x y.mp3"));
    EXPECT_EQ(good->formats(), QStringList {"application/quvara-dnd"});
    DragAndDropData out;
    dj::getDNDDataFromMime(out, good.get());
    EXPECT_EQ(out, (DragAndDropData {2, "/m/x y.mp3"}));

    for (int channel : {-1, 0, 4, 1001, 4004}) {
        std::unique_ptr<QMimeData> mime(dj::getMimeDataForDeck(channel, "p"));
        dj::getDNDDataFromMime(out, mime.get());
        EXPECT_EQ(out.source, channel);
    }

    QByteArray huge;
    {
        QDataStream s(&huge, QIODevice::WriteOnly);
        s << qint32(1) << quint32(0x7ffffff0); // claims a 2 GB string
    }
    const QByteArray complete = good->data(dj::kDndMimeType);
    std::unique_ptr<QMimeData> bad[] = {
        std::unique_ptr<QMimeData>(new QMimeData),
        std::unique_ptr<QMimeData>(rawPayload(complete.left(complete.size() - 3))),
        std::unique_ptr<QMimeData>(rawPayload(complete.left(2))),
        std::unique_ptr<QMimeData>(rawPayload(huge)),
        std::unique_ptr<QMimeData>(dj::getMimeDataForDeck(5, "p")),
        std::unique_ptr<QMimeData>(dj::getMimeDataForDeck(1005, "p")),
        std::unique_ptr<QMimeData>(dj::getMimeDataForDeck(1, QString(dj::kDndMaxPathLength + 1, 'x'))),
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        SCOPED_TRACE(i);
        out = DragAndDropData {3, "stale"};
        dj::getDNDDataFromMime(out, bad[i].get());
        EXPECT_EQ(out, DragAndDropData {});
    }
    dj::getDNDDataFromMime(out, nullptr);
    EXPECT_EQ(out, DragAndDropData {});
}

TEST(DragAndDrop, PixmapAndDroppedUrls)
{
    QImage cover(50, 50, QImage::Format_RGB32);
    cover.fill(Qt::red);
    EXPECT_EQ(dj::getDNDPixmap(cover, "A long title that wraps").size(), QSize(200, 200));
    EXPECT_EQ(dj::getDNDPixmap(QImage(), "").size(), QSize(200, 200));

    EXPECT_EQ(dj::getGoodURLString(QUrl("file:///tmp/a%20b.mp3")), "/tmp/a b.mp3");
    EXPECT_EQ(dj::getGoodURLString(QUrl("http://host/a.mp3")), "");
    EXPECT_EQ(dj::getLocalFileFromDroppedUrl(QUrl("file:///no/such/file.mp3")), "/no/such/file.mp3");
}

TEST(QFNameValidator, CleansNamesAndRefusesALeadingBlank)
{
    dj::QFNameValidator validator;
    struct Case
    {
        QString in;
        int pos;
        QString out;
        QValidator::State state;
    } cases[] = {
        {"a/b:c.d#e", 0, "abcde", QValidator::Acceptable},
        {QString(200, 'x'), 0, QString(128, 'x'), QValidator::Acceptable},
        {" x", 1, " x", QValidator::Invalid},
        {" x", 0, " x", QValidator::Acceptable},
        {QStringLiteral("Ünïcödé_1-2"), 3, QStringLiteral("Ünïcödé_1-2"), QValidator::Acceptable},
        {QString::fromUtf8("\xe4\xb8\xad\xe2\x99\xab"), 9, QString::fromUtf8("\xe4\xb8\xad"), QValidator::Acceptable},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        int pos = c.pos;
        EXPECT_EQ(validator.validate(c.in, pos), c.state);
        EXPECT_EQ(c.in, c.out);
        EXPECT_LE(pos, c.in.size());
    }
}

TEST(SystemInfo, UserAgentDpiAndPermissions)
{
    const QString agent = dj::get_user_agent();
    EXPECT_TRUE(agent.startsWith("Quvara/6.8.1 (Other OS; ")) << agent.toStdString();
    EXPECT_TRUE(agent.endsWith(" )"));
    EXPECT_EQ(agent.count("; "), 3);
    EXPECT_GT(dj::getDpiYRatio(), 0.0);
    dj::askAudioInputPermissions();
    EXPECT_TRUE(dj::checkHasAudioInputPermission());
}

TEST(DragAndDrop, TrackPixmapUsesTheRegisteredLookup)
{
    QStringList asked;
    dj::setDndTrackLookup([&](const QString& path, QImage& cover, QString& title) {
        asked << path;
        cover = QImage(10, 10, QImage::Format_RGB32);
        cover.fill(Qt::green);
        title = "T";
        return path == "/known.mp3";
    });
    const QImage known = dj::getDNDPixmapForTrackID("/known.mp3").toImage();
    const QImage unknown = dj::getDNDPixmapForTrackID("/unknown.mp3").toImage();
    dj::setDndTrackLookup({});
    EXPECT_EQ(asked, (QStringList {"/known.mp3", "/unknown.mp3"}));
    EXPECT_EQ(known.size(), QSize(200, 200));
    EXPECT_NE(known.pixelColor(20, 20), unknown.pixelColor(20, 20)); // the faded cover shows
}
