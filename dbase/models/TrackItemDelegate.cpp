/*
 * Paints the track table's cells and creates, fills and commits their editors. paint works in
 * layers: row background and drop markers, grid lines, progress, then the content, which is drawn
 * either by a TrackItemPainter taken from the model or through the StyledCellCache. Because paint
 * is const, the theme-dependent colours are mutable and are brought up to date as it starts. An
 * edit runs through createEditor, setEditorData and setModelData; a star count is written to the
 * track itself, while a line edit's text is signalled through setTag and then written to the
 * model.
 */
#include "dbase/models/TrackItemDelegate.h"

#include "core/TextContrast.h"
#include "core/global_settings.h"
#include "dbase/Track.h"
#include "dbase/models/SearchTableModel.h"
#include "dbase/models/StyledCellCache.h"
#include "dbase/models/TrackHeaderView.h"
#include "dbase/models/TrackItemEditor.h"
#include "dbase/models/TrackItemPainter.h"

#include <QDoubleValidator>
#include <QEvent>
#include <QIntValidator>
#include <QLineEdit>
#include <QPainter>
#include <QHeaderView>
#include <QTableView>
#include <cmath>

namespace dj::dbase {

namespace {

// Only the exact metatype counts, so a value that could merely be converted is treated as ordinary
// cell data.
bool isPainter(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<TrackItemPainter>();
}

// Tells paint how to fetch and draw a column whose cells may hold a TrackItemPainter.
struct PainterColumn
{
    int column;
    // The model role that yields the painter: DecorationRole for genre and key, DisplayRole for
    // the other columns listed.
    int role;
    int mode;
    // When set, paint gives the QPainter m_font before the cell draws; otherwise the cell draws
    // with the font already there.
    bool font;
};

// A column listed here still takes the styled path when its value turns out not to be a painter.
// Each column stands once; with a duplicate, the loop in paint would use the later entry.
constexpr PainterColumn kPainterColumns[] = {
    {ColGenre, Qt::DecorationRole, TrackItemPainter::Text, true},
    {ColKey, Qt::DecorationRole, TrackItemPainter::ColouredText, true},
    {ColCoverImage, Qt::DisplayRole, TrackItemPainter::SmoothImage, false},
    {ColRating, Qt::DisplayRole, TrackItemPainter::Stars, false},
    {ColTrackStatus, Qt::DisplayRole, TrackItemPainter::Centred, true},
    {ColPreview, Qt::DisplayRole, TrackItemPainter::Image, false},
    {ColTrackIcon, Qt::DisplayRole, TrackItemPainter::Centred, true},
    {ColIsNew, Qt::DisplayRole, TrackItemPainter::Centred7, false},
    {ColYouTube, Qt::DisplayRole, TrackItemPainter::Centred8, false},
    {ColStores, Qt::DisplayRole, TrackItemPainter::Centred9, false},
};

// What the cell's text keeps against its background, with some room for the antialiased
// edges of small type.
constexpr double kTextContrast = 5.5;

// createEditor returns null for a column absent here, so the view opens no editor on it.
bool isEditable(int column)
{
    switch (column) {
    case ColTitle: case ColArtist: case ColBpm: case ColGenre: case ColAlbum: case ColComment: case ColRating:
    case ColYear: case ColEnergy:
        return true;
    default:
        return false;
    }
}

} // namespace

TrackItemDelegate::TrackItemDelegate(QWidget* parent, int highlightedRow, QColor highlight, int channel, bool style)
    : QStyledItemDelegate(parent)
    , m_highlightedRow(highlightedRow)
    , m_highlight(highlight)
    , m_channel(channel)
    , m_style(style)
    , m_cells(std::make_unique<StyledCellCache>())
{
    // m_currentTheme records the theme the highlight was converted for, so that followTheme
    // touches the colour again only after a change.
    const auto& settings = dj::app_settings::instance();
    m_themeAtConstruction = settings.isLightTheme();
    m_currentTheme = m_themeAtConstruction;
    if (m_themeAtConstruction)
        settings.convertColorToLightTheme(m_highlight);
    // The remembered cells hold what the view's style drew; a new style or style sheet
    // (theme, accent colour) draws them anew.
    if (parent)
        parent->installEventFilter(this);
}

// Defined here because the header only forward-declares StyledCellCache, and unique_ptr needs the
// complete type to delete it.
TrackItemDelegate::~TrackItemDelegate() = default;

bool TrackItemDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // The base class filters editors; the view's own events only concern the cells.
    if (watched != parent())
        return QStyledItemDelegate::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ApplicationFontChange:
        m_cells->clear();
        break;
    default:
        break;
    }
    // The event is only observed: false lets the view go on to handle it.
    return false;
}

// The result tells the caller whether the marker moved. paint compares the value with the row
// number, so -1 shows no marker.
bool TrackItemDelegate::setRowUnderDrag(int row)
{
    const bool changed = row != m_rowUnderDrag;
    m_rowUnderDrag = row;
    return changed;
}

bool TrackItemDelegate::setRowAboveDrag(int row)
{
    const bool changed = row != m_rowAboveDrag;
    m_rowAboveDrag = row;
    return changed;
}

// The string is kept for later theme conversions, and the parsed colour spares paint from parsing
// it for each cell. An empty string turns the alternating fill off.
void TrackItemDelegate::setAlternatingRowColor(const QString& colour)
{
    m_alternatingColour = colour;
    const auto& settings = dj::app_settings::instance();
    if (settings.isLightTheme())
        settings.convertStyleSheetToLightTheme(m_alternatingColour);
    m_alternatingColourValue = QColor::fromString(m_alternatingColour);
}

// The hash is not copied or owned: it must stay alive for as long as cells are painted with it.
// Null or an empty hash turns progress drawing off. progressWidth is the distance in pixels, from
// x = 0 of the view, that 100 percent covers.
void TrackItemDelegate::updateProgressRows(const ProgressRows* rows, int progressWidth)
{
    m_progressRows = rows;
    m_progressWidth = progressWidth;
}

// Called at the start of each paint; it returns at once unless the theme differs from the one last
// seen. The colours built by colours() are not handled here, since that method checks the theme
// itself.
void TrackItemDelegate::followTheme() const
{
    const auto& settings = dj::app_settings::instance();
    const bool light = settings.isLightTheme();
    if (light == m_currentTheme)
        return;
    m_currentTheme = light;
    settings.convertColorToLightTheme(m_highlight);
    settings.convertStyleSheetToLightTheme(m_alternatingColour);
    m_alternatingColourValue = QColor::fromString(m_alternatingColour);
}

// Rebuilds the set only when the theme or the palette differs from the one it was built for.
// m_style also affects the grid colour but needs no check, as it is set only in the constructor.
const TrackItemDelegate::Colours& TrackItemDelegate::colours() const
{
    const auto& settings = dj::app_settings::instance();
    const bool light = settings.isLightTheme();
    const bool alternate = settings.isAlternatePalette();
    if (m_colours.valid && m_colours.light == light && m_colours.alternatePalette == alternate)
        return m_colours;
    m_colours.valid = true;
    m_colours.light = light;
    m_colours.alternatePalette = alternate;
    m_colours.base = fixed("#111111");
    // The table's own face under the cells (its style sheet's background).
    m_colours.surface = fixed("#111111");
    // The text colours, like the unstyled grid, are chosen per theme and so do not pass through
    // fixed(), which would convert them.
    m_colours.text = QColor::fromString(light ? "#333333" : "#b3b3b3");
    m_colours.greyed = QColor::fromString(light ? "#6d6d6d" : "#8a8a8a");
    m_colours.selection = fixed(alternate ? "#5632ed" : "#00a4ff");
    m_colours.marker = fixed("#ffffff");
    m_colours.grid = m_style ? fixed("#515E67") : (light ? QColor(Qt::white) : QColor(Qt::black));
    return m_colours;
}

// Takes a colour written for the dark theme and converts it when the light one is in force.
QColor TrackItemDelegate::fixed(const char* name) const
{
    QColor colour = QColor::fromString(QLatin1String(name));
    const auto& settings = dj::app_settings::instance();
    if (settings.isLightTheme())
        settings.convertColorToLightTheme(colour);
    return colour;
}

void TrackItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& original, const QModelIndex& index) const
{
    painter->save();
    followTheme();
    const auto& settings = dj::app_settings::instance();
    const bool light = settings.isLightTheme();
    const Colours& fixedColours = colours();
    QStyleOptionViewItem option(original);
    QRect rect = option.rect;
    const bool selected = option.state & QStyle::State_Selected;

    // With m_style set, no base is filled and what the view has already drawn stays visible under
    // the cell.
    if (!m_style)
        painter->fillRect(rect, fixedColours.base);
    if (selected) {
        painter->fillRect(rect, fixedColours.selection);
    } else {
        // Rows 0, 2, 4 and so on get the fill. Selection comes first: a selected row shows neither
        // this colour nor a drop marker.
        if (m_alternatingRows && index.row() % 2 == 0 && !m_alternatingColour.isEmpty())
            painter->fillRect(rect, m_alternatingColourValue);
        // One marker per row: a three-pixel bar on the bottom edge wins over the two-pixel bar on
        // the top edge when both name the same row.
        if (m_rowUnderDrag == index.row())
            painter->fillRect(QRect(rect.left(), rect.bottom() - 2, rect.width(), 3), fixedColours.marker);
        else if (m_rowAboveDrag == index.row())
            painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), 2), fixedColours.marker);
    }

    // Unscaled, a one-pixel line covers the pixels of a one-pixel-wide rectangle, which fills
    // without the line rasteriser's cost per call; scaled, the pen's width decides.
    const QTransform& device = painter->deviceTransform();
    // Whole-pixel offsets are required too: at an offset of 0.5 a filled rectangle would straddle
    // two pixel columns.
    const bool unscaled = device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx())
        && device.dy() == std::floor(device.dy());
    const QPen previous = painter->pen();
    if (!unscaled)
        painter->setPen(QPen(fixedColours.grid, 1));
    // QRect built from two points includes both, so equal x values give a rectangle one pixel
    // wide, matching the line drawn in the other branch.
    const auto gridLine = [&](int x1, int y1, int x2, int y2) {
        if (unscaled)
            painter->fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), fixedColours.grid);
        else
            painter->drawLine(x1, y1, x2, y2);
    };
    const int last = TrackHeaderView::lastVisiblePosition();
    if (last >= 0 && index.column() != last) {
        // The separator runs on 1000 pixels below the row, so that it continues under the
        // last row. Where it crosses the rows below, those paint their own piece over it: only
        // its part in the empty space under the last row can show.
        const int end = rect.bottom() + 1000;
        int from = rect.bottom() + 1; // the first pixel row below the cell that can show
        if (const auto* table = qobject_cast<const QTableView*>(option.widget)) {
            const QHeaderView* rows = table->verticalHeader();
            // Where the rows end in viewport coordinates. With ten rows of 20 pixels, no scrolling
            // and a viewport 600 high, this is 200: the row at 0 to 19 draws its own piece and
            // then 200 to 1019. When the rows fill the viewport, from is set past end and the
            // lower piece is dropped.
            const int rowsEnd = rows->length() - rows->offset();
            from = rowsEnd < table->viewport()->height() ? std::max(from, rowsEnd) : end + 1;
        }
        // On the last row, or without a table to ask, the two pieces touch and one call draws
        // both.
        if (from == rect.bottom() + 1) {
            gridLine(rect.right(), rect.top(), rect.right(), end);
        } else {
            gridLine(rect.right(), rect.top(), rect.right(), rect.bottom());
            if (from <= end)
                gridLine(rect.right(), from, rect.right(), end);
        }
    }
    // Left out on a selected row, so that the selection colour reaches the cell's bottom edge.
    if (!selected)
        gridLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    if (!unscaled)
        painter->setPen(previous);

    // Keeps the style from drawing a focus frame around the current cell.
    option.state &= ~QStyle::State_HasFocus;

    // Which of the cell's values are needed, asked of the model in one go.
    const PainterColumn* painterColumn = nullptr;
    for (const PainterColumn& entry : kPainterColumns)
        if (entry.column == index.column())
            painterColumn = &entry;
    const bool progress = m_progressRows && !m_progressRows->isEmpty();
    // Slot 0 is always the availability; the other two are placeholders, filled in order as
    // needed. With progress and a painter column, the key is at 1 and the painter at 2; without
    // progress, the painter moves to 1 and only two values are requested.
    QModelRoleData values[3] = {QModelRoleData(kAvailableRole), QModelRoleData(kProgressKeyRole), QModelRoleData(kProgressKeyRole)};
    qsizetype count = 1;
    const qsizetype keyAt = progress ? count++ : 0;
    const qsizetype painterAt = painterColumn ? count++ : 0;
    if (painterColumn)
        values[painterAt] = QModelRoleData(painterColumn->role);
    index.multiData(QModelRoleDataSpan(values, count));

    if (progress) {
        const QString key = values[keyAt].data().toString();
        const auto it = m_progressRows->constFind(key);
        if (it != m_progressRows->constEnd()) {
            const auto [style, percent] = *it;
            // The bar runs across the whole row, and each cell paints its own share. With a width
            // of 800 and 25 percent, position is 200: a cell from 150 to 249 fills its first 50
            // pixels, cells further left fill completely and cells further right stay empty.
            const int position = int(float(m_progressWidth) * percent / 100.0f);
            const QColor bar = light ? QColor(Qt::cyan) : QColor(Qt::red);
            if (style == 1)
                painter->fillRect(rect, QBrush(bar, Qt::Dense5Pattern));
            QRect done;
            if (position > rect.left() && position <= rect.right())
                done = QRect(rect.left(), rect.top(), position - rect.left(), rect.height());
            else if (position > rect.right())
                done = rect;
            if (!done.isEmpty())
                painter->fillRect(done, style != 0 ? bar : QColor(64, 89, 115));
            // Drops the selected state so that the style does not draw a selection over the bar.
            // The local variable selected is unchanged and still decides the text colour.
            option.state = QStyle::State_Enabled;
        }
    }

    rect.adjust(5, 0, -5, 0);
    option.rect = rect;
    // The text colours follow what the cell is drawn on, in whichever theme is in force: the
    // view's palette and style sheet are not the theme's (a style sheet resets the palette to
    // the application's, black text on the dark table). A greyed track (its file missing)
    // stays apart from the others but as readable.
    QColor background = selected ? fixedColours.selection : fixedColours.surface;
    // Must stay the same condition as the row fill above, or the text would be matched to a colour
    // that is not behind it.
    if (!selected && m_alternatingRows && index.row() % 2 == 0 && !m_alternatingColour.isEmpty())
        background = m_alternatingColourValue;
    const bool available = values[0].data().toBool();
    // On a selected row the text is black or white whether or not the track is available; the
    // greyed colour shows only on unselected rows.
    const QColor text = selected ? blackOrWhiteOn(background) : available ? fixedColours.text : fixedColours.greyed;
    const auto readable = [&](const QColor& colour) {
        return colourWithContrast(colour, background, kTextContrast, relativeLuminance(background) < 0.18);
    };
    option.palette.setColor(QPalette::Text, readable(text));
    option.palette.setColor(QPalette::HighlightedText, readable(text));

    if (painterColumn && isPainter(values[painterAt].data())) {
        if (painterColumn->font)
            painter->setFont(m_font);
        // A copy, so replacing the colour of a coloured text leaves the model's value as it was.
        TrackItemPainter cell = values[painterAt].data().value<TrackItemPainter>();
        if (painterColumn->mode == TrackItemPainter::ColouredText)
            cell = TrackItemPainter(readable(cell.colour()), cell.colouredText());
        cell.paint(painter, rect, option.palette, painterColumn->mode, m_cells.get());
        // Both ways out of paint must restore, to balance the save at the top.
        painter->restore();
        return;
    }
    // Reached only by cells without a painter; the fill covers the rectangle already narrowed by
    // five pixels on each side.
    if (index.row() == m_highlightedRow)
        painter->fillRect(rect, m_highlight);
    // What the styled delegate does, with the cell's text laid out once across repaints.
    initStyleOption(&option, index);
    // A colour of the row's own (a played track's) is held to the same contrast.
    if (option.palette.color(QPalette::Text) != readable(text)) {
        const QColor own = readable(option.palette.color(QPalette::Text));
        option.palette.setColor(QPalette::Text, selected ? readable(text) : own);
        option.palette.setColor(QPalette::HighlightedText, readable(text));
    }
    m_cells->paint(painter, option, option.widget);
    painter->restore();
}

QSize TrackItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The rating cell's size comes from its painter, before the width limit below applies.
    if (index.column() == ColRating) {
        const QVariant value = index.data();
        if (isPainter(value))
            return value.value<TrackItemPainter>().sizeHint();
    }
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (option.widget)
        size.setWidth(std::min(size.width(), option.widget->height()));
    return size;
}

QWidget* TrackItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!isEditable(index.column()))
        return nullptr;
    // The star editor has no Enter key to end it; its click signal is what leads to the commit.
    if (isPainter(index.data())) {
        auto* editor = new TrackItemEditor(parent, index);
        connect(editor, &TrackItemEditor::editingFinished, this, &TrackItemDelegate::commitAndCloseEditor);
        return editor;
    }
    // The base class picks the editor by the type of the edit value. Only a line edit gets the
    // colours and validators below; another kind is returned as it is.
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line)
        return editor;
    const auto& settings = dj::app_settings::instance();
    const bool light = settings.isLightTheme();
    QString sheet = QStringLiteral("QLineEdit QMenu::item {color:#ffffff;}QLineEdit QMenu::item:disabled {color:#a9a9a9;}");
    if (light)
        settings.convertStyleSheetToLightTheme(sheet);
    line->setStyleSheet(sheet);
    QPalette palette = line->palette();
    const QColor text = QColor::fromString(light ? "#4c4c4c" : "#b3b3b3");
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::Highlight, QColor::fromString(light ? "#c0c0c0" : "#3f3f3f"));
    line->setPalette(palette);
    line->setTextMargins(5, 0, 0, 0);
    line->setFont(m_font);
    switch (index.column()) {
    case ColEnergy:
        // The line edit is the validator's parent and deletes it along with itself.
        line->setValidator(new QIntValidator(1, 6, line));
        break;
    case ColYear:
        line->setValidator(new QIntValidator(-3000, 3000, line));
        break;
    case ColBpm: {
        // Up to six decimals. Standard notation refuses input such as 1.2e2, and the C locale
        // makes the decimal separator a point, as in 128.5, whatever the system's language.
        auto* validator = new QDoubleValidator(40.0, 300.0, 6, line);
        validator->setNotation(QDoubleValidator::StandardNotation);
        validator->setLocale(QLocale::c());
        line->setValidator(validator);
        break;
    }
    default:
        break;
    }
    return line;
}

void TrackItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QVariant value = index.data();
    // Both must match: the editor must be the star editor and the cell must still hold a painter.
    if (auto* stars = qobject_cast<TrackItemEditor*>(editor); stars && isPainter(value)) {
        stars->setTrackItemPainter(value.value<TrackItemPainter>());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TrackItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* stars = qobject_cast<TrackItemEditor*>(editor); stars && isPainter(index.data())) {
        // The count is stored as text, so three stars become "3". Without a track the edit is
        // dropped.
        if (const TrackPtr track = index.data(kTrackRole).value<TrackPtr>())
            track->setTag(Column(index.column()), QString::number(stars->trackItemPainter().starCount()));
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        emit setTag(index, line->text());
    QStyledItemDelegate::setModelData(editor, model, index);
}

// sender() identifies the finished editor, so a direct call, outside a signal, does nothing.
void TrackItemDelegate::commitAndCloseEditor()
{
    // The click that ends the edit also sets the stars: they are committed before the editor
    // goes (a close alone would drop them).
    if (auto* editor = qobject_cast<TrackItemEditor*>(sender())) {
        emit commitData(editor);
        emit closeEditor(editor);
    }
}

} // namespace dj::dbase
