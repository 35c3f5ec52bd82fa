/*
 * Draws the cells of the command table and keeps a small cache of type icons for it. paint() works
 * in layers: the background, then text or an icon, then the grid lines on top. icon() renders the
 * four SVG files again when the device-pixel ratio or the theme differs from the last call.
 */
#include "settings/controllers/mapping/MIDIMappingItemDelegate2.h"

#include "core/global_settings.h"
#include "settings/controllers/mapping/midi_mapping_item_model2.h"

#include <QPainter>
#include <QSvgRenderer>

namespace dj {

namespace {

const char* const kIconPaths[4] = {":/midi/mapping/btn.svg", ":/midi/mapping/slider.svg", ":/midi/mapping/wheel.svg",
    ":/midi/mapping/led.svg"};

QColor themed(const char* name, bool light)
{
    QColor color(QString::fromLatin1(name));
    if (light)
        global_settings.convertColorToLightTheme(color);
    return color;
}

} // namespace

MIDIMappingItemDelegate2::MIDIMappingItemDelegate2(QObject* parent)
    : QStyledItemDelegate(parent)
{ }

// type indexes the array unchecked, so callers must keep it within 0 to 3, as paint() does.
// m_ratio starts at 0, which matches no real ratio, and so the first call renders.
const QImage& MIDIMappingItemDelegate2::icon(int type, qreal ratio, bool light) const
{
    if (ratio != m_ratio || light != m_inverted || m_icons[size_t(type)].isNull()) {
        m_ratio = ratio;
        m_inverted = light;
        const int side = qRound(kIconSize * ratio);
        for (size_t i = 0; i < m_icons.size(); ++i) {
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QSvgRenderer renderer(QString::fromLatin1(kIconPaths[i]));
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            if (light)
                image.invertPixels(QImage::InvertRgb);
            // Set after painting, so the SVG fills the raw pixels; at a ratio of 1.5 these are 36
            // by 36, still drawn as 24.
            image.setDevicePixelRatio(ratio);
            m_icons[i] = image;
        }
    }
    return m_icons[size_t(type)];
}

void MIDIMappingItemDelegate2::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool light = global_settings.isLightTheme();
    const QRect r = option.rect;
    painter->save();
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(r, themed("#5632ed", light));
    } else if (index.data(midi_mapping_item_model2::kHighlightRole).toInt() != 0) {
        const qreal opacity = painter->opacity();
        painter->setOpacity(0.3);
        painter->fillRect(r, themed("#00a4ff", light));
        // Only the highlight is translucent; the text or icon drawn next needs the full opacity
        // back.
        painter->setOpacity(opacity);
    }
    if (index.column() != 0) {
        painter->setPen(light ? Qt::black : Qt::white);
        painter->drawText(r.adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    } else {
        const int type = index.data().toInt();
        if (type >= 0 && type <= 3) {
            const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            // The icon is centred: a row 30 high leaves (30 - 24) / 2 = 3 pixels above it.
            const QRect box(r.left() + r.width() / 2 - kIconSize / 2, r.top() + (r.height() - kIconSize) / 2,
                kIconSize, kIconSize);
            painter->drawImage(box, icon(type, ratio, light));
        }
    }
    painter->setPen(QPen(light ? Qt::white : Qt::black, 1));
    painter->drawLine(r.bottomRight(), r.bottomLeft());
    if (index.column() > 0)
        painter->drawLine(r.bottomLeft(), r.topLeft());
    painter->restore();
}

} // namespace dj
