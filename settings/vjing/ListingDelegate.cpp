/*
 * Draws each row and, while drawing, also handles clicks on it. click() only stores a position;
 * the next paint of the row whose button square contains it clears it and emits the matching
 * signal. Disabled rows are treated as collection headers and enabled ones as videos. Icon and
 * expansion are kept per upper-cased collection name, while download percentages are kept per
 * header index, and paint combines the two. That is why paint, though const, changes the mutable
 * members.
 */
#include "settings/vjing/ListingDelegate.h"

#include "core/global_settings.h"
#include "settings/vjing/VjingItem.h"
#include "settings/vjing/VjingStyle.h"
#include "view/widgets/SvgButton.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QTransform>
#include <cmath>

namespace {

// Rounds to the nearest pixel. With a square covering x 0 to 29, a release at 29.4 counts as
// inside and one at 29.6 becomes 30 and is outside.
QPoint rounded(QPointF p)
{
    return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

bool inside(const QRect& square, QPointF position)
{
    return square.contains(rounded(position));
}

} // namespace

ListingDelegate::ListingDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    loadSvg(m_notDownloaded, m_notDownloadedInv, QString::fromLatin1(dj::VjingItem::kNotDownloadedIcon), false);
    loadSvg(m_downloading, m_downloadingInv, QString::fromLatin1(dj::VjingItem::kDownloadingIcon), false);
    loadSvg(m_downloaded, m_downloadedInv, QString::fromLatin1(dj::VjingItem::kDownloadedIcon), false);
    const QString arrow = QStringLiteral(":/settings/res/settings/arrow_open.svg");
    // Both arrow states come from one picture; the collapsed one is the same arrow turned by 270
    // degrees.
    loadSvg(m_expanded, m_expandedInv, arrow, false);
    loadSvg(m_collapsed, m_collapsedInv, arrow, true);
}

ListingDelegate::~ListingDelegate() = default;

void ListingDelegate::loadSvg(QPixmap& normal, QPixmap& inverted, const QString& path, bool rotate)
{
    QSvgRenderer renderer;
    if (QFile::exists(path))
        renderer.load(path);
    // For a missing or unreadable picture both pixmaps stay as they were. Here that means null,
    // and drawing a null pixmap does nothing.
    if (!renderer.isValid())
        return;
    QImage image = SvgButton::getImage(QString(), renderer.viewBoxF(), qApp ? qApp->devicePixelRatio() : 1.0, renderer);
    if (rotate)
        image = image.transformed(QTransform().rotate(270), Qt::FastTransformation);
    normal = QPixmap::fromImage(image);
    // Works in place, so the normal pixmap has to be taken first. InvertRgb leaves alpha alone,
    // which keeps the transparent parts transparent.
    image.invertPixels(QImage::InvertRgb);
    inverted = QPixmap::fromImage(image);
}

void ListingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const std::pair<QString, bool> pair = pairOf(index.data(kPairRole));
    const QRect& r = option.rect;
    const int h = r.height();
    // These squares are the click areas, as tall as the row; the icon is drawn smaller. For a row
    // 300 wide and 30 high at the origin, the right square starts at x = 270, while the icon is 21
    // by 21 at (279, 4).
    const QRect left(r.left(), r.top(), h, h);
    const QRect right(r.left() + r.width() - h, r.top(), h, h);
    const QRectF iconSquare(std::trunc(r.left() + r.width() - 0.7 * h), std::trunc(r.top() + 0.15 * h),
        std::trunc(0.7 * h), std::trunc(0.7 * h));
    const bool light = dj::global_settings.isLightTheme();

    // The text keeps clear of the arrow (headers) and lines up with the headers' text.
    QStyleOptionViewItem copy(option);
    copy.rect.adjust(h + 4, 0, 0, 0);
    if (option.state & QStyle::State_Enabled) {
        if (!pair.second)
            copy.features |= QStyleOptionViewItem::Alternate;
        QStyledItemDelegate::paint(painter, copy, index);
        if (pair.second) {
            painter->drawPixmap(iconSquare, light ? m_downloadedInv : m_downloaded, QRectF());
            if (inside(right, m_release)) {
                // Cleared before the signal, so a repaint set off by a slot cannot act on the same
                // release twice.
                m_release = QPointF(-1, -1);
                emit remove(index);
            }
        }
        return;
    }

    const QString key = pair.first.toUpper();
    // A header painted for the first time starts collapsed and not downloaded, unless setSvg has
    // already made its entry.
    if (!m_states.contains(key))
        m_states.insert(key, State {QString::fromLatin1(dj::VjingItem::kNotDownloadedIcon), false});
    State& state = m_states[key];
    QStyledItemDelegate::paint(painter, copy, index);
    if (inside(left, m_release)) {
        m_release = QPointF(-1, -1);
        // Flipped before the signal, so a slot that asks isVisible gets the new value.
        state.expanded = !state.expanded;
        emit setVisible(index, state.expanded);
    } else if (inside(right, m_release)) {
        m_release = QPointF(-1, -1);
        // Only a header that is not downloaded reacts, and its icon changes before the signal.
        // Further releases on a header that is downloading or done are used up without starting
        // anything.
        if (state.icon == QLatin1String(dj::VjingItem::kNotDownloadedIcon)) {
            state.icon = QString::fromLatin1(dj::VjingItem::kDownloadingIcon);
            emit download(index);
        }
    }
    const QPixmap& arrow = state.expanded ? (light ? m_expandedInv : m_expanded) : (light ? m_collapsedInv : m_collapsed);
    painter->drawPixmap(QRectF(left), arrow, QRectF());
    const auto progress = m_progress.constFind(index);
    if (progress != m_progress.constEnd() && !progress->isEmpty()) {
        double total = 0;
        for (const auto& entry : *progress)
            total += entry.second;
        // The mean of the percentages, from 0 to 1. Three downloads at 100, 50 and 0 give 150 /
        // 300 = 0.5, so a row 300 wide gets a bar of 150. The sums are whole numbers, so the test
        // for exactly 1.0 holds once all stand at 100; the header then loses its bar and, being
        // downloaded, draws no icon below.
        const double fraction = total / (double(progress->size()) * 100.0);
        if (fraction == 1.0)
            state.icon = QString::fromLatin1(dj::VjingItem::kDownloadedIcon);
        else
            painter->fillRect(QRect(r.left(), r.top(), int(std::trunc(fraction * r.width())), h), QColor(dj::vjing_style::progressColour()));
    }
    if (state.icon == QLatin1String(dj::VjingItem::kNotDownloadedIcon))
        painter->drawPixmap(iconSquare, light ? m_notDownloadedInv : m_notDownloaded, QRectF());
    else if (state.icon == QLatin1String(dj::VjingItem::kDownloadingIcon))
        painter->drawPixmap(iconSquare, light ? m_downloadingInv : m_downloading, QRectF());
}

// Nothing happens until the row under the position is painted again, so the caller has to see to a
// repaint.
void ListingDelegate::click(QPointF position)
{
    m_release = position;
}

void ListingDelegate::setSvg(const QModelIndex& header, bool notDownloaded)
{
    const QString key = pairOf(header.data(kPairRole)).first.toUpper();
    const QString icon = QString::fromLatin1(notDownloaded ? dj::VjingItem::kNotDownloadedIcon : dj::VjingItem::kDownloadedIcon);
    auto it = m_states.find(key);
    if (it == m_states.end())
        m_states.insert(key, State {icon, false});
    else
        it->icon = icon;
}

bool ListingDelegate::isVisible(const QString& collection) const
{
    return m_states.value(collection.toUpper()).expanded;
}

void ListingDelegate::setIds(const QModelIndex& header, const QList<int>& ids)
{
    const QString key = pairOf(header.data(kPairRole)).first.toUpper();
    auto it = m_states.find(key);
    // A header without a state entry is ignored, and so is one already downloaded.
    if (it == m_states.end() || it->icon == QLatin1String(dj::VjingItem::kDownloadedIcon))
        return;
    // No ids means there is nothing to fetch, so the header counts as downloaded at once and gets
    // no progress list.
    if (ids.isEmpty()) {
        it->icon = QString::fromLatin1(dj::VjingItem::kDownloadedIcon);
        return;
    }
    QList<std::pair<int, int>> list;
    for (int id : ids)
        list.append({id, 0});
    m_progress.insert(header, list);
}

void ListingDelegate::setProgress(int id, int percent)
{
    for (auto& list : m_progress) {
        for (auto& entry : list) {
            if (entry.first == id) {
                // The break leaves only this header's list. The outer loop goes on, so an id
                // listed under several headers is updated in each.
                entry.second = percent;
                break;
            }
        }
    }
}

void ListingDelegate::dropProgress(int id)
{
    for (auto it = m_progress.begin(); it != m_progress.end();) {
        it->removeIf([id](const std::pair<int, int>& entry) { return entry.first == id; });
        // erase returns the following entry, which keeps the loop valid while headers whose lists
        // ran empty are taken out.
        it = it->isEmpty() ? m_progress.erase(it) : std::next(it);
    }
}

int ListingDelegate::progressOf(int id) const
{
    for (const auto& list : std::as_const(m_progress))
        for (const auto& entry : list)
            if (entry.first == id)
                return entry.second;
    return -1;
}

std::pair<QString, bool> ListingDelegate::pairOf(const QVariant& value)
{
    return value.canConvert<std::pair<QString, bool>>() ? value.value<std::pair<QString, bool>>()
                                                        : std::pair<QString, bool>();
}
