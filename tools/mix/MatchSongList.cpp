/*
 * Shows tracks as a list of fixed-size rows, either the best matches by score or a plan in its
 * given order. setMatchList and setPlan both rebuild the list through addIfKnown, which looks each
 * path up in the playlist database, and addNewItem, which wraps the track in a SongItem that
 * paints itself. Selecting a row recolours the selection frame, and a double click emits the row's
 * path for loading. Dragging a row offers it to other widgets or, in remove mode, takes it out
 * when nothing accepts the drop.
 */
#include "tools/mix/MatchSongList.h"

#include "core/ConstantsTables.h"
#include "core/DragAndDrop.h"
#include "core/global_settings.h"
#include "dbase/CoverImageManager.h"
#include "dbase/FPlaylistDatabase.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHash>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QUrl>

#include <array>

namespace dj {

using namespace dj::dbase;

namespace {

// Indexed by energy level 1 to 6; entry 0 is the grey used for levels outside that range.
constexpr std::array<const char*, 7> kEnergyColors {
    "#646464", "#4000ff", "#00ffff", "#80ff00", "#ffff00", "#ff8000", "#ff0000"};
constexpr QSize kCoverSize(60, 60);
const char* const kPlaceholder = ":/ResSkin/res/res_skin/vectorial/misc/library_no_cover40px.svg";

// The placeholder is rendered once per size, not once per row.
const QImage& placeholderImage(QSize size, bool inverted)
{
    // Each entry holds the plain image and its negative. An insert can move the entries of a
    // QHash, so callers copy the returned image instead of keeping the reference. There is no
    // lock, so calls have to come from one thread.
    static QHash<quint64, std::array<QImage, 2>> cache;
    // Packs the width into the high 32 bits and the height into the low ones, so 60x60 becomes 60
    // * 2^32 + 60 = 257698037820. Sizes with the sides swapped get different keys.
    const quint64 key = (quint64(quint32(size.width())) << 32) | quint32(size.height());
    auto it = cache.find(key);
    if (it == cache.end()) {
        QImage plain(size, QImage::Format_ARGB32_Premultiplied);
        plain.fill(Qt::transparent);
        QSvgRenderer renderer(QString::fromLatin1(kPlaceholder));
        QPainter painter(&plain);
        renderer.render(&painter);
        // Drawing has to be finished before the image is copied for the negative. InvertRgb leaves
        // the alpha channel alone, so the transparent background stays transparent.
        painter.end();
        QImage negative = plain;
        negative.invertPixels(QImage::InvertRgb);
        it = cache.insert(key, {plain, negative});
    }
    return (*it)[inverted ? 1 : 0];
}

const char* const kScrollSheet =
    "QScrollBar:vertical {background: transparent; width: 12px; margin: 10px 0 10px 0;}"
    "QScrollBar::handle:vertical {min-height: 6px; border-image: url(:/browser/scroll_thumb.svg);}"
    "QScrollBar::handle:vertical:hover {border-image: url(:/browser/scroll_thumb_hover.svg);}"
    "QScrollBar::groove:vertical {border-image: url(:/browser/scroll_bgnd.svg);}"
    "QScrollBar::sub-line:vertical {height: 10px; subcontrol-position: top; subcontrol-origin: margin; background: transparent;}"
    "QScrollBar::add-line:vertical {height: 10px; subcontrol-position: bottom; subcontrol-origin: margin; background: transparent;}"
    "QScrollBar::up-arrow:vertical {width: 12px; height: 12px; image: url(:/browser/scroll_top_arrow.svg);}"
    "QScrollBar::up-arrow:vertical:hover {image: url(:/browser/scroll_top_arrow_hover.svg);}"
    "QScrollBar::down-arrow:vertical {width: 12px; height: 12px; image: url(:/browser/scroll_bottom_arrow.svg);}"
    "QScrollBar::down-arrow:vertical:hover {image: url(:/browser/scroll_bottom_arrow_hover.svg);}"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {background: none;}";

// The sheet the list starts with. setSelectionStyle replaces it as a whole once a row is selected,
// so rules meant to last have to be in both places.
const char* const kListSheet =
    "QListWidget { border: 1px solid #000000; outline: none; }"
    "QListWidget::item { border: 2px solid transparent; outline: none; }"
    "QListWidget::item:hover { border: 2px solid #000000; }"
    "QListWidget::item:selected { border: 2px solid #60B1D6; }"
    "QListWidget::item:focus { outline: none; }";

} // namespace

// Level 3 gives #80ff00, while 0 or 7 falls back to #646464.
QString energyColor(int level)
{
    return QString::fromLatin1(kEnergyColors[level >= 1 && level <= 6 ? size_t(level) : 0]);
}

// --- SongItem ---

namespace {

// The row's parts, in the row's coordinates.
constexpr QRect kCoverRect(1, 2, kCoverSize.width(), kCoverSize.height());
// The parts are laid out edge to edge: this bar covers x 61 to 63, the title runs from 64 up to
// 257, and there the second bar starts. On the lower line, artist, BPM and key start at 64, 176
// and 212, with one pixel between them, and end at 257 too. Changing one width means moving its
// neighbours.
constexpr QRect kFirstBar(61, 2, 3, 60);
constexpr QRect kTitleRect(64, 2, 193, 29);
constexpr QRect kArtistRect(64, 33, 111, 29);
constexpr QRect kBpmRect(176, 33, 35, 29);
constexpr QRect kKeyRect(212, 33, 45, 29);
constexpr QRect kSecondBar(257, 2, 3, 60);
constexpr int kTextIndent = 5;

QColor themed(const QString& colour)
{
    QColor c(colour);
    if (global_settings.isLightTheme())
        global_settings.convertColorToLightTheme(c);
    return c;
}

} // namespace

// Prepares the texts, colours and cover once so that paintEvent only has to draw them. The track
// must not be null, as it is used here without a check; addIfKnown sees to that. The parameter has
// been moved from, so the body uses m_track.
SongItem::SongItem(QWidget* parent, TrackPtr track, QFont font, bool useColours)
    : QWidget(parent)
    , m_useColours(useColours)
    , m_track(std::move(track))
{
    setObjectName(QStringLiteral("song_item_widget"));
    resize(266, 68);
    setMinimumSize(266, 65);
    setMaximumSize(266, 68);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_path = m_track->getTag(ColAbsolutePath);

    m_boldFont = font;
    m_boldFont.setWeight(QFont::Bold);
    m_plainFont = font;
    m_plainFont.setWeight(QFont::Normal);
    const QFontMetrics metrics(m_plainFont);
    // The row's width is fixed, so shortening the texts once is enough. Later changes to the
    // track's tags do not reach an existing row.
    m_artist = metrics.elidedText(m_track->getArtist(), Qt::ElideRight, kArtistRect.width());
    m_title = metrics.elidedText(m_track->getTitle(), Qt::ElideRight, kTitleRect.width());

    const int level = m_track->getEnergyLevel();
    m_barColor = m_useColours ? energyColor(level) : QStringLiteral("#000000");

    const QImage cover = CoverImageManager::getInstance()->getImage(m_track->coverimage_2_db(false), m_path, kCoverSize);
    // No cover is available yet, so the row shows the placeholder and asks for one. Both
    // placeholder images stay in the row, and their presence is what tells updateMode that no real
    // cover is shown.
    if (cover.isNull()) {
        m_placeholder = placeholderImage(kCoverSize, false);
        m_invertedPlaceholder = placeholderImage(kCoverSize, true);
        m_cover = QPixmap::fromImage(m_placeholder);
        auto* db = FPlaylistDatabase::getInstance();
        // Connected before the request is made, so that an answer arriving during the call is not
        // missed.
        m_coverConnection = connect(db, &FPlaylistDatabase::updateCoverForTrack, this, &SongItem::receiveUpdateCoverForTrack);
        db->ProcessTracksCover(m_track, kCoverSize, QVariant());
    } else {
        m_cover = QPixmap::fromImage(cover);
    }

    // The conversion cuts off the decimals, so 127.96 is shown as 127.
    m_bpm = QString::number(int(m_track->getFloatBpm()));
    const int keyIndex = m_track->getKey();
    // A key outside the table leaves the text empty, and the row's key field stays blank.
    if (keyIndex >= 0 && keyIndex < int(key_name.size()))
        m_key = QString::fromLatin1(global_settings.general.get().tonalityStandardNotation
                ? key_name[size_t(keyIndex)]
                : open_key_name[size_t(keyIndex)]);
}

// Draws from the members filled earlier, starting with the background because the later parts lie
// on top of it. Theme colours are converted on every paint, so a repaint is enough to pick up a
// new theme for the background and bars.
void SongItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), themed(QStringLiteral("#171717")));
    painter.drawPixmap(kCoverRect, m_cover);
    const QColor bar = themed(m_barColor);
    painter.fillRect(kFirstBar, bar);
    painter.fillRect(kSecondBar, bar);
    painter.setPen(palette().color(QPalette::WindowText));
    const auto indented = [](QRect r) { return r.adjusted(kTextIndent, 0, 0, 0); };
    painter.setFont(m_plainFont);
    painter.drawText(indented(kTitleRect), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    painter.drawText(kBpmRect, Qt::AlignCenter, m_bpm);
    painter.drawText(kKeyRect, Qt::AlignCenter, m_key);
    painter.setFont(m_boldFont);
    painter.drawText(indented(kArtistRect), Qt::AlignLeft | Qt::AlignVCenter, m_artist);
}

int SongItem::getEnergy() const
{
    return m_track ? m_track->getEnergyLevel() : 0;
}

// Swaps between the two placeholder images. Rows with a real cover hold no placeholders and are
// left alone.
void SongItem::updateMode(bool lightTheme)
{
    if (m_placeholder.isNull() || m_invertedPlaceholder.isNull())
        return;
    m_cover = QPixmap::fromImage(lightTheme ? m_invertedPlaceholder : m_placeholder);
    update();
}

// The database sends this signal for any track, so answers for other paths are skipped and the row
// goes on waiting. If the answer for this row brings no image, the placeholder stays.
void SongItem::receiveUpdateCoverForTrack(QString path, QSize, QVariant)
{
    if (path != m_path)
        return;
    const QImage cover = CoverImageManager::getInstance()->getImage(m_track->coverimage_2_db(false), m_path, kCoverSize);
    if (!cover.isNull()) {
        m_cover = QPixmap::fromImage(cover);
        update();
        // Dropping the placeholders marks the cover as real; otherwise the next updateMode would
        // paint a placeholder over it.
        m_placeholder = QImage();
        m_invertedPlaceholder = QImage();
    }
    // One answer is all a row waits for.
    disconnect(m_coverConnection);
}

// --- MatchSongList ---

MatchSongList::MatchSongList(QWidget* parent, QFont font, bool useColours)
    : QListWidget(parent)
    , m_useColours(useColours)
{
    // The scroll bar is always visible, so the space for the rows does not change with their
    // number. The 266 pixel rows and the 12 pixel bar fit in the fixed width of 280.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kScrollSheet)));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(280);
    setFrameShape(QFrame::NoFrame);
    QString sheet = global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kListSheet));
    global_settings.convertStyleSheetPalette(sheet);
    setStyleSheet(sheet);
    font.setPointSize(12);
    // Set before any rows are made, because addNewItem passes the list's current font on to them.
    setFont(font);
    init();
    connect(this, &QListWidget::itemDoubleClicked, this, &MatchSongList::onItemDoubleClicked);
    connect(this, &QListWidget::itemSelectionChanged, this, &MatchSongList::onItemSelectionChanged);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

// Replaces the stored matches and rebuilds the list at once, selecting the best one.
void MatchSongList::setMatchList(QMultiMap<int, QString> matches)
{
    m_matchList = std::move(matches);
    init();
}

// Scores from 10 down to 0 are considered; other keys in the map are not shown. The limit is
// checked against the rows really added, so an unknown path does not use up a place. With a limit
// of 3, a then b inserted at score 10, and c then d at score 9, the rows are a, b, c.
void MatchSongList::init()
{
    // Best score first; within a score, the order of insertion (the map keeps the latest
    // insertion first, so each score's range is walked backwards). The walk stops at the
    // number of rows shown, however many tracks were scored.
    clear();
    auto* db = FPlaylistDatabase::getInstance();
    const QMultiMap<int, QString>& matches = m_matchList;
    for (int score = 10; score >= 0 && count() < m_numberOfItems; --score) {
        const auto [first, last] = matches.equal_range(score);
        // The iterator starts one past the range, so it has to be stepped back before it is read.
        for (auto it = last; it != first && count() < m_numberOfItems;) {
            --it;
            addIfKnown(db, *it);
        }
    }
    // Selecting the first row also sets the frame colour, through onItemSelectionChanged. An empty
    // list has no row to select.
    if (count() > 0)
        setCurrentRow(0);
}

// The stored matches are left as they are, so a later init would bring them back in place of the
// plan.
void MatchSongList::setPlan(const QList<QString>& paths)
{
    showPaths(paths);
}

// Keeps the given order, and a path listed twice gets two rows. Clearing the list also removes the
// old row widgets, so SongItem pointers must not be kept across a refill.
void MatchSongList::showPaths(const QList<QString>& paths)
{
    clear();
    auto* db = FPlaylistDatabase::getInstance();
    for (auto it = paths.cbegin(); it != paths.cend() && count() < m_numberOfItems; ++it)
        addIfKnown(db, *it);
    if (count() > 0)
        setCurrentRow(0);
}

// Paths missing from the database are skipped silently. The value is tested as well, because
// SongItem uses its track without checking it.
void MatchSongList::addIfKnown(FPlaylistDatabase* db, const QString& path)
{
    if (!db->m_allTracksContains(path))
        return;
    if (const TrackPtr track = db->m_allTracksValue(path))
        addNewItem(track);
}

void MatchSongList::addNewItem(TrackPtr track)
{
    // Constructing the item with the list as parent appends it, which has to happen before
    // setItemWidget can attach a widget to it. The list then owns both.
    auto* item = new QListWidgetItem(this);
    item->setSizeHint(QSize(280, 65));
    setItemWidget(item, new SongItem(this, std::move(track), font(), m_useColours));
}

// Gives null when the row carries no SongItem, so callers check the result.
SongItem* MatchSongList::rowWidget(int row) const
{
    return qobject_cast<SongItem*>(itemWidget(item(row)));
}

// Paths from top to bottom as shown, which can be fewer than were passed in because of the row
// limit and unknown tracks.
QList<QString> MatchSongList::rowPaths() const
{
    QList<QString> paths;
    for (int row = 0; row < count(); ++row)
        if (SongItem* song = rowWidget(row))
            paths << song->getPath();
    return paths;
}

void MatchSongList::updateMode(bool lightTheme)
{
    for (int row = 0; row < count(); ++row)
        if (SongItem* song = rowWidget(row))
            song->updateMode(lightTheme);
}

// Returns an empty string when nothing is selected.
QString MatchSongList::selectedItemPath() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return {};
    auto* song = qobject_cast<SongItem*>(itemWidget(selected.first()));
    return song ? song->getPath() : QString();
}

void MatchSongList::navigateUp()
{
    if (currentRow() > 0)
        setCurrentRow(currentRow() - 1);
}

// With no current row the index is -1, so this selects row 0 if there is one. In an empty list -1
// is not less than -1, and nothing happens.
void MatchSongList::navigateDown()
{
    if (currentRow() < count() - 1)
        setCurrentRow(currentRow() + 1);
}

// The frame takes the palette's accent colour, or the row's energy colour when colours are on,
// which makes it match the row's side bars.
void MatchSongList::setColor(SongItem* item)
{
    if (!item)
        return;
    QString colour = global_settings.isAlternatePalette() ? QStringLiteral("#5632ed") : QStringLiteral("#00a4ff");
    if (m_useColours)
        colour = energyColor(item->getEnergy());
    setSelectionStyle(colour);
}

void MatchSongList::setSelectionStyle(const QString& colour)
{
    QString sheet = global_settings.convertStyleSheetIfLightTheme(QStringLiteral(
        "QListWidget { border: 1px solid #000000; outline: none; }"
        "QListWidget::item { border: 1px solid #171717; outline: none; }"
        "QListWidget::item:hover { border: 2px solid #000000; }"
        "QListWidget::item:selected { border: 2px solid %1; }"
        "QListWidget::item:focus { outline: none; }"));
    // The colour is inserted after the light-theme conversion, so that step does not alter it, but
    // before the palette conversion, which does see it.
    sheet = sheet.arg(colour);
    global_settings.convertStyleSheetPalette(sheet);
    // A new sheet restyles every row: only when the frame colour changes.
    if (sheet != styleSheet())
        setStyleSheet(sheet);
}

void MatchSongList::onItemDoubleClicked(QListWidgetItem* item)
{
    if (auto* song = qobject_cast<SongItem*>(itemWidget(item)))
        emit loadTrack(song->getPath());
}

// Clearing the selection leaves the sheet as it is; there is no row to take a colour from.
void MatchSongList::onItemSelectionChanged()
{
    const QList<QListWidgetItem*> selected = selectedItems();
    if (count() > 0 && !selected.isEmpty())
        setColor(qobject_cast<SongItem*>(itemWidget(selected.first())));
}

void MatchSongList::makeCloudSongDraggable(QMimeData* mime, const QString& path, const QString& prefix)
{
    if (path.startsWith(prefix))
        mime->setText(prefix);
}

// An executor, when set, stands in for the real drag and supplies its result. Otherwise exec
// blocks until the drag has ended.
Qt::DropAction MatchSongList::runDrag(QDrag& drag)
{
    return m_dragExecutor ? m_dragExecutor(drag) : drag.exec(Qt::MoveAction);
}

// A drag counts as the list's own if it names this widget as its source or if one started here is
// still running.
bool MatchSongList::isOwnDrag(const QDropEvent* event) const
{
    return event->source() == this || m_currentDrag;
}

void MatchSongList::mousePressEvent(QMouseEvent* event)
{
    // Remembers where the button went down so that mouseMoveEvent can measure the distance. The
    // base class still handles the press and selects the row, which is the one a drag then
    // carries.
    if (event->button() == Qt::LeftButton)
        m_pressPosition = event->position().toPoint();
    QListWidget::mousePressEvent(event);
}

void MatchSongList::mouseMoveEvent(QMouseEvent* event)
{
    // Starts a drag when the left button alone is held, none is running and the pointer has moved
    // far enough. With a start distance of 10, a move of 6 and 4 pixels gives 10 and does not
    // start one, while 7 and 4 gives 11 and does. Moves are not passed to the base class, so its
    // own dragging does not interfere.
    if (event->buttons() != Qt::LeftButton || m_currentDrag
        || (event->position().toPoint() - m_pressPosition).manhattanLength() <= QApplication::startDragDistance())
        return;
    // Read before the drag runs, so the track removed at the end is the one that was picked up,
    // even if the selection changes in the meantime.
    const QString path = selectedItemPath();
    QDrag drag(this);
    auto* mime = new QMimeData;
    if (m_removeOnDrag) {
        // The format's presence is the whole message: the drop handlers test for it and do not
        // read its empty data.
        mime->setData(QStringLiteral("REMOVE_FROM_MIX"), QByteArray());
    } else {
        mime->setUrls({QUrl::fromLocalFile(path)});
        mime->setText(QFileInfo(path).baseName());
    }
    // Comes after the file name has been set as text, because for a streaming track the prefix has
    // to replace it.
    for (const char* prefix : {"BEATPORT://", "SOUNDCLOUD://", "TIDAL://"})
        makeCloudSongDraggable(mime, path, QString::fromLatin1(prefix));
    drag.setMimeData(mime);
    drag.setPixmap(getDNDPixmapForTrackID(path));
    drag.setHotSpot(QPoint(0, 0));
    m_currentDrag = &drag;
    const Qt::DropAction result = runDrag(drag);
    // The pointer refers to a local object, so it has to be cleared before this function returns.
    // It also allows the next drag to start.
    m_currentDrag = nullptr;
    // IgnoreAction means that no target took the drop. In remove mode that takes the track out,
    // whereas dropping it back on this list is accepted by dropEvent and keeps it.
    if (m_removeOnDrag && result == Qt::IgnoreAction)
        emit removeTrack(path);
}

// Accepts just the remove-mode drag that began in this list, so files or tracks from elsewhere are
// not taken in.
void MatchSongList::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("REMOVE_FROM_MIX")) && isOwnDrag(event))
        event->accept();
}

// Repeats the check made on entry, since Qt asks again while the pointer moves over the list.
void MatchSongList::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("REMOVE_FROM_MIX")) && isOwnDrag(event))
        event->accept();
}

void MatchSongList::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (m_removeOnDrag)
        event->accept();
}

// Accepting is all that happens here: it stops mouseMoveEvent from seeing an ignored drop. The
// base class is not called, so the rows keep their order.
void MatchSongList::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("REMOVE_FROM_MIX")) && isOwnDrag(event))
        event->accept();
}

} // namespace dj
