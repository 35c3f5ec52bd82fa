/*
 * Draws one cell's content in the mode the caller names and reports the size it would like. The
 * constructors fill different fields and each mode reads its own, so the caller must choose a mode
 * that suits the painter; a field left empty mostly means that nothing is drawn. Stars and levels
 * come from the skin images, and texts go through the StyledCellCache when one is passed.
 */
#include "dbase/models/TrackItemPainter.h"

#include "core/global_settings.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/models/StyledCellCache.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QVariant>
#include <cmath>

namespace dj::dbase {

namespace {

// Skin images of the rating star and the six advisor levels, inverted for the light theme.
QImage skinPicture(int index)
{
    QImage image = FPlaylistDatabase::getInstance()->GetSkinImg(static_cast<dj::dbase::skinImage>(index));
    // Inverting detaches the image from any shared data, so the source keeps its colours.
    // InvertRgb leaves the alpha channel alone, and transparent areas stay transparent.
    if (!image.isNull() && dj::app_settings::instance().isLightTheme())
        image.invertPixels(QImage::InvertRgb);
    return image;
}

void drawText(QPainter* painter, const QRect& rect, int flags, const QString& text, StyledCellCache* texts)
{
    if (texts)
        texts->drawText(painter, rect, flags, text);
    else
        painter->drawText(rect, flags, text);
}

// Insets the text by 5 pixels on the left and 10 on the right.
void drawLeftText(QPainter* painter, const QRect& rect, const QString& text, StyledCellCache* texts)
{
    drawText(painter, rect.adjusted(5, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, text, texts);
}

} // namespace

TrackItemPainter::TrackItemPainter(int starCount, int maxStarCount, int level, QString imagePath, QString text)
    : m_starCount(starCount)
    , m_maxStarCount(maxStarCount)
    , m_level(level)
    , m_imagePath(std::move(imagePath))
    , m_text(std::move(text))
{ }

TrackItemPainter::TrackItemPainter(QColor colour, QString colouredText)
    : m_colour(colour)
    , m_colouredText(std::move(colouredText))
{ }

TrackItemPainter::TrackItemPainter(QImage image)
    : m_image(std::move(image))
{ }

TrackItemPainter::TrackItemPainter(QImage image, QString centredText)
    : m_image(std::move(image))
    , m_centredText(std::move(centredText))
{ }

TrackItemPainter TrackItemPainter::fromVariant(const QVariant& value)
{
    // Checks the exact type, so no conversion is attempted.
    if (value.metaType() == QMetaType::fromType<TrackItemPainter>())
        return value.value<TrackItemPainter>();
    return {};
}

QSize TrackItemPainter::sizeHint() const
{
    // An image path takes precedence over the stars; the file is loaded to learn its size.
    if (!m_imagePath.isEmpty())
        return QImage(m_imagePath).size();
    if (m_maxStarCount != 0) {
        // Five stars of 16 pixels give 80 by 80. The star step in paint and in the editor is
        // derived from this width.
        const int side = int(std::lround(double(m_maxStarCount) * kStarPixels));
        return {side, side};
    }
    // Reached only with a maximum of 0, because painters built without a count keep the default of
    // five.
    return {20, 20};
}

void TrackItemPainter::paint(QPainter* painter, const QRect& rect, const QPalette& palette, int mode, StyledCellCache* texts) const
{
    painter->save();
    painter->setPen(palette.color(QPalette::Text));
    painter->setClipRect(rect);
    switch (mode) {
    case Stars: {
        // A painter without a maximum has no star step; it draws nothing.
        if (m_maxStarCount <= 0)
            break;
        // For a maximum of five this is 16, so three stars in a cell starting at 100 are drawn at
        // 100, 116 and 132.
        const int step = sizeHint().width() / m_maxStarCount;
        const QImage star = skinPicture(SKIN_RATING_STAR);
        if (star.isNull())
            break;
        // The clip keeps an absurd count inside the cell; stop once past its right edge.
        for (int i = 0; i < m_starCount; ++i) {
            const int x = rect.left() + i * step;
            if (x > rect.right())
                break;
            painter->drawImage(QPoint(x, rect.top()), star);
        }
        break;
    }
    case Level:
        if (m_level >= 0 && m_level <= 5) {
            // Levels 0 to 5 map to skin images 1 to 6. The picture starts at 40 percent of the
            // width: 40 pixels into a cell of 100.
            const QImage image = skinPicture(m_level + 1);
            if (!image.isNull())
                painter->drawImage(QPoint(rect.left() + int(rect.width() / 2.5), rect.top()), image);
        }
        break;
    case Text:
        drawLeftText(painter, rect, m_text, texts);
        break;
    case SmoothImage:
        if (!m_image.isNull()) {
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter->drawImage(rect.topLeft(), m_image);
        }
        break;
    case ColouredText:
        // Replaces the palette's text colour set at the top.
        painter->setPen(m_colour);
        painter->setBrush(m_colour);
        drawLeftText(painter, rect, m_colouredText, texts);
        break;
    case Centred:
    case Centred7:
    case Centred8:
    case Centred9:
        // Text wins over the image when a painter has both.
        if (!m_centredText.isEmpty()) {
            drawText(painter, rect, Qt::AlignCenter, m_centredText, texts);
        } else if (!m_image.isNull()) {
            // Converts image pixels to logical ones: at a ratio of 2, a 64-pixel image is drawn 32
            // wide and keeps its full detail.
            const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
            const QSize logical(int(m_image.width() / ratio), int(m_image.height() / ratio));
            QRect target(QPoint(0, 0), logical);
            target.moveCenter(rect.center());
            painter->drawImage(target, m_image);
        }
        break;
    case Image:
        if (!m_image.isNull())
            painter->drawImage(rect.topLeft(), m_image);
        break;
    default:
        break;
    }
    // Undoes the clip, pen, brush and smoothing hint, so that the next cell starts from the
    // caller's state.
    painter->restore();
}

} // namespace dj::dbase
