/*
 * Covers the parent window with a 3 by 3 grid of cells, where the middle cell is the hole over the
 * highlighted area and the others are the shade. Hover moves go from event() to hover(), which
 * keeps the balloon while the pointer is inside m_active, clears it outside, or asks computeHelp()
 * for the area under the pointer. computeHelp() picks the area from m_map, and place() sizes the
 * grid round it and puts the balloon in place of the three cells on one side. hideBalloon() undoes
 * what place() did. Areas in the map are in window coordinates.
 */
#include "view/widgets/Help.h"

#include "core/global_settings.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QUrl>

namespace dj::view {

Balloon::Balloon(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("helpBalloon"));
    setWordWrap(true);
    setTextFormat(Qt::RichText);
    // With this on, QLabel would open links by itself; off, a click arrives as linkActivated and
    // goes through the scheme check in openLink().
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    setMargin(12);
    setMaximumWidth(420);
    connect(this, &QLabel::linkActivated, this,
        [](const QString& link) { openLink(link, [](const QUrl& url) { return QDesktopServices::openUrl(url); }); });
    restyle();
}

// A refused scheme returns false without calling the opener. A link without a scheme, such as
// "page.html", is refused too.
bool Balloon::openLink(const QString& link, const std::function<bool(const QUrl&)>& open)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
        return false;
    return open(url);
}

void Balloon::setText(const QRect& target, const QString& text)
{
    m_target = target;
    QLabel::setText(text);
}

void Balloon::setLight(bool on)
{
    m_light = on;
    restyle();
}

void Balloon::restyle()
{
    setStyleSheet(QStringLiteral("QLabel#helpBalloon { background-color: %1; color: %2; border: 2px solid %3; "
                                 "border-radius: 4px; font-family: Roboto; font-size: 13px; }")
                      .arg(m_light ? QStringLiteral("#f2f2f2") : QStringLiteral("#191919"),
                          m_light ? QStringLiteral("#1c1c1c") : QStringLiteral("#e6e6e6"), m_colour));
}

QRegion Balloon::getRegion() const
{
    // isVisible() is false while the window is not shown; !isHidden() still counts a balloon that
    // was told to show, so the region is usable then too.
    return isVisible() || !isHidden() ? QRegion(geometry()) : QRegion();
}

Help::Help(QWidget* window)
    : QWidget(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("Help"));
    // Makes Qt send the HoverMove events that event() works from.
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    m_central = new QWidget(this);
    m_grid = new QGridLayout(m_central);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);
    m_grid->setAlignment(Qt::AlignTop);
    for (int i = 0; i < 9; ++i) {
        auto* cell = new QWidget(m_central);
        cell->setObjectName(QStringLiteral("cell%1%2").arg(i / 3).arg(i % 3));
        cell->setAttribute(Qt::WA_StyledBackground);
        cell->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_cells[size_t(i)] = cell;
        m_grid->addWidget(cell, i / 3, i % 3);
    }
    // The last row and column take the space that the sized cells leave over.
    m_grid->setRowStretch(2, 1);
    m_grid->setColumnStretch(2, 1);
    m_balloon = new Balloon(m_central);
    m_balloon->hide();
    m_light = global_settings.isLightTheme();
    for (QWidget* cell : m_cells)
        cell->setStyleSheet(shadeStyle());
    // Needs the balloon to exist, since setColor() passes the colour on to it.
    setColor(global_settings.isAlternatePalette() ? QStringLiteral("#5632ed") : QStringLiteral("#00a4ff"));
    hide();
}

QString Help::shadeStyle() const
{
    // Out of 255: 50 covers the window by about a fifth, 2 by less than one percent.
    const int alpha = m_notification ? 2 : 50;
    return m_light ? QStringLiteral("background-color: rgba(1, 1, 1, %1);").arg(alpha)
                   : QStringLiteral("background-color: rgba(254, 254, 254, %1);").arg(alpha);
}

QString Help::holeStyle() const
{
    if (m_notification)
        return m_light ? QStringLiteral("background-color: rgba(255, 255, 255, 2); border: 0px;")
                       : QStringLiteral("background-color: rgba(0, 0, 0, 2); border: 0px;");
    // The 3px border fills the margin of 3 by which computeHelp() grows each area, so the frame
    // lies round the area and not on it.
    return (m_light ? QStringLiteral("background-color: rgba(255, 255, 255, 20); border: 3px solid ")
                    : QStringLiteral("background-color: rgba(0, 0, 0, 20); border: 3px solid "))
        + m_accent + QStringLiteral("; ");
}

void Help::setColor(const QString& colour)
{
    m_accent = colour;
    m_balloon->setColour(colour);
}

void Help::updateMode()
{
    m_light = global_settings.isLightTheme();
    m_balloon->setLight(m_light);
    m_balloon->repaint();
}

void Help::setMap(const QMultiMap<QString, QRect>& map)
{
    m_map = map;
    // The union of all grown areas lets hover() reject a position without searching the map. The
    // margin must match the one in computeHelp().
    m_all = QRegion();
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it)
        m_all += it.value().adjusted(-3, -3, 3, 3);
}

void Help::updateHelp()
{
    if (!m_window)
        return;
    setGeometry(0, 0, m_window->width(), m_window->height());
    m_central->setGeometry(rect());
    raise();
}

void Help::showHelp(bool selectCurrent, bool notification)
{
    // Stored before show(), because showEvent() is what reads and clears it.
    m_selectCurrent = selectCurrent;
    if (notification != m_notification) {
        m_notification = notification;
        for (QWidget* cell : m_cells)
            cell->setStyleSheet(shadeStyle());
        m_balloon->setNotification(notification);
    }
    if (isVisible() && !isHidden())
        return;
    show();
    if (!isVisible()) {
        // An unshown window: run what the show event would.
        QShowEvent event;
        showEvent(&event);
    }
}

void Help::showEvent(QShowEvent* event)
{
    // The size must be right before computeHelp() runs, as place() measures the margins from
    // m_central.
    updateHelp();
    m_closing = false;
    if (m_selectCurrent) {
        m_selectCurrent = false;
        // With true, the area is found by the general help text and the position is ignored.
        computeHelp(QPoint(0, 0), true);
    }
    QWidget::showEvent(event);
    if (cursor().shape() != Qt::WhatsThisCursor)
        setCursor(Qt::WhatsThisCursor);
}

void Help::hideHelp()
{
    // Set before processEvents(): a hover move delivered there would otherwise open a new balloon
    // while the overlay is closing.
    m_closing = true;
    hideBalloon();
    repaint();
    QCoreApplication::processEvents();
    hide();
}

void Help::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    hideHelp();
}

void Help::hideBalloon()
{
    // Only takes the balloon out of the layout; it stays a child of m_central and place() adds it
    // again.
    m_grid->removeWidget(m_balloon);
    for (QWidget* cell : std::as_const(m_hidden))
        cell->show();
    m_hidden.clear();
    QWidget* hole = cell(1, 1);
    hole->setStyleSheet(shadeStyle());
    hole->setMinimumSize(0, 0);
    // place() fixes sizes, which sets both minimum and maximum, so both are released here;
    // otherwise the grid would keep the shape of the old hole.
    hole->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    for (QWidget* c : {cell(0, 1), cell(2, 1)})
        c->setMinimumHeight(0), c->setMaximumHeight(QWIDGETSIZE_MAX);
    for (QWidget* c : {cell(1, 0), cell(1, 2)})
        c->setMinimumWidth(0), c->setMaximumWidth(QWIDGETSIZE_MAX);
    m_balloon->hide();
    m_balloonRegion = QRegion();
    m_active = QRegion();
    m_highlight = QRect();
}

void Help::place(const QRect& grown, const QString& text, bool selectCurrent)
{
    // A second match in one pass starts from the unshaded state, as a new pass would: the
    // band of the first placement is shaded again before the new band is cut out.
    m_grid->removeWidget(m_balloon);
    for (QWidget* cell : std::as_const(m_hidden))
        cell->show();
    m_hidden.clear();

    const int w = m_central->width();
    const int h = m_central->height();
    // The space on each side of the area, 0 where it reaches past the window. In a window 800
    // wide, an area from x 100 to 199 leaves 100 on the left and 800 - 1 - 199 = 600 on the right.
    const int top = qMax(0, grown.top());
    const int left = qMax(0, grown.left());
    const int right = qMax(0, w - 1 - grown.right());
    const int bottom = qMax(0, h - 1 - grown.bottom());
    cell(0, 1)->setFixedHeight(top);
    cell(1, 0)->setFixedWidth(left);
    cell(1, 1)->setFixedSize(grown.intersected(QRect(0, 0, w, h)).size());
    cell(1, 2)->setFixedWidth(right);
    cell(2, 1)->setFixedHeight(bottom);
    cell(1, 1)->setStyleSheet(holeStyle());
    m_balloon->setText(grown, text);
    if (selectCurrent)
        for (QWidget* c : {cell(0, 0), cell(0, 1), cell(0, 2), cell(1, 0), cell(1, 2)})
            c->show();

    // The order of the tests decides: below, then above, then the wider side. In an 800 by 600
    // window, an area from (600, 300) to (699, 339) leaves top 300, bottom 260, left 600 and right
    // 100; neither vertical test holds, so the balloon goes left.
    const int largest = std::max({top, bottom, left, right});
    if (grown.bottom() < 250 || bottom == largest)
        m_side = Below;
    else if (grown.top() > h - 250 || top == largest)
        m_side = Above;
    else if (right == largest)
        m_side = Right;
    else
        m_side = Left;
    struct Band
    {
        int row, column, rows, columns;
        std::array<std::pair<int, int>, 3> cells;
    };
    // Indexed by Side, so the rows must keep the order Below, Above, Right, Left.
    static constexpr Band kBands[] = {
        {2, 0, 1, 3, {{{2, 0}, {2, 1}, {2, 2}}}},
        {0, 0, 1, 3, {{{0, 0}, {0, 1}, {0, 2}}}},
        {0, 2, 3, 1, {{{0, 2}, {1, 2}, {2, 2}}}},
        {0, 0, 3, 1, {{{0, 0}, {1, 0}, {2, 0}}}},
    };
    const Band& band = kBands[m_side];
    // Pushes the balloon against the hole: below it, for example, it sticks to the top of its
    // band.
    const Qt::Alignment align = m_side == Below ? (Qt::AlignTop | Qt::AlignLeft)
        : m_side == Above                       ? (Qt::AlignBottom | Qt::AlignLeft)
        : m_side == Right                       ? (Qt::AlignVCenter | Qt::AlignLeft)
                                                : (Qt::AlignVCenter | Qt::AlignRight);
    m_grid->addWidget(m_balloon, band.row, band.column, band.rows, band.columns, align);
    for (const auto& [r, c] : band.cells) {
        cell(r, c)->hide();
        // Remembered so that hideBalloon() or the next placement can show them again.
        m_hidden.append(cell(r, c));
    }
    m_balloon->show();
    // Lays the grid out at once, so that getRegion() reads the balloon's new geometry and not the
    // old one.
    m_grid->activate();
    m_balloonRegion = m_balloon->getRegion();
    m_active = QRegion(grown);
    m_highlight = grown;
}

void Help::computeHelp(const QPoint& pos, bool selectCurrent)
{
    QRect matched;
    const QStringList texts = [this] {
        QStringList keys = m_map.uniqueKeys();
        keys.sort();
        return keys;
    }();
    for (const QString& text : texts) {
        const auto rects = m_map.values(text);
        for (const QRect& rect : rects) {
            const QRect grown = rect.adjusted(-3, -3, 3, 3);
            // A later match wins only when it lies inside the earlier one, so of nested areas the
            // innermost is shown whichever text sorts first. Of areas that merely overlap, the
            // first one found stays.
            const bool match = selectCurrent
                ? text == m_generalHelp
                : grown.contains(pos) && (matched.isNull() || matched.contains(grown));
            if (!match)
                continue;
            matched = grown;
            place(grown, text, selectCurrent);
            break;
        }
    }
    if (!selectCurrent && !matched.isNull()) {
        // Nested areas are not part of their parent's active region.
        for (auto it = m_map.cbegin(); it != m_map.cend(); ++it) {
            const QRect grown = it.value().adjusted(-3, -3, 3, 3);
            if (grown != matched && matched.contains(it.value()))
                m_active -= grown;
        }
    }
    // Added after the subtraction, so the pointer can move onto the balloon and its links even
    // where it covers a nested area.
    m_active += m_balloonRegion;
    if (matched.isNull())
        hideBalloon();
}

void Help::hover(QPoint pos)
{
    const bool balloonShown = !m_balloon->isHidden();
    if (balloonShown && m_active.contains(pos))
        return;
    if (balloonShown) {
        if (m_notification)
            hideHelp();
        else
            hideBalloon();
    } else if (!m_closing && m_all.contains(pos)) {
        computeHelp(pos, false);
    }
    update();
}

bool Help::event(QEvent* event)
{
    if (event->type() == QEvent::HoverMove) {
        m_lastHover = static_cast<QHoverEvent*>(event)->position().toPoint();
        // hover() can reach processEvents() through hideHelp(), which may deliver another move in
        // the middle of this one. The inner call then only records its position, and the loop runs
        // again until the latest position has been handled.
        if (!m_busy) {
            m_busy = true;
            QPoint handled;
            do {
                handled = m_lastHover;
                hover(handled);
            } while (m_lastHover != handled);
            m_busy = false;
        }
    }
    return QWidget::event(event);
}

} // namespace dj::view
