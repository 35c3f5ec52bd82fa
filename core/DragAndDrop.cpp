#include "core/DragAndDrop.h"

#include "core/global_settings.h"

#include <QDataStream>
#include <QFileInfo>
#include <QFont>
#include <QMimeData>
#include <QMutex>
#include <QPainter>
#include <QtEndian>

namespace dj {
namespace {

constexpr int kPixmapSize = 200;

QMutex g_lookupLock;
DndTrackLookup g_lookup;

// The QString of a QDataStream (byte count, then UTF-16 big-endian), read with limits
// instead of trusting the count.
bool readBoundedString(QDataStream& in, QString& out)
{
    quint32 bytes = 0;
    in >> bytes;
    if (in.status() != QDataStream::Ok)
        return false;
    if (bytes == 0xffffffffu) {
        out = QString();
        return true;
    }
    if (bytes % 2 != 0 || bytes > quint32(kDndMaxPathLength) * 2)
        return false;
    QByteArray raw(qsizetype(bytes), Qt::Uninitialized);
    if (in.readRawData(raw.data(), int(bytes)) != int(bytes))
        return false;
    out.resize(qsizetype(bytes / 2));
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(qFromBigEndian<quint16>(raw.constData() + 2 * i));
    return true;
}

} // namespace

bool isValidDndChannel(int channel)
{
    if (channel >= -1 && channel <= 4)
        return true;
    const int deck = channel / 1000;
    const int slot = channel % 1000;
    return deck >= 1 && deck <= 4 && slot >= 1 && slot <= 4;
}

QMimeData* getMimeDataForDeck(int channel, const QString& path)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << qint32(channel) << path;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kDndMimeType), data);
    return mime;
}

void getDNDDataFromMime(DragAndDropData& out, const QMimeData* mime)
{
    out = DragAndDropData {};
    if (!mime || !mime->hasFormat(QString::fromLatin1(kDndMimeType)))
        return;
    const QByteArray data = mime->data(QString::fromLatin1(kDndMimeType));
    QDataStream in(data);
    qint32 channel = 0;
    in >> channel;
    QString path;
    if (in.status() != QDataStream::Ok || !readBoundedString(in, path) || !isValidDndChannel(channel))
        return;
    out.source = channel;
    out.path = path;
}

QPixmap getDNDPixmap(const QImage& cover, const QString& title)
{
    const bool light = global_settings.isLightTheme();
    QPixmap pixmap(kPixmapSize, kPixmapSize);
    pixmap.fill(light ? QColor(0xff, 0xff, 0xff) : QColor(0x19, 0x19, 0x19));
    QPainter painter(&pixmap);
    if (!cover.isNull()) {
        painter.setOpacity(0.4);
        painter.drawImage(pixmap.rect(), cover);
        painter.setOpacity(1.0);
    }
    QFont font;
    font.fromString(QStringLiteral("Arial Condensed,24,-1,5,50,0,0,0,0,0"));
    painter.setFont(font);
    painter.setPen(light ? Qt::black : Qt::white);
    painter.drawText(pixmap.rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, title);
    painter.setPen(light ? QColor(0x40, 0x40, 0x40) : QColor(0xc0, 0xc0, 0xc0));
    painter.drawRect(0, 0, kPixmapSize - 1, kPixmapSize - 1);
    return pixmap;
}

void setDndTrackLookup(DndTrackLookup lookup)
{
    QMutexLocker lock(&g_lookupLock);
    g_lookup = std::move(lookup);
}

QPixmap getDNDPixmapForTrackID(const QString& path)
{
    DndTrackLookup lookup;
    {
        QMutexLocker lock(&g_lookupLock);
        lookup = g_lookup;
    }
    QImage cover;
    QString title;
    if (!lookup || !lookup(path, cover, title)) {
        cover = QImage();
        title.clear();
    }
    return getDNDPixmap(cover, title);
}

QString getGoodURLString(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

QString getLocalFileFromDroppedUrl(const QUrl& url)
{
    const QString local = url.toLocalFile();
    if (!local.isEmpty() && QFileInfo::exists(local))
        return local;
    return getGoodURLString(url);
}

} // namespace dj
