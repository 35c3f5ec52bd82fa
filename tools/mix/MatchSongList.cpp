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
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QUrl>
#include <QVBoxLayout>

#include <array>

namespace dj {

using namespace dj::dbase;

namespace {

constexpr std::array<const char*, 7> kEnergyColors {
    "#646464", "#4000ff", "#00ffff", "#80ff00", "#ffff00", "#ff8000", "#ff0000"};
constexpr QSize kCoverSize(60, 60);
const char* const kPlaceholder = ":/ResSkin/res/res_skin/vectorial/misc/library_no_cover40px.svg";

// The placeholder is rendered once per size, not once per row.
const QImage& placeholderImage(QSize size, bool inverted)
{
    static QHash<quint64, std::array<QImage, 2>> cache;
    const quint64 key = (quint64(quint32(size.width())) << 32) | quint32(size.height());
    auto it = cache.find(key);
    if (it == cache.end()) {
        QImage plain(size, QImage::Format_ARGB32_Premultiplied);
        plain.fill(Qt::transparent);
        QSvgRenderer renderer(QString::fromLatin1(kPlaceholder));
        QPainter painter(&plain);
        renderer.render(&painter);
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

const char* const kListSheet =
    "QListWidget { border: 1px solid #000000; outline: none; }"
    "QListWidget::item { border: 2px solid transparent; outline: none; }"
    "QListWidget::item:hover { border: 2px solid #000000; }"
    "QListWidget::item:selected { border: 2px solid #60B1D6; }"
    "QListWidget::item:focus { outline: none; }";

} // namespace

namespace {

// The rows' background and the bars in each energy colour (and black), as one block of rules.
QString rowRules()
{
    // The bars are selected by a key, not by their colour: the light theme rewrites colours.
    QString rules = QStringLiteral("dj--SongItem, dj--SongItem QWidget {background-color:#171717;}"
                                   "dj--SongItem QFrame[bar=\"plain\"] {background-color:#000000;}");
    for (size_t level = 0; level < kEnergyColors.size(); ++level)
        rules += QStringLiteral("dj--SongItem QFrame[bar=\"e%1\"] {background-color:%2;}")
                     .arg(level)
                     .arg(QString::fromLatin1(kEnergyColors[level]));
    return rules;
}

} // namespace

QString energyColor(int level)
{
    return QString::fromLatin1(kEnergyColors[level >= 1 && level <= 6 ? size_t(level) : 0]);
}

// --- SongItem ---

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
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(1, 2, 0, 0);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    outer->addLayout(row);
    const auto fixed = [](QWidget* w, int width, int height) {
        w->setMinimumSize(width, height);
        w->setMaximumSize(width, height);
    };
    m_cover = new QLabel(this);
    m_cover->setObjectName(QStringLiteral("labelCoverImage"));
    fixed(m_cover, kCoverSize.width(), kCoverSize.height());
    row->addWidget(m_cover);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    fixed(line, 3, 60);
    row->addWidget(line);
    auto* texts = new QVBoxLayout;
    texts->setObjectName(QStringLiteral("verticalLayout_3"));
    texts->setSpacing(2);
    row->addLayout(texts);
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("labelTitle"));
    fixed(title, 193, 29);
    title->setMargin(0);
    title->setIndent(5);
    texts->addWidget(title);
    auto* details = new QHBoxLayout;
    details->setObjectName(QStringLiteral("horizontalLayout_2"));
    details->setSpacing(1);
    texts->addLayout(details);
    auto* artist = new QLabel(this);
    artist->setObjectName(QStringLiteral("labelArtist"));
    artist->setMinimumSize(111, 29);
    artist->setMaximumHeight(29);
    artist->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    artist->setMargin(0);
    artist->setIndent(5);
    details->addWidget(artist);
    auto* bpm = new QLabel(this);
    bpm->setObjectName(QStringLiteral("labelBpm"));
    fixed(bpm, 35, 29);
    bpm->setAlignment(Qt::AlignCenter);
    details->addWidget(bpm);
    auto* key = new QLabel(this);
    key->setObjectName(QStringLiteral("labelKey"));
    fixed(key, 45, 29);
    key->setAlignment(Qt::AlignCenter);
    details->addWidget(key);
    auto* line2 = new QFrame(this);
    line2->setObjectName(QStringLiteral("line2"));
    line2->setFrameShape(QFrame::VLine);
    line2->setFrameShadow(QFrame::Sunken);
    fixed(line2, 3, 60);
    row->addWidget(line2);

    m_path = m_track->getTag(ColAbsolutePath);

    QFont bold = font;
    bold.setWeight(QFont::Bold);
    QFont plain = font;
    plain.setWeight(QFont::Normal);
    artist->setFont(bold);
    title->setFont(plain);
    const QFontMetrics metrics(plain);
    artist->setText(metrics.elidedText(m_track->getArtist(), Qt::ElideRight, artist->minimumWidth()));
    title->setText(metrics.elidedText(m_track->getTitle(), Qt::ElideRight, title->width()));

    // The row's look comes from its list's sheet (rowRules): a sheet per row would be parsed
    // and matched again for every row built.
    const int level = m_track->getEnergyLevel();
    m_barColor = m_useColours ? energyColor(level) : QStringLiteral("#000000");
    const QString bar = m_useColours ? QStringLiteral("e%1").arg(level >= 1 && level <= 6 ? level : 0) : QStringLiteral("plain");
    setAttribute(Qt::WA_StyledBackground);
    line->setProperty("bar", bar);
    line2->setProperty("bar", bar);

    const QImage cover = CoverImageManager::getInstance()->getImage(m_track->coverimage_2_db(false), m_path, kCoverSize);
    if (cover.isNull()) {
        m_placeholder = placeholderImage(kCoverSize, false);
        m_invertedPlaceholder = placeholderImage(kCoverSize, true);
        m_cover->setPixmap(QPixmap::fromImage(m_placeholder));
        auto* db = FPlaylistDatabase::getInstance();
        m_coverConnection = connect(db, &FPlaylistDatabase::updateCoverForTrack, this, &SongItem::receiveUpdateCoverForTrack);
        db->ProcessTracksCover(m_track, kCoverSize, QVariant());
    } else {
        m_cover->setPixmap(QPixmap::fromImage(cover));
    }

    bpm->setText(QString::number(int(m_track->getFloatBpm())));
    const int keyIndex = m_track->getKey();
    if (keyIndex >= 0 && keyIndex < int(key_name.size()))
        key->setText(QString::fromLatin1(global_settings.general.get().tonalityStandardNotation
                ? key_name[size_t(keyIndex)]
                : open_key_name[size_t(keyIndex)]));
}

int SongItem::getEnergy() const
{
    return m_track ? m_track->getEnergyLevel() : 0;
}

void SongItem::updateMode(bool lightTheme)
{
    if (m_placeholder.isNull() || m_invertedPlaceholder.isNull())
        return;
    m_cover->setPixmap(QPixmap::fromImage(lightTheme ? m_invertedPlaceholder : m_placeholder));
}

void SongItem::receiveUpdateCoverForTrack(QString path, QSize, QVariant)
{
    if (path != m_path)
        return;
    const QImage cover = CoverImageManager::getInstance()->getImage(m_track->coverimage_2_db(false), m_path, m_cover->size());
    if (!cover.isNull()) {
        m_cover->setPixmap(QPixmap::fromImage(cover));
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
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kScrollSheet)));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(280);
    setFrameShape(QFrame::NoFrame);
    QString sheet = global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kListSheet) + rowRules());
    global_settings.convertStyleSheetPalette(sheet);
    setStyleSheet(sheet);
    font.setPointSize(12);
    setFont(font);
    init();
    connect(this, &QListWidget::itemDoubleClicked, this, &MatchSongList::onItemDoubleClicked);
    connect(this, &QListWidget::itemSelectionChanged, this, &MatchSongList::onItemSelectionChanged);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

void MatchSongList::setMatchList(QMultiMap<int, QString> matches)
{
    m_matchList = std::move(matches);
    init();
}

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
        for (auto it = last; it != first && count() < m_numberOfItems;) {
            --it;
            addIfKnown(db, *it);
        }
    }
    if (count() > 0)
        setCurrentRow(0);
}

void MatchSongList::setPlan(const QList<QString>& paths)
{
    showPaths(paths);
}

void MatchSongList::showPaths(const QList<QString>& paths)
{
    clear();
    auto* db = FPlaylistDatabase::getInstance();
    for (auto it = paths.cbegin(); it != paths.cend() && count() < m_numberOfItems; ++it)
        addIfKnown(db, *it);
    if (count() > 0)
        setCurrentRow(0);
}

void MatchSongList::addIfKnown(FPlaylistDatabase* db, const QString& path)
{
    if (!db->m_allTracksContains(path))
        return;
    if (const TrackPtr track = db->m_allTracksValue(path))
        addNewItem(track);
}

void MatchSongList::addNewItem(TrackPtr track)
{
    auto* item = new QListWidgetItem(this);
    item->setSizeHint(QSize(280, 65));
    setItemWidget(item, new SongItem(this, std::move(track), font(), m_useColours));
}

SongItem* MatchSongList::rowWidget(int row) const
{
    return qobject_cast<SongItem*>(itemWidget(item(row)));
}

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

void MatchSongList::navigateDown()
{
    if (currentRow() < count() - 1)
        setCurrentRow(currentRow() + 1);
}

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
        "QListWidget::item:focus { outline: none; }") + rowRules());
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

Qt::DropAction MatchSongList::runDrag(QDrag& drag)
{
    return m_dragExecutor ? m_dragExecutor(drag) : drag.exec(Qt::MoveAction);
}

bool MatchSongList::isOwnDrag(const QDropEvent* event) const
{
    return event->source() == this || m_currentDrag;
}

void MatchSongList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPosition = event->position().toPoint();
    QListWidget::mousePressEvent(event);
}

void MatchSongList::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::LeftButton || m_currentDrag
        || (event->position().toPoint() - m_pressPosition).manhattanLength() <= QApplication::startDragDistance())
        return;
    const QString path = selectedItemPath();
    QDrag drag(this);
    auto* mime = new QMimeData;
    if (m_removeOnDrag) {
        mime->setData(QStringLiteral("REMOVE_FROM_MIX"), QByteArray());
    } else {
        mime->setUrls({QUrl::fromLocalFile(path)});
        mime->setText(QFileInfo(path).baseName());
    }
    for (const char* prefix : {"BEATPORT://", "SOUNDCLOUD://", "TIDAL://"})
        makeCloudSongDraggable(mime, path, QString::fromLatin1(prefix));
    drag.setMimeData(mime);
    drag.setPixmap(getDNDPixmapForTrackID(path));
    drag.setHotSpot(QPoint(0, 0));
    m_currentDrag = &drag;
    const Qt::DropAction result = runDrag(drag);
    m_currentDrag = nullptr;
    if (m_removeOnDrag && result == Qt::IgnoreAction)
        emit removeTrack(path);
}

void MatchSongList::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("REMOVE_FROM_MIX")) && isOwnDrag(event))
        event->accept();
}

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

void MatchSongList::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("REMOVE_FROM_MIX")) && isOwnDrag(event))
        event->accept();
}

} // namespace dj
