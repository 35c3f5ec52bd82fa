// Filling the track list by category (folder worker requests and library selections) and
// searching it.
#include "dbase/models/SearchTableModel.h"

#include "core/ConstantsTables.h"
#include "core/TextHelpers.h"
#include "core/ValueHelpers.h"
#include "core/global_settings.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/LibraryServices.h"
#include "dbase/ParallelParts.h"
#include "dbase/ScanTracksFolderWorker.h"
#include "dbase/TrackSeconds.h"
#include "dbase/models/BrowserCategory.h"

#include <QDate>
#include <QMutexLocker>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace dj::dbase {

namespace {

// Fills the track list in three ways. Category filters pack their paths and flags into a request
// that requestFromWorker hands to the folder worker; library filters select tracks by date range
// and kind and store them in the database's channel 0; a search tests the tracks of that channel
// and collects the hits in m_searchResult, leaving the channel's selection alone. Each list change
// sits between beginResetModel and endResetModel, and showSelection closes a reset that its caller
// must have opened. The list and the search result keep separate totals of seconds.
const QString kDot = QStringLiteral(".");


// Text that is not a number counts as 0, so an empty play count means unplayed and an empty rating
// falls below the top rated limit.
int intTag(const TrackPtr& track, Column column)
{
    bool ok = false;
    const int value = track->getTag(column).toInt(&ok, 10);
    return ok ? value : 0;
}

// A service that does not exist counts as not connected.
bool beatportConnected()
{
    const auto beatport = LibraryServices::beatportService();
    return beatport && beatport->isConnected();
}

} // namespace

// Returned by reference, so a caller can install the factory through this call. The function-local
// static is made on first use, which keeps it independent of the initialisation order of other
// globals.
SearchTableModel::FolderWorkerFactory& SearchTableModel::folderWorkerFactory()
{
    static FolderWorkerFactory factory;
    return factory;
}

// Common path of the category filters. The list name is set inside the reset, so views reading it
// afterwards see the name that belongs to the new request.
void SearchTableModel::requestFromWorker(const WorkerRequest& request)
{
    beginResetModel();
    m_listTotalSeconds = 0.0;
    auto* db = FPlaylistDatabase::getInstance();
    if (request.emptiesFirst)
        db->setChannelTracks({}, 0);
    db->setCurrentListName(request.listName);
    // An existing worker is given the new request through init; without one, a worker is created
    // from the category and request path.
    if (m_folderWorker)
        m_folderWorker->init(request.category, request.firstPath, request.secondPath, request.bytes);
    else
        CreateTracksFolderWorker(request.category, request.requestPath);
    endResetModel();
    // Emitted after the reset has ended, so a directly connected slot does not run while the model
    // is still being reset.
    if (request.loadingMessage)
        emit sendLoadingMessage(tr("Loading files.Please wait..."));
}

void SearchTableModel::filterDir(const QString& folder)
{
    requestFromWorker({folder, CAT_FOLDER, folder, {}, {}, folder, true, false});
}

void SearchTableModel::LoadPlaylist(const QString& path, int category)
{
    // The path goes into the fourth value and the third stays empty, the reverse of the folder
    // filters.
    requestFromWorker({path, category, {}, path, {}, path, false, true});
}

void SearchTableModel::filterAllSongs()
{
    // The category says what to collect; the dot fills the places where the folder filters pass a
    // real path.
    requestFromWorker({QStringLiteral("All Songs"), CAT_ALL_SONGS, kDot, {}, {}, kDot, true, true});
}

void SearchTableModel::filterAllSamples()
{
    requestFromWorker({QStringLiteral("All Samples"), CAT_ALL_SAMPLES, kDot, {}, {}, kDot, false, true});
}

void SearchTableModel::filterSamplesPacks()
{
    requestFromWorker({QStringLiteral("Samples Packs"), CAT_SAMPLE_PACKS, kDot, {}, {}, kDot, false, true});
}

void SearchTableModel::filterRecordings()
{
    requestFromWorker({QStringLiteral("Mix"), CAT_RECORDINGS, kDot, {}, {}, kDot, false, true});
}

void SearchTableModel::filterLoopSamples()
{
    requestFromWorker({QStringLiteral("Samples"), CAT_LOOP_SAMPLES, kDot, {}, {}, kDot, false, true});
}

void SearchTableModel::filterDemoSongs(const QString& folder)
{
    requestFromWorker({folder, CAT_DEMO_SONGS, folder, {}, {}, folder, false, false});
}

void SearchTableModel::filterDemoPacks(const QString& folder)
{
    requestFromWorker({folder, CAT_DEMO_PACKS, folder, {}, {}, folder, false, false});
}

void SearchTableModel::filterDemos(const QString& folder, int category)
{
    // Of the requests built here, this is the one that carries m_demoCatalogue.
    requestFromWorker({folder, category, folder, {}, m_demoCatalogue, folder, false, false});
}

// Library selections -------------------------------------------------------------------

bool SearchTableModel::PlayCountLessThan(TrackPtr a, TrackPtr b)
{
    // Despite the name this puts the higher count first: 12 comes before 3. The values are
    // compared as numbers, since as text "9" would come before "12". The strict comparison is what
    // std::sort requires.
    return intTag(a, ColPlayCount) > intTag(b, ColPlayCount);
}

bool SearchTableModel::RatingLessThan(TrackPtr a, TrackPtr b)
{
    return intTag(a, ColRating) > intTag(b, ColRating);
}

// Besides returning the tracks, this overwrites m_listTotalSeconds with the length of the whole
// selection. A caller that drops some of the tracks must set the total again afterwards.
QList<TrackPtr> SearchTableModel::selectFromLibrary(const QDateTime& from, const QDateTime& to, int kind, const QString& text)
{
    QList<TrackPtr> out;
    int seconds = 0;
    FPlaylistDatabase::getInstance()->m_allTracksSelectAccordingToDate(
        out, seconds, from, to, searchType(kind), text, !beatportConnected(), true, false);
    m_listTotalSeconds = seconds;
    return out;
}

// Ends the reset but does not begin it: call beginResetModel first, or the model's begin and end
// calls no longer pair up.
void SearchTableModel::showSelection(const QList<TrackPtr>& tracks)
{
    FPlaylistDatabase::getInstance()->setChannelTracks(tracks, 0);
    endResetModel();
}

void SearchTableModel::filterArtists(const QString& artist)
{
    beginResetModel();
    m_listTotalSeconds = 0.0;
    const QDateTime now = QDateTime::currentDateTime();
    // A start one hundred years back makes the date range no practical limit, so the artist text
    // does the selecting.
    showSelection(selectFromLibrary(now.addYears(-100), now, SEARCH_ARTIST, artist));
}

void SearchTableModel::filterGenres(const QString& genre)
{
    beginResetModel();
    m_listTotalSeconds = 0.0;
    const QDateTime now = QDateTime::currentDateTime();
    showSelection(selectFromLibrary(now.addYears(-100), now, SEARCH_GENRE, genre));
}

void SearchTableModel::filterRecentlyAdded()
{
    beginResetModel();
    m_listTotalSeconds = 0.0;
    // Starts at midnight five days ago, so today is the sixth calendar day covered: on the 10th
    // the range begins on the 5th at 00:00.
    const QDateTime from(QDate::currentDate().addDays(-5), QTime(0, 0));
    showSelection(selectFromLibrary(from, QDateTime::currentDateTime(), SEARCH_FIRST_SEEN, {}));
}

// The totals of the two lists below cover the rows kept, not everything selected.
void SearchTableModel::filterMostPlayed()
{
    beginResetModel();
    m_listTotalSeconds = 0.0;
    const QDateTime now = QDateTime::currentDateTime();
    QList<TrackPtr> kept;
    for (const TrackPtr& track : selectFromLibrary(now.addYears(-100), now, SEARCH_LAST_PLAYED, {}))
        if (intTag(track, ColPlayCount) > 0)
            kept.append(track);
    std::sort(kept.begin(), kept.end(), &SearchTableModel::PlayCountLessThan);
    // Has to come after the selection, which has set the total for tracks the loop then left out.
    m_listTotalSeconds = totalSecondsOf(kept);
    showSelection(kept);
}

void SearchTableModel::filterTopRated()
{
    beginResetModel();
    m_listTotalSeconds = 0.0;
    const QDateTime now = QDateTime::currentDateTime();
    QList<TrackPtr> kept;
    // Ratings of 4 and above stay; an unrated track reads as 0 and drops out.
    for (const TrackPtr& track : selectFromLibrary(now.addYears(-100), now, SEARCH_ALL_SONGS, {}))
        if (intTag(track, ColRating) >= 4)
            kept.append(track);
    std::sort(kept.begin(), kept.end(), &SearchTableModel::RatingLessThan);
    m_listTotalSeconds = totalSecondsOf(kept);
    showSelection(kept);
}

// Adds in double, so fractions of a second are not lost track by track; the conversion to whole
// seconds comes once, when the total is shown.
double SearchTableModel::totalSecondsOf(const QList<TrackPtr>& tracks)
{
    double total = 0.0;
    for (const TrackPtr& track : tracks)
        total += lengthSeconds(track);
    return total;
}

QList<TrackPtr> SearchTableModel::GetHistory(const QDateTime& from, const QDateTime& to)
{
    return selectFromLibrary(from, to, SEARCH_LAST_PLAYED, {});
}

// Turns the text into a date range according to kind. Text that does not parse, or another kind,
// leaves range empty, and the channel list then stays as it was.
void SearchTableModel::filterHistory(const QString& text, int kind)
{
    beginResetModel();
    m_listTotalSeconds = 0.0;
    const auto number = [](const QString& part, bool* ok) { return part.toInt(ok, 10); };
    std::optional<std::pair<QDateTime, QDateTime>> range;
    if (kind == CAT_HISTORY_YEAR) {
        bool ok = false;
        const int year = number(text, &ok);
        // "2023" gives 1 January 00:00:00 to 31 December 23:59:59.
        if (ok)
            range = {QDateTime(QDate(year, 1, 1), QTime(0, 0)), QDateTime(QDate(year, 12, 31), QTime(23, 59, 59))};
    } else if (kind == CAT_HISTORY_MONTH) {
        const QStringList parts = text.split(u'-');
        bool ok = false;
        // With fewer than two parts ok stays false, so the test below rejects the text without
        // reading a missing part.
        const int year = parts.size() >= 2 ? number(parts[1], &ok) : 0;
        const int month = parts.size() >= 2 ? dj::getMonthOrder(parts[0]) : 0;
        if (ok && month >= 1 && month <= 12) {
            const QDate first(year, month, 1);
            // The last day is derived from the month's length: for February 2024 it is the 1st
            // plus 28 days, the 29th.
            range = {QDateTime(first, QTime(0, 0)), QDateTime(first.addDays(first.daysInMonth() - 1), QTime(23, 59, 59))};
        }
    } else if (kind == CAT_HISTORY_DAY) {
        const QStringList parts = text.split(u'-');
        bool okY = false;
        bool okM = false;
        bool okD = false;
        if (parts.size() >= 3) {
            // The parts are year, month and day. "2024-02-30" parses as three numbers but is no
            // real date, so isValid stops it.
            const QDate day(number(parts[0], &okY), number(parts[1], &okM), number(parts[2], &okD));
            if (okY && okM && okD && day.isValid())
                range = {QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 59, 59))};
        }
    }
    if (range)
        FPlaylistDatabase::getInstance()->setChannelTracks(GetHistory(range->first, range->second), 0);
    endResetModel();
}

// Streaming lists ------------------------------------------------------------------------

void SearchTableModel::showNoServiceList(const QString& listName)
{
    beginResetModel();
    m_listTotalSeconds = 0.0;
    auto* db = FPlaylistDatabase::getInstance();
    db->setChannelTracks({}, 0);
    // A null name keeps the current list name, while an empty but non-null one replaces it.
    if (!listName.isNull())
        db->setCurrentListName(listName);
    endResetModel();
    emit sendLoadingMessage(QString());
}

// Search ---------------------------------------------------------------------------------

bool SearchTableModel::matchesSearch(const TrackPtr& track, const QString& text, const QString& needle, int mask)
{
    const auto contains = [&](Column column) {
        // Text without letters beyond ASCII has no accents to fold: compared as it stands.
        const QString& field = track->tagLocked(column); // the caller holds the lock
        const bool plain = std::all_of(field.cbegin(), field.cend(), [](QChar c) { return c.unicode() < 0x80; });
        return (plain ? field : dj::removeAccents(field)).contains(needle, Qt::CaseInsensitive);
    };
    // Covers bits 0 to 10; a new search flag above these needs a higher limit as well as its own
    // case.
    for (int bit = 0; bit < 11; ++bit) {
        if (!(mask & (1 << bit)))
            continue;
        bool hit = false;
        switch (1 << bit) {
        case SEARCHBY_TITLE: hit = contains(ColTitle); break;
        case SEARCHBY_ARTIST: hit = contains(ColArtist); break;
        case SEARCHBY_FILE_NAME: hit = contains(ColFileName); break;
        case SEARCHBY_ALBUM: hit = contains(ColAlbum); break;
        case SEARCHBY_GENRE: hit = contains(ColGenre); break;
        // A prefix test, so "199" finds the years 1990 to 1999.
        case SEARCHBY_YEAR: hit = track->getTag(ColYear).startsWith(text, Qt::CaseInsensitive); break;
        case SEARCHBY_BPM: {
            bool ok = false;
            const double wanted = text.toDouble(&ok);
            // Only the whole part counts: 128 finds 128.7, and 128.9 finds 128.2. A tempo tag that
            // is not a number reads as 0.
            hit = ok && std::trunc(wanted) == std::trunc(double(track->getTag(ColBpm).toFloat()));
            break;
        }
        case SEARCHBY_COMMENT: hit = contains(ColComment); break;
        case SEARCHBY_ALBUM_ARTIST: hit = contains(ColAlbumArtist); break;
        case SEARCHBY_TRACK_NUMBER: {
            bool ok = false;
            const int wanted = text.toInt(&ok, 10);
            bool okTrack = false;
            const int number = track->getTag(ColTrackNumber).toInt(&okTrack, 10);
            // Both sides must be numbers: "07" finds track 7, but a tag such as "3/12" does not
            // parse and never matches.
            hit = ok && okTrack && wanted == number;
            break;
        }
        case SEARCHBY_KEY: {
            bool ok = false;
            const int key = track->getTag(ColKey).toInt(&ok, 10);
            // The tag holds a number while the user types a name, so the number is looked up
            // first. The range test guards the table index against values such as -1.
            hit = ok && key >= 0 && key < 24
                && QString::fromLatin1(dj::key_name[size_t(key)]).contains(text, Qt::CaseInsensitive);
            break;
        }
        default: break;
        }
        if (hit)
            return true;
    }
    return false;
}

void SearchTableModel::finishSearch()
{
    sortTable(m_sortIndicators);
    UpdateData({}, false);
    emit updateTable();
}

// Clears the previous search, then takes the first route that applies: a service search, an empty
// text, the whole library, or the tracks of the current list.
void SearchTableModel::SearchTrack(QString text, int mask)
{
    beginResetModel();
    m_searchResult.clear();
    m_searchText.clear();
    m_beatportSearchText.clear();
    m_searchTotalSeconds = 0.0;
    // Closed before going on, because sortTable opens a reset of its own further down and the two
    // must not nest.
    endResetModel();
    auto* db = FPlaylistDatabase::getInstance();
    const QString list = db->getCurrentListName();

    // The service searches ask the service; their answers fill the list later.
    if (searchService(list, text))
        return;
    // An empty text with fields chosen ends with an empty result and an empty m_searchText, but
    // the table is still refreshed.
    if (text.isEmpty() && mask != 0) {
        finishSearch();
        return;
    }
    m_searchText = text;
    if (dj::app_settings::instance().browser.get().globalSearch) {
        // Here the database fills the result itself and returns its total seconds.
        m_searchTotalSeconds = db->SearchTrack(m_searchResult, text, mask);
        UpdateData({}, false);
        sortTable(m_sortIndicators);
        emit updateTable();
        return;
    }
    const QString needle = dj::removeAccents(text);
    // The tests run in parts side by side; the result and its seconds are made in order.
    const QList<TrackPtr> tracks = db->getChannelTracks(0);
    // 0 could not stand for "no match", since a matching track may have a length of 0.
    std::vector<double> found(size_t(tracks.size()), -1.0); // the length of a match, else -1
    // Each index belongs to one part, so found needs no lock. Appending to m_searchResult from
    // here would need one and would lose the list order.
    runInParts(found.size(), 8192, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const TrackPtr& track = tracks.at(qsizetype(i));
            if (!track)
                continue;
            // Held for both the test and the length, because matchesSearch reads tags without
            // locking them itself.
            QMutexLocker lock(&track->m_mutex);
            if (matchesSearch(track, text, needle, mask))
                found[i] = lengthSeconds(track);
        }
    });
    for (size_t i = 0; i < found.size(); ++i) {
        if (found[i] < 0.0)
            continue;
        m_searchResult.append(tracks.at(qsizetype(i)));
        m_searchTotalSeconds += found[i];
    }
    finishSearch();
}

} // namespace dj::dbase
