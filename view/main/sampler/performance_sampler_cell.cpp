/*
 * Paints one sampler pad from cached label images and avoids needless repaints. The setters store
 * state and mark the pad dirty, and repaint_if_needed turns that mark into one update() per tick,
 * however many changes came before it. Renaming or resizing renders the label images again, while
 * paintEvent picks one by activity and theme.
 */
#include "view/main/sampler/performance_sampler_cell.h"

#include "core/global_settings.h"
#include "view/main/skin/channel_walk.h"

#include <QGuiApplication>
#include <QPainter>
#include <cmath>

namespace dj::view {

namespace {

constexpr int kStripWidth = 3;
// Room kept free at the label's right for the loop-mode indicator.
constexpr int kIndicatorRoom = 25;

QColor scaled(QColor colour, double factor)
{
    return QColor::fromRgbF(float(colour.redF() * factor), float(colour.greenF() * factor),
        float(colour.blueF() * factor), colour.alphaF());
}

QImage renderLabel(
    const QString& text, const QFont& font, const QSize& logical, const QSize& pixels, qreal ratio, const QColor& pen)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(pen);
    // The corners are inclusive, so the box is logical.width() - 25 wide, the same width
    // update_label_image elides the text to with kIndicatorRoom. Change the two together.
    const QRect box(QPoint(4, 3), QPoint(logical.width() - 22, logical.height() - 4));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
}

QImage inverted(QImage image)
{
    // The image comes in by value, so the caller's copy keeps its colours. InvertRgb leaves alpha
    // alone: white text turns black and the background stays transparent.
    image.invertPixels(QImage::InvertRgb);
    return image;
}

} // namespace

performance_sampler_cell::performance_sampler_cell(QWidget* parent)
    : QWidget(parent)
{
    // Qt no longer clears the background with this set, so paintEvent has to fill the whole rect,
    // which its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_font.fromString(QStringLiteral("Open Sans,-1,11,5,63,0,0,0,0,0"));
    m_font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferQuality | QFont::PreferAntialias));
}

void performance_sampler_cell::set_progress_in_seconds(double position, double length, bool force)
{
    if (length != 0.0 || force) {
        if (!m_active) {
            m_active = true;
            m_dirty = true;
        }
        m_position = position;
        m_length = length;
        // A label 120 pixels wide at 2 of 8 seconds gives 30. Comparing whole pixels means that
        // progress too small to move the bar causes no repaint. A forced pad without a length gets
        // width 0 and so no bar.
        const int width = length != 0.0 ? int(double(m_labelRect.width()) * position / length) : 0;
        if (width == m_progressRect.width())
            return;
        m_progressRect = width > 0 ? QRect(m_labelRect.topLeft(), QSize(width, m_labelRect.height())) : QRect();
        m_dirty = true;
        return;
    }
    if (m_active) {
        m_active = false;
        m_dirty = true;
    }
    if (m_length > 0.0) {
        m_length = 0.0;
        m_progressRect = QRect();
        m_dirty = true;
    }
}

void performance_sampler_cell::set_quantization_beat_progress(double progress)
{
    if (progress == m_quantization)
        return;
    m_quantization = progress;
    m_dirty = true;
}

void performance_sampler_cell::set_cell_color(const QString& name)
{
    if (name == m_colourName)
        return;
    m_colourName = name;
    m_colour = QColor(name);
    // A colour change shows at once, not on the next tick.
    repaint();
}

void performance_sampler_cell::set_sample_name(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    update_label_image();
    m_dirty = true;
}

QSize performance_sampler_cell::labelPixels(qreal ratio) const
{
    // Rendering and the check in paintEvent share this rounding; if they differed, the labels
    // would be rendered again on each paint.
    return QSize(int(std::lround(m_labelRect.width() * ratio)), int(std::lround(m_labelRect.height() * ratio)));
}

void performance_sampler_cell::update_label_image()
{
    // Before the first resize there is no area to draw in. The name is already stored, so
    // resizeEvent renders it later.
    if (m_labelRect.isNull())
        return;
    const QSize logical = m_labelRect.size();
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QString text = QFontMetrics(m_font).elidedText(m_name, Qt::ElideRight, logical.width() - kIndicatorRoom);
    const QSize pixels = labelPixels(ratio);
    m_activeLabel = renderLabel(text, m_font, logical, pixels, ratio, Qt::white);
    m_activeLabelInverted = inverted(m_activeLabel);
    m_inactiveLabel = renderLabel(text, m_font, logical, pixels, ratio, QColor(128, 128, 128));
    m_inactiveLabelInverted = inverted(m_inactiveLabel);
}

void performance_sampler_cell::repaint_if_needed()
{
    if (!m_dirty)
        return;
    update();
    m_dirty = false;
}

void performance_sampler_cell::resizeEvent(QResizeEvent* event)
{
    // Inclusive corners again: a pad 123 pixels wide gets a label from x 3 to 122, 120 pixels
    // wide.
    m_labelRect = QRect(QPoint(kStripWidth, 0), QPoint(width() - 1, height() - 1));
    update_label_image();
    QWidget::resizeEvent(event);
}

QColor performance_sampler_cell::stripColor() const
{
    QColor colour = m_colour;
    const bool light = global_settings.isLightTheme();
    if (light)
        global_settings.convertColorToLightTheme(colour);
    // Beat progress outranks the other states. The factor falls from 1 to 0.5 at mid-beat and
    // rises again: 0.25 and 0.75 both give 0.75. Without it, a named pad with no length is dimmed
    // to half, an unnamed one blends into the background and a pad with a length shows its full
    // colour.
    if (m_quantization >= 0.0)
        return scaled(colour, m_quantization < 0.5 ? 1.0 - m_quantization : m_quantization);
    if (m_length == 0.0 && !m_name.isEmpty())
        return scaled(colour, 0.5);
    if (m_length == 0.0)
        return themed("#212121");
    return colour;
}

void performance_sampler_cell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), stripColor());
    painter.fillRect(m_labelRect, themed("#212121"));
    if (!m_progressRect.isEmpty())
        painter.fillRect(m_progressRect, themed("#333333"));
    const bool light = global_settings.isLightTheme();
    const QImage& label = m_active ? (light ? m_activeLabelInverted : m_activeLabel)
                                   : (light ? m_inactiveLabelInverted : m_inactiveLabel);
    if (!label.isNull())
        painter.drawImage(m_labelRect, label);
    // A move to a screen of another ratio shows on the next paint.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // QImage::size() counts device pixels, hence the comparison with labelPixels and not with
    // m_labelRect.
    if (!m_labelRect.isNull() && label.size() != labelPixels(ratio))
        update_label_image();
}

} // namespace dj::view
