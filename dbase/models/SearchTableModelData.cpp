// What the track list hands its views per cell: texts, drawn cells, roles and header titles.
#include "dbase/models/SearchTableModel.h"

#include "core/ConstantsTables.h"
#include "core/ValueHelpers.h"
#include "core/global_settings.h"
#include "dbase/CoverImageManager.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryTextHelpers.h"
#include "dbase/models/SvgImage.h"
#include "dbase/models/TrackItemPainter.h"

#include <QBrush>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

namespace dj::dbase {

namespace {

// These paths double as cache keys: getImageFromCachedMap finds an icon only under the exact text
// listed in kIcons, so a path changed here must change there too.
const QString kAnalyzedIcon = QStringLiteral(":/browser/analyze.svg");
const QString kWarningIcon = QStringLiteral(":/browser/icon_warning.svg");
const QString kITunesIcon = QStringLiteral(":/browser/icon_iTunes_track.svg");
const QString kSoundcloudLocalIcon = QStringLiteral(":/browser/icon_soundcloud_local.svg");
const QString kNewSongIcon = QStringLiteral(":/prepare/res/prepare/icon_newSong.svg");
const QString kYouTubeIcon = QStringLiteral(":/prepare/res/prepare/icon_youTube.svg");
const QString kDownloadingIcon = QStringLiteral(":/prepare/res/prepare/downloading.svg");
const QString kDownloadedIcon = QStringLiteral(":/prepare/res/prepare/downloaded.svg");
// Loaded straight from the resources when a cover is missing, so it bypasses the icon cache and is
// neither scaled nor inverted for the light theme.
const QString kFakeCover = QStringLiteral(":/browser/QUVARA_FakeCover.png");

struct IconEntry
{
    const char* path;
    double scale;
};

// initSvgCacheMap renders this whole table up front. An icon left out of it is never drawn,
// because a lookup for it returns a null image.
constexpr IconEntry kIcons[] = {
    {":/browser/analyze.svg", 1.0},
    {":/browser/icon_folder.svg", 1.0},
    {":/browser/icon_iTunes_track.svg", 1.0},
    {":/browser/icon_beatport_local.svg", 1.0},
    {":/browser/icon_beatport_track.svg", 1.0},
    {":/browser/icon_packs.svg", 1.0},
    {":/browser/icon_sampler_list.svg", 1.0},
    {":/browser/icon_soundcloud_track.svg", 1.0},
    {":/browser/icon_soundcloud_local.svg", 1.0},
    {":/browser/icon-white-rgb.svg", 0.08995978427220391},
    {":/prepare/res/prepare/icon_newSong.svg", 1.0},
    {":/prepare/res/prepare/icon_youTube.svg", 1.0},
    {":/prepare/res/prepare/downloading.svg", 1.0},
    {":/prepare/res/prepare/downloaded.svg", 1.0},
    {":/browser/icon_warning.svg", 1.0},
    {":/browser/icon_beatport_shop.svg", 1.0},
};

// Source icon kinds and their list icons.
QString iconForKind(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral(":/browser/icon_folder.svg");
    case 2: return QStringLiteral(":/browser/icon_beatport_track.svg");
    case 3: return QStringLiteral(":/browser/icon_beatport_local.svg");
    case 4: return QStringLiteral(":/browser/icon_packs.svg");
    case 5: return QStringLiteral(":/browser/icon_sampler_list.svg");
    case 6: return QStringLiteral(":/browser/icon_soundcloud_track.svg");
    case 7: return QStringLiteral(":/browser/icon-white-rgb.svg");
    case 8: return QStringLiteral(":/browser/icon_beatport_shop.svg");
    // An unlisted kind, 0 included, gives an empty path, which trackIconValue turns into a blank
    // cell.
    default: return {};
    }
}

bool lightTheme()
{
    return dj::app_settings::instance().isLightTheme();
}

// Swaps each line break for a tab, so a multi-line tag stays on one line in its cell.
QString tabbed(QString text)
{
    text.replace(u'\n', u'\t');
    return text;
}

// The key number 0-23 of a Key text, or -1.
int keyNumber(const QString& text)
{
    bool ok = false;
    const int key = text.toInt(&ok, 10);
    // The range check protects the 24-entry lookups made with the result. "23" gives 23, while
    // "24", "-1" and "abc" all give -1; testing ok matters because a failed toInt returns 0, which
    // is a valid key.
    return ok && key >= 0 && key < 24 ? key : -1;
}

// Expects a key from 0 to 23 and does not check it, so callers filter through keyNumber first.
QString keyName(int key)
{
    const bool standard = dj::app_settings::instance().general.get().tonalityStandardNotation;
    return QString::fromLatin1(standard ? dj::key_name[size_t(key)] : dj::open_key_name[size_t(key)]);
}

QString bpmText(const QString& tag)
{
    if (tag.isEmpty())
        return {};
    // Unreadable text converts to 0, so "abc" and "0" both leave the cell blank.
    const float bpm = tag.toFloat();
    if (bpm == 0.0f)
        return {};
    const int p = dj::app_settings::instance().general.get().bpmHighPrecision ? 1 : 0;
    return dj::getValueToPrecision(bpm, p + 1, p == 0, p | 2);
}

// Shortens a streaming address to its service's name, ignoring case; a path with none of the three
// prefixes comes back unchanged.
QString serviceName(const QString& path)
{
    if (path.startsWith(QLatin1String("SOUNDCLOUD://"), Qt::CaseInsensitive))
        return SearchTableModel::tr("SoundCloud");
    if (path.startsWith(QLatin1String("TIDAL://"), Qt::CaseInsensitive))
        return SearchTableModel::tr("Tidal");
    if (path.startsWith(QLatin1String("BEATPORT://"), Qt::CaseInsensitive))
        return SearchTableModel::tr("Beatport");
    return path;
}

QVariant painterValue(const TrackItemPainter& painter)
{
    return QVariant::fromValue(painter);
}

} // namespace

// Remembers negative answers as well as positive ones, keyed by the record's address, so a result
// stays in force until dropFileCache runs. An empty path counts as missing without asking the file
// system. The track must not be null.
bool SearchTableModel::fileExists(const TrackPtr& track) const
{
    const auto it = m_existsCache.constFind(track.data());
    if (it != m_existsCache.constEnd())
        return *it;
    const QString path = track->getTag(ColAbsolutePath);
    const bool exists = !path.isEmpty() && QFileInfo::exists(path);
    m_existsCache.insert(track.data(), exists);
    return exists;
}

QImage SearchTableModel::getImageFromCachedMap(const QString& path) const
{
    const auto& cache = lightTheme() ? m_lightIconCache : m_iconCache;
    return cache.value(path);
}

// Both maps are emptied first, since addSvgToCacheMap skips an icon that fails to render and would
// otherwise leave its image from the previous scale in place.
void SearchTableModel::initSvgCacheMap()
{
    m_iconCache.clear();
    m_lightIconCache.clear();
    for (const IconEntry& entry : kIcons)
        addSvgToCacheMap(QString::fromLatin1(entry.path), entry.scale);
}

void SearchTableModel::addSvgToCacheMap(const QString& path, double scale)
{
    // Without a QGuiApplication there is no screen ratio to ask for, so icons are rendered at 1.0.
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QImage image = renderSvgImage(path, ratio, scale, double(m_iconScale));
    if (image.isNull())
        return;
    // The normal image must be stored before the inversion. QImage shares its pixels until one
    // copy is written to, so invertPixels detaches the local image and the stored one keeps its
    // colours. InvertRgb leaves the alpha channel alone, so transparent areas stay transparent.
    m_iconCache.insert(path, image);
    image.invertPixels(QImage::InvertRgb);
    m_lightIconCache.insert(path, image);
}

void SearchTableModel::setIconScale(float scale)
{
    if (qFuzzyCompare(scale, m_iconScale))
        return;
    m_iconScale = scale;
    initSvgCacheMap();
}

void SearchTableModel::SectionResized(int section, int width, int height)
{
    if (section != ColPreview)
        return;
    auto* covers = dj::CoverImageManager::getInstance();
    const QSize current = covers->getPreviewImageSize();
    // Leaves 10 pixels of the column unused: a 200 by 40 section gives a 190 by 40 preview. A
    // width under 11 would leave nothing to draw, so the current width is kept, as is the current
    // height when the new one is not positive.
    const QSize next(width >= 11 ? width - 10 : current.width(), height > 0 ? height : current.height());
    // Changing the size makes displayValue discard previews of the former size and request them
    // again, so an unchanged size is not set.
    if (next != current)
        covers->setPreviewImageSize(next);
}

QVariant SearchTableModel::trackIconValue(int iconKind, bool exists) const
{
    QString icon;
    switch (iconKind) {
    // These kinds show their own icon whether or not a local file exists. For the rest, a missing
    // file wins over the iTunes icon, which wins over the kind's icon: kind 5 shows the warning
    // when its file is gone, and kind 0 with a file present shows nothing.
    case 2: case 3: case 6: case 7: case 8:
        icon = iconForKind(iconKind);
        break;
    default:
        if (!exists)
            icon = kWarningIcon;
        else if (m_isOnItunes)
            icon = kITunesIcon;
        else if (iconKind == 5 || iconKind == 4 || iconKind == 1)
            icon = iconForKind(iconKind);
        break;
    }
    const QImage image = icon.isEmpty() ? QImage() : getImageFromCachedMap(icon);
    if (image.isNull())
        return {};
    return painterValue(TrackItemPainter(image, QString()));
}

// Builds the text or drawn cell for one column. The exists argument carries a real answer for the
// Track Icon and Stores columns; trackData passes false for the others. Although const, it can
// start cover or preview work, handing over the row so that the matching update slot can repaint
// the cell.
QVariant SearchTableModel::displayValue(const TrackPtr& track, int row, int column, int iconKind, bool exists) const
{
    const auto tag = [&](int c) { return track->getTag(Column(c)); };
    switch (column) {
    case ColBpm:
        return bpmText(tag(ColBpm));
    case ColLength: {
        const QString text = tag(ColLength);
        // The fraction is dropped, not rounded: "215.9" is shown as 215 seconds. An empty tag
        // stays blank instead of reading as zero.
        return text.isEmpty() ? QString() : secToPrettyTime(int32_t(text.toDouble()));
    }
    case ColGenre:
    case ColEnergy:
        return tag(column);
    case ColKey: {
        const QString text = tag(ColKey);
        if (text.isEmpty() || text == u"-1")
            return QString();
        const int key = keyNumber(text);
        return key < 0 ? QVariant() : QVariant(keyName(key));
    }
    case ColCoverImage: {
        const QString path = tag(ColAbsolutePath);
        auto* covers = dj::CoverImageManager::getInstance();
        // This size must equal the one updateCoverForTrack compares against, or the finished cover
        // would not repaint the cell.
        QImage image = covers->getImage(tag(ColCoverImage), path, QSize(100, 20));
        if (image.isNull()) {
            // Without this test, a track known to have no cover would be requested again on every
            // repaint.
            if (!covers->hasNoCover(path)) {
                FPlaylistDatabase::getInstance()->ProcessTracksCover(track, QSize(100, 20), row);
            }
            if (dj::app_settings::instance().browser.get().listCoverMode)
                image = QImage(kFakeCover);
        }
        return painterValue(TrackItemPainter(image));
    }
    case ColAbsolutePath:
        return serviceName(tag(ColAbsolutePath));
    case ColFileSize: {
        bool ok = false;
        const qint64 bytes = tag(ColFileSize).toLongLong(&ok, 10);
        // Negative or unreadable sizes become 0 before the cast, because -1 as an unsigned value
        // would turn into an enormous size.
        return prettyFilesize(ok && bytes > 0 ? uint64_t(bytes) : 0);
    }
    case ColRating: {
        bool ok = false;
        const int stars = tag(ColRating).toInt(&ok, 10);
        return painterValue(TrackItemPainter(ok ? stars : 0, 5, 0, QString(), QString()));
    }
    case ColFileDate:
    case ColFirstPlayed:
    case ColLastPlayed:
    case ColFirstSeen: {
        // The dates are indexed directly by column number and read under the record's mutex, which
        // is held until the text has been made.
        QMutexLocker lock(&track->m_mutex);
        return std::as_const(track->m_dates)[size_t(column)].toString(Qt::TextDate);
    }
    case ColTrackStatus: {
        const QString path = tag(ColAbsolutePath);
        QString text;
        // A track loaded on the first and third decks gives "1 3 ". Deck numbers take precedence:
        // the analyzed icon is looked up only when this text is empty.
        for (int deck = 0; deck < 4; ++deck)
            if (m_deckTrackPaths[size_t(deck)] == path)
                text += QString::number(deck + 1) + u' ';
        QImage image;
        if (text.isEmpty() && track->CheckIsAnalyzed())
            image = getImageFromCachedMap(kAnalyzedIcon);
        if (image.isNull() && text.isEmpty())
            return {};
        return painterValue(TrackItemPainter(image, text));
    }
    case ColPreview: {
        {
            // The inner scope releases the mutex before the cover manager and database are called.
            // A track without a waveform stays blank and requests no preview.
            QMutexLocker lock(&track->m_mutex);
            if (track->m_waveform.isEmpty())
                return {};
        }
        auto* covers = dj::CoverImageManager::getInstance();
        const QSize size = covers->getPreviewImageSize();
        const QString path = tag(ColAbsolutePath);
        QImage image = covers->getOrigImage(path, dj::CACHE_PREVIEW);
        if (image.isNull()) {
            FPlaylistDatabase::getInstance()->ProcessTracksImagePreview(track, row);
            return {};
        }
        // A cached preview of another size is left over from before a column resize. The cell
        // stays blank until the new image arrives through updatePreviewImageForTrack.
        if (image.size() != size) {
            covers->clearPreviewImageCache();
            FPlaylistDatabase::getInstance()->ProcessTracksImagePreview(track, row);
            return {};
        }
        const double length = tag(ColLength).toDouble();
        // Guards the division below. A cue at 30 seconds in a 120-second track lands at x = 50 on
        // a 200-pixel image.
        if (length > 0) {
            QPainter painter(&image);
            const auto cues = track->getTrackCuePoints();
            for (const dj::AudioCue& cue : cues) {
                const int x = int(cue.position / length * image.width());
                painter.fillRect(QRect(x, 2, 1, image.height() - 4), Qt::white);
            }
        }
        // Runs after the cue marks are drawn, so the white lines turn black along with the
        // inverted waveform. The painter's scope has ended by then, so nothing is still drawing on
        // the image.
        if (lightTheme())
            image.invertPixels(QImage::InvertRgb);
        return painterValue(TrackItemPainter(image));
    }
    case ColTrackIcon:
        return trackIconValue(iconKind, exists);
    case ColIsNew:
        if (tag(ColIsNew) == u"new")
            return painterValue(TrackItemPainter(getImageFromCachedMap(kNewSongIcon), QString()));
        return {};
    case ColYouTube:
        if (!tag(ColYouTube).isEmpty())
            return painterValue(TrackItemPainter(getImageFromCachedMap(kYouTubeIcon), QString()));
        return {};
    case ColStores: {
        if (track->getStores().isEmpty())
            return {};
        // A local file decides first, then a SoundCloud address; the downloading icon is what
        // remains when neither applies.
        QString icon = kDownloadingIcon;
        if (exists)
            icon = kDownloadedIcon;
        else if (tag(ColAbsolutePath).startsWith(QLatin1String("SOUNDCLOUD://")))
            icon = kSoundcloudLocalIcon;
        return painterValue(TrackItemPainter(getImageFromCachedMap(icon), QString()));
    }
    default:
        if (column >= 0 && column < kColumns)
            return tabbed(tag(column));
        return {};
    }
}

TrackPtr SearchTableModel::trackAt(const QModelIndex& index) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return {};
    // The list may have shrunk since the index was made, so a row past its end yields a null
    // track, and callers answer with an empty value.
    const QList<TrackPtr> rows = rowSource();
    return index.row() < rows.size() ? rows[index.row()] : TrackPtr();
}

QVariant SearchTableModel::data(const QModelIndex& index, int role) const
{
    const TrackPtr track = trackAt(index);
    if (!track)
        return {};
    return trackData(track, index.row(), index.column(), role);
}

void SearchTableModel::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const
{
    const TrackPtr track = trackAt(index);
    // Every requested role is written even when there is no track, so no entry keeps a value from
    // an earlier use of the span.
    for (QModelRoleData& entry : roleDataSpan)
        entry.setData(track ? trackData(track, index.row(), index.column(), entry.role()) : QVariant());
}

QVariant SearchTableModel::trackData(const TrackPtr& track, int row, int column, int role) const
{
    // The Key and Genre decorations are answered before the switch, which has no decoration case.
    // The key's colour does not depend on the notation setting; only its name does.
    if (role == Qt::DecorationRole && column == ColKey) {
        const int key = keyNumber(track->getTag(ColKey));
        if (key < 0)
            return painterValue(TrackItemPainter(QColor(Qt::transparent), QString()));
        return painterValue(TrackItemPainter(QColor::fromString(QLatin1String(dj::openKeyColors[size_t(key)])), keyName(key)));
    }
    if (role == Qt::DecorationRole && column == ColGenre)
        return painterValue(TrackItemPainter(0, 5, 0, QString(), track->getTag(ColGenre)));
    if (role == Qt::SizeHintRole && column == ColCoverImage)
        return 100;
    if (role == kPathRole)
        return track->getTag(ColAbsolutePath);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));

    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // Existence is checked just for the two columns whose icon depends on it, so painting the
        // others never touches the file system.
        const bool needsFile = column == ColTrackIcon || column == ColStores;
        return displayValue(track, row, column, track->getTrackIcon(), needsFile && fileExists(track));
    }
    case kTrackRole:
        return QVariant::fromValue(track);
    case kProgressKeyRole:
        return track->getTag(ColAbsolutePath);
    case kYouTubeRole:
        return track->getTag(ColYouTube);
    case kStoresRole:
        return QVariantMap(track->getStores());
    case kAvailableRole: {
        // The order of these tests decides the result: a disabled track is unavailable even if its
        // file exists. With the file missing, an iTunes list reports unavailable, and otherwise
        // kinds 1, 4 and 5 do, since they need a local file; kind 6 still counts as available.
        if (track->getIsDisabled())
            return false;
        if (fileExists(track))
            return true;
        if (m_isOnItunes)
            return false;
        const int kind = track->getTrackIcon();
        return !(kind == 1 || kind == 4 || kind == 5);
    }
    case Qt::ForegroundRole:
        if (track->getWasPlayed())
            return QColor(lightTheme() ? Qt::blue : Qt::yellow);
        return {};
    default:
        return {};
    }
}

QVariant SearchTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (section >= 0 && section < FPlaylistDatabase::getInstance()->m_columnOrder.size()) {
            // The last test keeps the title lookup below inside its table when the column order
            // holds more entries than there are titles.
            if (section == ColTrackStatus || (section >= ColTrackIcon && section <= ColPublisher)
                || section >= dj::TRACK_COLUMN_COUNT)
                return QString();
            return QCoreApplication::translate("ActionString", dj::trackColumnTitles[size_t(section)]).toUpper();
        }
        return QAbstractItemModel::headerData(section, orientation, role);
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole)
        return QBrush(lightTheme() ? Qt::black : Qt::white);
    return QAbstractItemModel::headerData(section, orientation, role);
}

void SearchTableModel::updateCoverForTrack(QString, QSize size, QVariant tag)
{
    // Only the answers to the Cover image cell's own requests.
    bool ok = false;
    // A tag that is not a number would read as row 0, so ok is checked to avoid repainting the
    // wrong cell.
    const int row = tag.toInt(&ok);
    if (size == QSize(100, 20) && ok)
        updateRowAtColumn(row, ColCoverImage);
}

// Takes an answer of any size. If the column was resized meanwhile, the repaint lets displayValue
// notice the mismatch and request the preview again.
void SearchTableModel::updatePreviewImageForTrack(QString, QSize, QVariant tag)
{
    bool ok = false;
    const int row = tag.toInt(&ok);
    if (ok)
        updateRowAtColumn(row, ColPreview);
}

} // namespace dj::dbase
