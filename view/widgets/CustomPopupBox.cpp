/*
 * Renders the looks once, in the constructor, into six image slots, and takeLook() copies the one
 * for the current state and theme to m_current, which paintEvent() draws. Opening, closing,
 * hovering and theme changes each choose a look. While m_open is set, entering and leaving do not
 * replace the selected look.
 */
#include "view/widgets/CustomPopupBox.h"

#include "core/global_settings.h"
#include "view/widgets/SuperPopup.h"
#include "view/widgets/SvgButton.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>

namespace {

// The values index m_rects and m_images; the light rendering sits 3 slots further on, so Selected
// in the light theme is slot 5.
enum Look { Normal = 0, Hover = 1, Selected = 2 };

} // namespace

CustomPopupBox::CustomPopupBox(const QString& path, QWidget* parent, dj::UIActionEnum action, bool checkMarks)
    : SuperBox(parent, action, {10, 0}, checkMarks)
{
    m_deckModes = {{0, tr("Track Player")}, {1, tr("Edit beat grid")}, {2, tr("External Source")}, {3, tr("Sampler")}};
    m_quantizations = {"1 / 4", "1 / 2", "1", "2", "4", "8", "16", "32"};
    m_rightAligned = action == dj::UIActionEnum::sampler_quantization_size;

    if (!path.isEmpty() && QFile::exists(path)) {
        SvgButton::loadSvg(path, &m_regular, &m_lightRenderer);
        const double ratio = qApp->devicePixelRatio();
        auto fill = [&](int look, const QString& id) {
            m_rects[size_t(look)] = m_regular.boundsOnElement(id);
            m_images[size_t(look)] = SvgButton::getImage(id, m_rects[size_t(look)], ratio, m_regular);
            // Uses the rectangle found in the regular SVG, so one rectangle per look serves both
            // themes.
            m_images[size_t(look + 3)] = SvgButton::getImage(id, m_rects[size_t(look)], ratio, m_lightRenderer);
        };
        auto copy = [&](int to, int from) {
            m_rects[size_t(to)] = m_rects[size_t(from)];
            m_images[size_t(to)] = m_images[size_t(from)];
            m_images[size_t(to + 3)] = m_images[size_t(from + 3)];
        };
        // Has to be filled first: a look the SVG lacks is copied from this one.
        fill(Normal, QStringLiteral("normal"));
        if (m_regular.elementExists(QStringLiteral("hover")))
            fill(Hover, QStringLiteral("hover"));
        else
            copy(Hover, Normal);
        if (m_regular.elementExists(QStringLiteral("selected")))
            fill(Selected, QStringLiteral("selected"));
        else if (m_regular.elementExists(QStringLiteral("pressed")))
            fill(Selected, QStringLiteral("pressed"));
        else
            copy(Selected, Normal);
        takeLook(Normal);
    }
    connect(m_popup, &SuperPopup::hidePopup, this, [this] {
        m_open = false;
        takeLook(Normal);
        update();
    });
    placeBelow = false;
}

void CustomPopupBox::takeLook(int look)
{
    m_currentRect = m_rects[size_t(look)];
    m_current = m_images[size_t(look + (m_light ? 3 : 0))];
}

// The height is 20 per item plus 2, so 4 items give 82. The width ends up above 0, so showPopup()
// calls this only the first time; call it again when the items change later.
void CustomPopupBox::computeSize()
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    m_popupWidth = widest + 35;
    m_popupHeight = 20 * count() + 2;
}

void CustomPopupBox::showPopup()
{
    m_open = true;
    if (m_popupWidth == 0)
        computeSize();
    const QPoint g = mapToGlobal(QPoint(0, 0));
    // Lines up the right edges: a box at x 100, 40 wide, with a list 90 wide puts the list at 50,
    // and both end at 140.
    if (m_rightAligned)
        m_popup->move(g.x() + width() - m_popupWidth, g.y() + height() + 1);
    else
        m_popup->move(g.x() + width(), g.y());
    m_popup->setFixedSize(m_popupWidth, m_popupHeight);
    SuperBox::showPopup();
    takeLook(Selected);
}

void CustomPopupBox::hidePopup()
{
    m_open = false;
    m_popup->hide();
    takeLook(Normal);
}

void CustomPopupBox::updateMode()
{
    m_light = dj::global_settings.isLightTheme();
    takeLook(Normal);
}

void CustomPopupBox::enterEvent(QEnterEvent* event)
{
    // An open list keeps the selected look until it closes.
    if (!m_open)
        takeLook(Hover);
    QWidget::enterEvent(event);
}

void CustomPopupBox::leaveEvent(QEvent* event)
{
    if (!m_open)
        takeLook(Normal);
    QWidget::leaveEvent(event);
}

void CustomPopupBox::paintEvent(QPaintEvent*)
{
    // The list may be gone while the flag still says open; a stale flag would keep blocking the
    // hover look, so the state is settled before drawing.
    if (!m_popup->isVisible() && m_open)
        hidePopup();
    if (!m_regular.isValid())
        return;
    QPainter painter(this);
    painter.drawImage(m_currentRect, m_current);
}
