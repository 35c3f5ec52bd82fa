/*
 * Holds a playlist record in memory, together with the place it was last stored under, its track
 * list and, for smart playlists, a rule set that travels as JSON text. Accessors lock one mutex
 * briefly and return copies, while methods that combine several fields call those accessors
 * without holding the mutex themselves. Old path and name follow the database row: the stored flag
 * decides whether a rename moves them, and marking the record stored resets them. Track paths are
 * kept in a list, with a set beside it that is built on demand to refuse duplicates.
 */
#include "dbase/InternalPlaylist.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace dj::dbase {

// Built on the first call, with initialisation that C++ makes thread-safe; the returned reference
// stays valid until static objects are destroyed at exit.
const QList<std::pair<int, QString>>& smartRuleFields()
{
    static const QList<std::pair<int, QString>> fields = {
        {0, QStringLiteral("Artist")},
        {1, QStringLiteral("BPM")},
        {2, QStringLiteral("Comments")},
        {3, QStringLiteral("Date Added")},
        {4, QStringLiteral("Genre")},
        {5, QStringLiteral("Key")},
        {6, QStringLiteral("Rating")},
        {7, QStringLiteral("Year")},
        {8, QStringLiteral("Energy")},
    };
    return fields;
}

const QList<std::pair<int, QString>>& smartRuleOperators()
{
    static const QList<std::pair<int, QString>> operators = {
        {0, QStringLiteral("Equal to")},
        {1, QStringLiteral("Different than")},
        {2, QStringLiteral("Less than")},
        {3, QStringLiteral("Greater than")},
        {4, QStringLiteral("Is in the last")},
        {5, QStringLiteral("Contains")},
    };
    return operators;
}

namespace {

// A JSON number that is a whole value, else the fallback.
int integralOr(const QJsonValue& value, int fallback)
{
    // Text is not converted: the string "3" gives the fallback, the number 3.0 gives 3 and 2.5
    // gives the fallback.
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    const int whole = value.toInt(fallback);
    return double(whole) == number ? whole : fallback;
}

} // namespace

InternalPlaylist::InternalPlaylist() = default;

InternalPlaylist::InternalPlaylist(
    InternalPlaylistType_enum type, const QString& path, const QString& name, const QString& data)
    : m_type(type)
    , m_path(path)
    , m_name(name)
    , m_dataOptions(data)
    , m_oldName(name)
    , m_oldPath(path)
{
    // Only the smart type parses its data. If the text is empty or not a JSON object, the rules,
    // match and refresh keep their member defaults.
    if (type == PLAYLIST_TYPE_SMART)
        updateParamsFromJsonString(data);
}

InternalPlaylistType_enum InternalPlaylist::getType() const
{
    QMutexLocker lock(&m_mutex);
    return m_type;
}

QString InternalPlaylist::getPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

QString InternalPlaylist::getName() const
{
    QMutexLocker lock(&m_mutex);
    return m_name;
}

QString InternalPlaylist::getOldPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_oldPath;
}

QString InternalPlaylist::getOldName() const
{
    QMutexLocker lock(&m_mutex);
    return m_oldName;
}

// A stored record keeps the path and name of its row as old values until it is written
// again: renaming it twice before the save must still find the row by its first name.
void InternalPlaylist::setPath(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    // For an unsaved record the old value trails one step behind: "/A" then "/B" then "/C" leaves
    // "/B" as old. A first path set on an empty one becomes its own old value.
    if (!m_isInDb)
        m_oldPath = m_path.isEmpty() ? path : m_path;
    m_path = path;
}

void InternalPlaylist::setName(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    if (!m_isInDb)
        m_oldName = m_name.isEmpty() ? name : m_name;
    m_name = name;
}

// Adds a separator only where the path lacks one: "/" and "Set" give "/Set", "/Mix" and "Set" give
// "/Mix/Set". An empty path gives "/Set".
QString InternalPlaylist::joinPath(const QString& path, const QString& name)
{
    return path.endsWith(u'/') ? path + name : path + u'/' + name;
}

QString InternalPlaylist::getFullPath() const
{
    return joinPath(getPath(), getName());
}

QString InternalPlaylist::getOldFullPath() const
{
    return joinPath(getOldPath(), getOldName());
}

// Current path and name become the old ones whichever flag value is passed; the second argument is
// ignored.
void InternalPlaylist::setIsInDb(bool stored, bool)
{
    QMutexLocker lock(&m_mutex);
    m_isInDb = stored;
    m_oldPath = m_path;
    m_oldName = m_name;
}

// Unlike setIsInDb, this takes the row's path and name from the caller and leaves the current ones
// alone, so a record can be marked stored while its current name already differs from the row.
void InternalPlaylist::setStoredAs(const QString& path, const QString& name)
{
    QMutexLocker lock(&m_mutex);
    m_isInDb = true;
    m_oldPath = path;
    m_oldName = name;
}

bool InternalPlaylist::getIsInDb() const
{
    QMutexLocker lock(&m_mutex);
    return m_isInDb;
}

// Only records the request; the track list and the stored flag stay as they are.
void InternalPlaylist::setToBeDeletedFromDb(bool remove)
{
    QMutexLocker lock(&m_mutex);
    m_deleteFromDb = remove;
}

bool InternalPlaylist::getDeleteFromDb() const
{
    QMutexLocker lock(&m_mutex);
    return m_deleteFromDb;
}

void InternalPlaylist::setLiveRefresh(bool live)
{
    QMutexLocker lock(&m_mutex);
    m_liveRefresh = live;
}

bool InternalPlaylist::getLiveRefresh() const
{
    QMutexLocker lock(&m_mutex);
    return m_liveRefresh;
}

void InternalPlaylist::setSmartPlaylistMatch(SmartPlaylistMatchRules_enum match)
{
    QMutexLocker lock(&m_mutex);
    m_match = match;
}

SmartPlaylistMatchRules_enum InternalPlaylist::getSmartPlaylistMatch() const
{
    QMutexLocker lock(&m_mutex);
    return m_match;
}

qint32 InternalPlaylist::getOrder() const
{
    QMutexLocker lock(&m_mutex);
    return m_order;
}

void InternalPlaylist::setOrder(qint32 order)
{
    QMutexLocker lock(&m_mutex);
    m_order = order;
}

QList<SmartPlaylistSetRules> InternalPlaylist::getSmartPlayPlaylistSetRules() const
{
    QMutexLocker lock(&m_mutex);
    return m_rules;
}

void InternalPlaylist::setSmartPlayPlaylistSetRules(const QList<SmartPlaylistSetRules>& rules)
{
    QMutexLocker lock(&m_mutex);
    m_rules = rules;
}

// Does not parse the text. On a smart playlist, getDataOptions builds its answer from the rules
// instead, so new JSON takes effect there only through updateParamsFromJsonString.
void InternalPlaylist::setDataOptions(const QString& data)
{
    QMutexLocker lock(&m_mutex);
    m_dataOptions = data;
}

QString InternalPlaylist::getDataOptions() const
{
    // getType has released the mutex by the time it returns, so the lock below is not nested
    // inside another.
    if (getType() == PLAYLIST_TYPE_SMART)
        return getDataOptionsForSmartPlaylist();
    QMutexLocker lock(&m_mutex);
    return m_dataOptions;
}

QString InternalPlaylist::getDataOptionsForSmartPlaylist() const
{
    QJsonObject document;
    document.insert(QStringLiteral("refresh"), getLiveRefresh());
    document.insert(QStringLiteral("match"), int(getSmartPlaylistMatch()));
    QJsonArray rules;
    for (const SmartPlaylistSetRules& rule : getSmartPlayPlaylistSetRules()) {
        QJsonObject entry;
        entry.insert(QStringLiteral("rule"), rule.rule);
        entry.insert(QStringLiteral("param"), rule.param);
        entry.insert(QStringLiteral("period"), rule.period);
        // The value passes through JSON, so its variant type can change on the way back: a date
        // returns as a string.
        entry.insert(QStringLiteral("value"), QJsonValue::fromVariant(rule.value));
        rules.append(entry);
    }
    document.insert(QStringLiteral("rules"), rules);
    // QJsonObject sorts its keys, so insertion order does not matter; without rules the text looks
    // like {"match":0,"refresh":true,"rules":[]}.
    return QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact));
}

// Unusable text leaves the current settings untouched, but a valid object replaces all three:
// {"match":1} also turns refresh off and empties the rules.
void InternalPlaylist::updateParamsFromJsonString(const QString& text)
{
    if (text.isEmpty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject object = document.object();
    const QJsonValue refresh = object.value(QStringLiteral("refresh"));
    setLiveRefresh(refresh.isBool() && refresh.toBool());
    setSmartPlaylistMatch(SmartPlaylistMatchRules_enum(integralOr(object.value(QStringLiteral("match")), 0)));

    QList<SmartPlaylistSetRules> rules;
    for (const QJsonValue& element : object.value(QStringLiteral("rules")).toArray()) {
        const QJsonObject entry = element.toObject();
        SmartPlaylistSetRules rule;
        rule.rule = integralOr(entry.value(QStringLiteral("rule")), 0);
        rule.param = integralOr(entry.value(QStringLiteral("param")), 0);
        rule.period = integralOr(entry.value(QStringLiteral("period")), 0);
        const QJsonValue value = entry.value(QStringLiteral("value"));
        // A missing or null value leaves the rule's value at its default.
        if (!value.isUndefined() && !value.isNull())
            rule.value = value.toVariant();
        // An element that is not an object reads as an empty one and still adds a rule, with zero
        // in its three numbers.
        rules.append(rule);
    }
    setSmartPlayPlaylistSetRules(rules);
}

QList<QString> InternalPlaylist::getTracks() const
{
    QMutexLocker lock(&m_mutex);
    return m_tracks;
}

QList<TrackPtr> InternalPlaylist::getPtrs() const
{
    QMutexLocker lock(&m_mutex);
    return m_trackPtrs;
}

void InternalPlaylist::AppendTrack(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    // The set is rebuilt from the list on the first append after it was dropped, so a run of
    // appends does not search the whole list each time.
    if (!m_trackSetValid) {
        m_trackSet = QSet<QString>(m_tracks.cbegin(), m_tracks.cend());
        m_trackSetValid = true;
    }
    if (!m_trackSet.contains(path)) {
        m_trackSet.insert(path);
        m_tracks.append(path);
    }
}

// Pointers go into a separate list with no duplicate check; SetTracks and ClearTracks do not touch
// it.
void InternalPlaylist::AppendTrack(const TrackPtr& track)
{
    QMutexLocker lock(&m_mutex);
    m_trackPtrs.append(track);
}

// Takes the list as given, repeats included; only later appends are checked against it.
void InternalPlaylist::SetTracks(const QList<QString>& paths)
{
    QMutexLocker lock(&m_mutex);
    m_tracks = paths;
    dropTrackSet();
}

void InternalPlaylist::ClearTracks()
{
    QMutexLocker lock(&m_mutex);
    m_tracks.clear();
    dropTrackSet();
}

// Takes no lock, so the caller must hold the mutex. Any change to the path list other than a
// checked append has to call this, or AppendTrack would test against outdated paths.
void InternalPlaylist::dropTrackSet()
{
    m_trackSet = QSet<QString>();
    m_trackSetValid = false;
}

// Puts the new path where the old one first stood and avoids adding a repeat. Replacing a with b
// turns [a, x, b, a] into [b, x], and [b, x, a] also into [b, x]. An unknown old path changes
// nothing.
void InternalPlaylist::replaceTrack(const QString& oldPath, const QString& newPath)
{
    QMutexLocker lock(&m_mutex);
    const qsizetype first = m_tracks.indexOf(oldPath);
    if (first < 0)
        return;
    dropTrackSet();
    const qsizetype existing = m_tracks.indexOf(newPath);
    if (existing >= 0 && existing < first) {
        // The new path already stands earlier: it keeps its place.
        m_tracks.removeAll(oldPath);
        return;
    }
    m_tracks[first] = newPath;
    // Walks backwards so that a removal shifts only entries already checked.
    for (qsizetype i = m_tracks.size() - 1; i > first; --i) {
        if (m_tracks[i] == oldPath || m_tracks[i] == newPath)
            m_tracks.removeAt(i);
    }
}

// Makes one entry per track, carrying the playlist's path and name, with the track path as its
// data. Orders start at 1, so two tracks get 1 and 2; an empty playlist gives an empty list.
QList<InternalPlaylistPtr> InternalPlaylist::getTracksFilesForDb() const
{
    const QString path = getPath();
    const QString name = getName();
    const QList<QString> tracks = getTracks();
    QList<InternalPlaylistPtr> entries;
    entries.reserve(tracks.size());
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        auto entry = InternalPlaylistPtr::create(PLAYLIST_TYPE_TRACK_ENTRY, path, name, tracks[i]);
        entry->setOrder(qint32(i + 1));
        entries.append(entry);
    }
    return entries;
}

// Strict less-than, as std::sort requires: equal orders compare false both ways. Both pointers
// must be non-null, and the two records' mutexes are never held together.
bool InternalPlaylist::sortInternalPlaylistByOrder(const InternalPlaylistPtr& a, const InternalPlaylistPtr& b)
{
    const qint32 left = a->getOrder();
    return left < b->getOrder();
}

} // namespace dj::dbase
