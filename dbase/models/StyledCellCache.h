#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPen>
#include <QPointF>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QStyleOptionViewItem;
class QTextLayout;
class QWidget;

namespace dj::dbase {

// Paints item-view cells exactly as the widget's style does (CE_ItemViewItem), but lays out
// each distinct cell's text once. The style measures, elides and shapes a cell's text three
// to five times per paint, which is most of a table repaint. The first time a cell is seen
// it is drawn through the style into a recording device; when all the style drew was a
// single run of left-to-right text under the cell's own clip (or nothing at all), that run
// is kept, laid out, and later paints of an identical cell draw it directly. Cells the style
// draws in any other way (backgrounds, icons, check marks, several runs, other scripts)
// always go through the style.
class StyledCellCache
{
public:
    StyledCellCache();
    ~StyledCellCache();
    StyledCellCache(const StyledCellCache&) = delete;
    StyledCellCache& operator=(const StyledCellCache&) = delete;

    // Draws the fully initialised option. Leaves the painter's pen and clip changed, as the
    // style would inside its own save/restore: call it between save() and restore().
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QWidget* widget);

    // Draws as painter->drawText(rect, flags, text) does, in the painter's font and pen, with
    // the text laid out once. Text that would overflow the rectangle is drawn as it stands.
    void drawText(QPainter* painter, const QRect& rect, int flags, const QString& text);

    // Forgets every cell; for a change the key cannot see (the style or its style sheet).
    void clear();
    int size() const { return int(m_entries.size()); }
    // How many remembered cells are drawn from a kept layout rather than by the style.
    int keptLayouts() const;

    struct Key
    {
        QString text;
        QFont font;
        QSize size;
        int state = 0;
        int features = 0;
        int alignment = 0;
        int elide = 0;
        int position = 0;
        int direction = 0;
        int checkState = 0;
        QRgb textColour = 0;
        QRgb highlightedTextColour = 0;
        QRgb highlightColour = 0;
        QRgb windowTextColour = 0;
        int backgroundStyle = 0;
        QRgb backgroundColour = 0;
        qint64 icon = 0;
        qreal devicePixelRatio = 1.0;
        int dpiX = 0;
        int dpiY = 0;
        const void* style = nullptr;
        const void* widget = nullptr;

        bool operator==(const Key& other) const;
    };

private:
    struct Entry
    {
        bool direct = false; // false: the style draws the cell every time
        std::unique_ptr<QTextLayout> layout; // null: the style drew nothing
        QPointF origin; // of the layout, from the cell's top-left corner
        QPen pen;
    };

    static constexpr int kMaxEntries = 4096; // some pages of a table; about 6 MB at most

    // Runs draw on a recording device like the painter's: with cellClip the run must be
    // drawn under the cell's own clip (as the style does), otherwise under none.
    std::unique_ptr<Entry> record(
        QPainter* painter, const QRect& cell, bool cellClip, const std::function<void(QPainter*)>& draw) const;
    // make runs only for a cell not yet remembered; a template, so that a hit builds nothing.
    template <typename Make> const Entry& entryFor(Key&& key, const Make& make);

    QHash<Key, std::shared_ptr<Entry>> m_entries;
};

size_t qHash(const StyledCellCache::Key& key, size_t seed = 0);

} // namespace dj::dbase
