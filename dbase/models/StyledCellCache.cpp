/*
 * Serves repeated cell and text drawing from remembered entries, each made by one trial drawing.
 * paint and drawText build a key from the inputs and ask entryFor, which calls record on a miss.
 * record runs the real drawing against a RecordingDevice, whose RecordingEngine notes a plain text
 * run with its pen and baseline, or that something else was drawn. The entry then decides: not
 * direct means the real drawing is run, direct without a layout means nothing is drawn, direct
 * with a layout means the layout is drawn. The cell's position stays out of the key, so entries
 * hold offsets from its top-left corner.
 */
#include "dbase/models/StyledCellCache.h"

#include <QApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>

namespace dj::dbase {

namespace {

// Text without right-to-left characters or direction marks: it lays out as one left-to-right
// run wherever it starts. Anything else is left to the style.
bool leftToRightOnly(const QString& text)
{
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        char32_t code = text[i].unicode();
        // Joins a surrogate pair into one code point, since half a pair says nothing about
        // direction: D802 DD00 becomes U+10900, a right-to-left letter. The index moves past the
        // low half; an unpaired half is looked up as it stands.
        if (QChar::isHighSurrogate(code) && i + 1 < length && text[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(char16_t(code), text[++i].unicode());
        switch (QChar::direction(code)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return false;
        // Digits, spaces and punctuation are weak or neutral, so without right-to-left neighbours
        // they do not turn the run.
        default:
            break;
        }
    }
    return true;
}

// Receives what is drawn for one cell and keeps it when it is one text run drawn with the
// clip expected (the cell's own, or none) and nothing else.
class RecordingEngine final : public QPaintEngine
{
public:
    // AllFeatures tells QPainter that nothing needs emulating, so opacity, transform and clip
    // arrive in updateState as they were set instead of being worked into other primitives.
    RecordingEngine(const QRect& cell, bool cellClip, qreal ratio)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_cell(cell)
        , m_expectCellClip(cellClip)
        , m_ratio(ratio)
    { }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // The painter reports only what changed, so the members keep the last known value of
    // everything else. Their initial values are those of a fresh painter: no clip, full opacity,
    // source-over, transparent background.
    void updateState(const QPaintEngineState& state) override
    {
        const DirtyFlags flags = state.state();
        if (flags & DirtyPen)
            m_pen = state.pen();
        if (flags & DirtyTransform)
            // The device's pixel ratio is the only scale a painter brings of its own.
            m_plainTransform = state.transform().isIdentity() || state.transform() == QTransform::fromScale(m_ratio, m_ratio);
        if (flags & DirtyClipEnabled)
            m_clipEnabled = state.isClipEnabled();
        // Only a clip that replaces the previous one and equals the cell's rectangle counts as the
        // cell's own, as that is the clip paint sets again later. Setting a region also turns
        // clipping on, hence the second assignment.
        if (flags & DirtyClipRegion) {
            m_cellClip = state.clipOperation() == Qt::ReplaceClip && state.clipRegion() == QRegion(m_cell);
            m_clipEnabled = true;
        }
        if (flags & DirtyClipPath)
            m_cellClip = false;
        if (flags & DirtyOpacity)
            m_plainOpacity = state.opacity() == 1.0;
        if (flags & DirtyCompositionMode)
            m_plainComposition = state.compositionMode() == QPainter::CompositionMode_SourceOver;
        if (flags & DirtyBackgroundMode)
            m_transparentBackground = state.backgroundMode() == Qt::TransparentMode;
    }

    // Accepts the first run if it can be repeated with just a clip, a pen and a layout. Render
    // flags mark right-to-left, underlined, overlined or struck-out text, which is refused. A
    // second run fails on m_runs and sets m_other, so a cell with two runs is never direct.
    void drawTextItem(const QPointF& point, const QTextItem& item) override
    {
        const bool clipAsExpected = m_expectCellClip ? m_clipEnabled && m_cellClip : !m_clipEnabled;
        const bool plain = clipAsExpected && m_plainTransform && m_plainOpacity && m_plainComposition
            && m_transparentBackground && item.renderFlags() == QTextItem::RenderFlags() && m_runs == 0;
        ++m_runs;
        if (!plain) {
            m_other = true;
            return;
        }
        // This is the text as drawn, so a title the style has shortened is kept in its shortened
        // form.
        m_text = item.text();
        m_font = item.font();
        m_baseline = point;
        m_textPen = m_pen;
    }

    // Any primitive other than a text run, here and in the overrides below, rules the cell out for
    // good.
    void drawRects(const QRect*, int) override { m_other = true; }
    void drawRects(const QRectF*, int) override { m_other = true; }
    void drawLines(const QLine*, int) override { m_other = true; }
    void drawLines(const QLineF*, int) override { m_other = true; }
    void drawEllipse(const QRectF&) override { m_other = true; }
    void drawEllipse(const QRect&) override { m_other = true; }
    void drawPath(const QPainterPath&) override { m_other = true; }
    void drawPoints(const QPointF*, int) override { m_other = true; }
    void drawPoints(const QPoint*, int) override { m_other = true; }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { m_other = true; }
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override { m_other = true; }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { m_other = true; }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { m_other = true; }
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { m_other = true; }

    // True when the cell came out as nothing or as the one run below.
    bool direct() const { return !m_other && m_runs <= 1; }
    bool hasText() const { return m_runs == 1; }
    const QString& text() const { return m_text; }
    const QFont& font() const { return m_font; }
    QPointF baseline() const { return m_baseline; }
    const QPen& pen() const { return m_textPen; }

private:
    QRect m_cell;
    bool m_expectCellClip;
    qreal m_ratio;
    QPen m_pen;
    bool m_plainTransform = true;
    bool m_clipEnabled = false;
    bool m_cellClip = false;
    bool m_plainOpacity = true;
    bool m_plainComposition = true;
    bool m_transparentBackground = true;
    bool m_other = false;
    int m_runs = 0;
    QString m_text;
    QFont m_font;
    QPointF m_baseline;
    // Copied from m_pen when the run is drawn, because m_pen goes on following later pen changes.
    QPen m_textPen;
};

// A device with the measures of the one being painted, so the style lays text out alike.
class RecordingDevice final : public QPaintDevice
{
public:
    // Keeps a bare pointer to the painted device, which has to outlive this object; record uses it
    // only as a local.
    RecordingDevice(const QPaintDevice* like, const QRect& cell, bool cellClip)
        : m_like(like)
        , m_engine(cell, cellClip, like->devicePixelRatio())
    { }
    ~RecordingDevice() override = default;

    QPaintEngine* paintEngine() const override { return &m_engine; }
    RecordingEngine& engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_like->width();
        case PdmHeight: return m_like->height();
        case PdmWidthMM: return m_like->widthMM();
        case PdmHeightMM: return m_like->heightMM();
        case PdmNumColors: return m_like->colorCount();
        case PdmDepth: return m_like->depth();
        case PdmDpiX: return m_like->logicalDpiX();
        case PdmDpiY: return m_like->logicalDpiY();
        case PdmPhysicalDpiX: return m_like->physicalDpiX();
        case PdmPhysicalDpiY: return m_like->physicalDpiY();
        // The integer ratio truncates, so 1.5 is reported as 1. The scaled metric below carries
        // the fraction, and Qt divides it by the same factor to get 1.5 back.
        case PdmDevicePixelRatio: return int(m_like->devicePixelRatio());
        case PdmDevicePixelRatioScaled: return int(m_like->devicePixelRatio() * devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QPaintDevice* m_like;
    // Mutable because paintEngine() is const but has to hand out a pointer the painter can modify
    // through.
    mutable RecordingEngine m_engine;
};

// Shared by keyOf and paint, so the style in the key is the one that draws.
QStyle* styleOf(const QWidget* widget)
{
    return widget ? widget->style() : QApplication::style();
}

// Gathers the inputs that tell one cell's drawing from another's. An input left out would let a
// cell be painted from an entry made for a different look, so anything new that changes the
// drawing belongs here, in Key and in operator==.
StyledCellCache::Key keyOf(const QStyleOptionViewItem& option, const QWidget* widget, const QPaintDevice* device)
{
    // Disabled wins over inactive: the State_Active test runs only for enabled cells.
    QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
        group = QPalette::Inactive;
    StyledCellCache::Key key;
    key.text = option.text;
    key.font = option.font;
    // Only the size is taken, so a cell scrolled to another place still finds its entry.
    key.size = option.rect.size();
    key.state = int(option.state);
    key.features = int(option.features);
    key.alignment = int(option.displayAlignment);
    key.elide = int(option.textElideMode);
    key.position = int(option.viewItemPosition);
    key.direction = int(option.direction);
    key.checkState = int(option.checkState);
    key.textColour = option.palette.color(group, QPalette::Text).rgba();
    key.highlightedTextColour = option.palette.color(group, QPalette::HighlightedText).rgba();
    key.highlightColour = option.palette.color(group, QPalette::Highlight).rgba();
    key.windowTextColour = option.palette.color(group, QPalette::WindowText).rgba();
    key.backgroundStyle = int(option.backgroundBrush.style());
    key.backgroundColour = option.backgroundBrush.color().rgba();
    key.icon = option.icon.isNull() ? 0 : option.icon.cacheKey();
    key.devicePixelRatio = device ? device->devicePixelRatio() : 1.0;
    key.dpiX = device ? device->logicalDpiX() : 0;
    key.dpiY = device ? device->logicalDpiY() : 0;
    key.style = styleOf(widget);
    key.widget = widget;
    return key;
}

} // namespace

// Compares every field of Key, with the cheap numbers first and the text and font last.
bool StyledCellCache::Key::operator==(const Key& other) const
{
    return size == other.size && state == other.state && features == other.features && alignment == other.alignment
        && elide == other.elide && position == other.position && direction == other.direction
        && checkState == other.checkState && textColour == other.textColour
        && highlightedTextColour == other.highlightedTextColour && highlightColour == other.highlightColour
        && windowTextColour == other.windowTextColour && backgroundStyle == other.backgroundStyle
        && backgroundColour == other.backgroundColour && icon == other.icon
        && devicePixelRatio == other.devicePixelRatio && dpiX == other.dpiX && dpiY == other.dpiY
        && style == other.style && widget == other.widget && text == other.text && font == other.font;
}

// Hashes a part of the fields. Keys that differ only in the others, such as the icon, share a hash
// and are told apart by operator==. Hash nothing that operator== ignores, or equal keys could miss
// each other.
size_t qHash(const StyledCellCache::Key& key, size_t seed)
{
    return qHashMulti(seed, key.text, key.size.width(), key.size.height(), key.state, key.textColour,
        key.highlightedTextColour, key.font);
}

// Defined here because destroying an Entry needs the complete QTextLayout, which the header only
// declares.
StyledCellCache::StyledCellCache() = default;
StyledCellCache::~StyledCellCache() = default;

void StyledCellCache::clear()
{
    m_entries.clear();
}

// Walks all entries. Cells that draw nothing are direct but have no layout, so they are not
// counted.
int StyledCellCache::keptLayouts() const
{
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(), [](const auto& entry) { return entry->layout != nullptr; }));
}

// Never returns null: each early return hands back an entry, and unless direct has been set it
// sends later paints to the real drawing.
std::unique_ptr<StyledCellCache::Entry> StyledCellCache::record(QPainter* painter, const QRect& cell, bool cellClip,
    const std::function<void(QPainter*)>& draw) const
{
    auto entry = std::make_unique<Entry>();
    const QPaintDevice* like = painter->device();
    if (!like)
        return entry;
    RecordingDevice device(like, cell, cellClip);
    {
        QPainter recorder(&device);
        // A new painter starts with its device's defaults, so the font, pen and direction that
        // draw may rely on are carried over.
        recorder.setFont(painter->font());
        recorder.setPen(painter->pen());
        recorder.setLayoutDirection(painter->layoutDirection());
        draw(&recorder);
    }
    const RecordingEngine& seen = device.engine();
    // The callers checked the text they were given; this checks the text that was actually drawn.
    if (!seen.direct() || (seen.hasText() && !leftToRightOnly(seen.text())))
        return entry;
    entry->direct = true;
    if (!seen.hasText())
        return entry;

    entry->layout = std::make_unique<QTextLayout>(seen.text(), seen.font());
    // Without the cache the layout drops its shaping results after endLayout() and would shape the
    // text again on each draw.
    entry->layout->setCacheEnabled(true);
    QTextOption textOption;
    // Breaks only at explicit line separators, so the single line created below takes the whole
    // run whatever its width.
    textOption.setWrapMode(QTextOption::ManualWrap);
    textOption.setTextDirection(Qt::LeftToRight);
    textOption.setAlignment(Qt::AlignLeft);
    entry->layout->setTextOption(textOption);
    entry->layout->beginLayout();
    QTextLine line = entry->layout->createLine();
    if (!line.isValid()) {
        entry->layout->endLayout();
        entry->layout.reset();
        // Must be cleared along with the layout, as a direct entry without one would paint
        // nothing.
        entry->direct = false;
        return entry;
    }
    line.setPosition(QPointF(0, 0));
    entry->layout->endLayout();
    // The run was placed by its baseline but a layout is drawn from its top, hence the ascent.
    // With the cell at (100, 40), baseline (104, 56) and ascent 12, the origin is (4, 4); the same
    // cell at (100, 80) draws its layout at (104, 84), which puts the baseline at 96, again 16
    // below the cell's top.
    entry->origin = seen.baseline() - QPointF(cell.topLeft()) - QPointF(0, line.ascent());
    entry->pen = seen.pen();
    return entry;
}

// The reference holds only until the next lookup or clear(), since a miss may empty the table;
// callers finish with it first.
template <typename Make> const StyledCellCache::Entry& StyledCellCache::entryFor(Key&& key, const Make& make)
{
    auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd()) {
        // There is no eviction by age: with 4096 entries held, the next new cell empties the table
        // and becomes its only entry.
        if (m_entries.size() >= kMaxEntries)
            m_entries.clear();
        it = m_entries.insert(std::move(key), std::shared_ptr<Entry>(make()));
    }
    return **it;
}

void StyledCellCache::paint(QPainter* painter, const QStyleOptionViewItem& option, const QWidget* widget)
{
    QStyle* style = styleOf(widget);
    const auto draw = [&](QPainter* target) { style->drawControl(QStyle::CE_ItemViewItem, &option, target, widget); };
    const Entry& entry = entryFor(keyOf(option, widget, painter->device()), [&] {
        // visualAlignment adds AlignLeft when no horizontal flag is given and marks its result
        // AlignAbsolute, which is masked off so that the comparison with AlignLeft can succeed.
        const Qt::Alignment horizontal = QStyle::visualAlignment(option.direction, option.displayAlignment)
            & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
        // Remembers a refusal without a trial drawing, so such cells cost one lookup before the
        // style draws them.
        if (option.direction != Qt::LeftToRight || horizontal != Qt::AlignLeft || !leftToRightOnly(option.text))
            return std::make_unique<Entry>();
        return record(painter, option.rect, true, draw);
    });
    // A cell refused by record is drawn twice the first time, once for the trial and once here;
    // after that only here.
    if (!entry.direct) {
        draw(painter);
        return;
    }
    if (!entry.layout)
        return;
    // Repeats the clip seen in the trial, so text wider than the cell is cut at its edge. The font
    // needs no setting because the layout holds it.
    painter->setClipRect(option.rect);
    painter->setPen(entry.pen);
    entry.layout->draw(painter, QPointF(option.rect.topLeft()) + entry.origin);
}

// Follows the same path as paint, but style and widget stay null in the key and the trial expects
// no clip, so none is set when the layout is drawn.
void StyledCellCache::drawText(QPainter* painter, const QRect& rect, int flags, const QString& text)
{
    const QPaintDevice* device = painter->device();
    Key key;
    key.text = text;
    key.font = painter->font();
    key.size = rect.size();
    key.alignment = flags;
    key.direction = int(painter->layoutDirection());
    key.features = -1; // never a styled cell's
    key.textColour = painter->pen().color().rgba();
    key.devicePixelRatio = device ? device->devicePixelRatio() : 1.0;
    key.dpiX = device ? device->logicalDpiX() : 0;
    key.dpiY = device ? device->logicalDpiY() : 0;
    const auto draw = [&](QPainter* target) { target->drawText(rect, flags, text); };
    const Entry& entry = entryFor(std::move(key), [&] {
        // A painter's direction is usually automatic: taken from the text, left to right here.
        const Qt::Alignment horizontal = QStyle::visualAlignment(Qt::LeftToRight, Qt::Alignment(flags))
            & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
        if (painter->layoutDirection() == Qt::RightToLeft || horizontal != Qt::AlignLeft || !leftToRightOnly(text))
            return std::make_unique<Entry>();
        return record(painter, rect, false, draw);
    });
    // Text that the flags wrap into two lines arrives as two runs, for example, and so is drawn by
    // the painter each time.
    if (!entry.direct) {
        draw(painter);
        return;
    }
    if (!entry.layout)
        return;
    painter->setPen(entry.pen);
    entry.layout->draw(painter, QPointF(rect.topLeft()) + entry.origin);
}

} // namespace dj::dbase
