/*
 * Logs when tracks are heard on the decks and converts that log to and from an XML side file. Each
 * deck has one slot: starting an event opens it, and updating stamps the end time and appends a
 * copy to the event list. Saving snapshots the open slots, merges the events of each track into
 * intervals, writes them and begins a new log at time zero. Loading appends events behind what was
 * loaded before. The lock is recursive because saving calls the other locking methods.
 */
#include "audio/record/RecordingInfo.h"

#include "core/GetSeconds.h"

#include <QDomDocument>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <cmath>
#include <map>

Q_LOGGING_CATEGORY(lcTrackLog, "quvara.record.tracklog")

namespace dj {

// Events that differ just in album, bpm or tonality share one map entry, and the values of the
// first one inserted are those written to the file.
bool operator<(const SongKey& a, const SongKey& b)
{
    return QString::compare(a.artist + a.song, b.artist + b.song, Qt::CaseSensitive) < 0;
}

RecordingInfo::RecordingInfo()
    : m_clock(&dj::GetSeconds)
{
}

void RecordingInfo::setClock(std::function<double()> clock)
{
    std::lock_guard lock(m_lock);
    // An empty function selects the default clock, since calling an empty std::function throws.
    m_clock = clock ? std::move(clock) : std::function<double()>(&dj::GetSeconds);
}

// Takes no lock itself; callers hold m_lock, which also guards m_clock.
double RecordingInfo::now() const
{
    return m_clock();
}

void RecordingInfo::startRecording()
{
    {
        std::lock_guard lock(m_lock);
        m_events.clear();
        m_slots.fill(RecordingEvent {});
        m_startTime = now();
    }
    m_recording = true;
}

// Events and open slots stay, so the side file can still be saved afterwards. The event methods do
// not look at this flag.
void RecordingInfo::stopRecording()
{
    m_recording = false;
}

void RecordingInfo::restartTimeBase()
{
    std::lock_guard lock(m_lock);
    m_startTime = now();
}

void RecordingInfo::startRecordingEvent(int deckIndex, const QString& song, const QString& artist,
    const QString& album, const QString& bpm, const QString& tonality)
{
    if (deckIndex < 0 || deckIndex >= kDecks)
        return;
    std::lock_guard lock(m_lock);
    RecordingEvent& slot = m_slots[size_t(deckIndex)];
    // A second start on an open deck is ignored, keeping the first start time and track. A track
    // change must close the slot first, through updateRecordingEvent with keepOpen false.
    if (slot.open)
        return;
    slot = RecordingEvent {true, now() - m_startTime, 0.0, song, artist, album, bpm, tonality};
}

// With keepOpen the slot runs on with its old start, so repeated updates append overlapping
// events: a start at 10 s with updates at 20 and 35 gives 10-20 and 10-35, which saving merges
// into 10-35. The two strings are ignored; the slot's own texts are logged.
void RecordingInfo::updateRecordingEvent(int deckIndex, const QString&, const QString&, bool keepOpen)
{
    if (deckIndex < 0 || deckIndex >= kDecks)
        return;
    std::lock_guard lock(m_lock);
    RecordingEvent& slot = m_slots[size_t(deckIndex)];
    if (!slot.open)
        return;
    slot.open = keepOpen;
    slot.end = now() - m_startTime;
    m_events.append(slot);
}

void RecordingInfo::saveAllRecordingEvents()
{
    std::lock_guard lock(m_lock);
    for (int d = 0; d < kDecks; ++d)
        if (m_slots[size_t(d)].open)
            updateRecordingEvent(d, {}, {}, true);
}

QList<RecordingEvent> RecordingInfo::getRecordingEvents() const
{
    std::lock_guard lock(m_lock);
    return m_events;
}

// The media extension stays in the name: mix.wav gives mix.wav.xml.
QString RecordingInfo::getRecordingInfoFilenameFromMediaFilename(const QString& mediaPath)
{
    return mediaPath + QStringLiteral(".xml");
}

// False means either that there was nothing to write or that writing failed. In both cases the
// events and the time base stay as they are, so a later save still covers them. The lock is held
// during the file access, so event calls from other threads wait.
bool RecordingInfo::saveRecordingInfoFile(const QString& mediaPath)
{
    std::lock_guard lock(m_lock);
    saveAllRecordingEvents();
    const QList<RecordingEvent> events = m_events;
    if (mediaPath.isEmpty() || events.isEmpty())
        return false;

    struct Interval
    {
        double start;
        double end;
    };
    std::map<SongKey, QList<Interval>> tracks;
    for (const RecordingEvent& e : events) {
        const SongKey key {e.artist, e.song, e.album, e.bpm, e.tonality};
        auto found = tracks.find(key);
        if (found == tracks.end()) {
            tracks.emplace(key, QList<Interval> {{e.start, e.end}});
            continue;
        }
        bool joined = false;
        for (Interval& iv : found->second) {
            double gap = 0.0;
            if (e.start > iv.end)
                gap = e.start - iv.end;
            else if (e.end < iv.start)
                gap = iv.start - e.end;
            // Overlapping events have a gap of 0. After 10-20, an event at 20.6-30 leaves a gap of
            // 0.6 and extends the interval to 10-30; one starting at 21 stays separate.
            if (gap < 1.0) {
                iv.start = std::min(iv.start, e.start);
                iv.end = std::max(iv.end, e.end);
                joined = true;
                break;
            }
        }
        if (!joined)
            found->second.append({e.start, e.end});
    }

    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("recordEvents"));
    // After loading, the length is the sum of the loaded files rather than the time elapsed on the
    // clock.
    root.setAttribute(QStringLiteral("length"), m_loadedLength > 0.0 ? m_loadedLength : now() - m_startTime);
    doc.appendChild(root);
    for (const auto& [key, intervals] : tracks) {
        QDomElement track = doc.createElement(QStringLiteral("track"));
        track.setAttribute(QStringLiteral("artist"), key.artist);
        track.setAttribute(QStringLiteral("song"), key.song);
        if (!key.album.isEmpty())
            track.setAttribute(QStringLiteral("album"), key.album);
        if (!key.bpm.isEmpty())
            track.setAttribute(QStringLiteral("bpm"), key.bpm);
        if (!key.tonality.isEmpty())
            track.setAttribute(QStringLiteral("tonality"), key.tonality);
        for (const Interval& iv : intervals) {
            QDomElement interval = doc.createElement(QStringLiteral("interval"));
            interval.setAttribute(QStringLiteral("start"), iv.start);
            interval.setAttribute(QStringLiteral("end"), iv.end);
            track.appendChild(interval);
        }
        root.appendChild(track);
    }

    QSaveFile file(getRecordingInfoFilenameFromMediaFilename(mediaPath));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(doc.toByteArray(2));
    // QSaveFile replaces the target only here, and a failed write also makes the commit fail, so
    // an existing side file survives any error.
    if (!file.commit())
        return false;

    // A deck still heard goes on in the next file from its first second: the engine opens
    // events only when a deck's audibility changes, so a track that plays on across the split
    // would be missing from the next side file until a fader moved.
    m_events.clear();
    for (RecordingEvent& slot : m_slots) {
        if (slot.open)
            slot.start = slot.end = 0.0;
        else
            slot = RecordingEvent {};
    }
    // Must change together with the slots, under the same lock: their start of 0 refers to this
    // moment. A track still playing 40 s later is then logged as 0-40.
    m_startTime = now();
    return true;
}

// Adds to the log without clearing it, so files loaded in turn form one timeline. If the first has
// length 300, an interval 5-60 of the second becomes 305-360.
bool RecordingInfo::loadRecordingInfoFile(const QString& mediaPath)
{
    if (mediaPath.isEmpty())
        return false;
    QFile file(getRecordingInfoFilenameFromMediaFilename(mediaPath));
    if (!file.exists())
        return false; // a recording without tracks has no side file
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSideFileBytes) {
        qCWarning(lcTrackLog) << "track log refused (unreadable or over" << kMaxSideFileBytes << "bytes):"
                              << file.fileName();
        return false;
    }
    QDomDocument doc;
    QString message;
    int line = 0;
    int column = 0;
    if (!doc.setContent(file.readAll(), &message, &line, &column)) {
        qCWarning(lcTrackLog).nospace() << "track log refused: " << file.fileName() << ": line " << line << ", column "
                                        << column << ": " << message;
        return false;
    }
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("recordEvents"))
        return true;
    // A missing, non-numeric, infinite or negative attribute gives false and leaves *out
    // untouched.
    const auto number = [](const QDomElement& e, const char* name, double* out) {
        bool ok = false;
        const double v = e.attribute(QLatin1String(name)).toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < 0.0)
            return false;
        *out = v;
        return true;
    };
    std::lock_guard lock(m_lock);
    for (QDomElement track = root.firstChildElement(QStringLiteral("track")); !track.isNull();
         track = track.nextSiblingElement(QStringLiteral("track"))) {
        RecordingEvent e;
        e.artist = track.attribute(QStringLiteral("artist"));
        e.song = track.attribute(QStringLiteral("song"));
        e.album = track.attribute(QStringLiteral("album"));
        e.bpm = track.attribute(QStringLiteral("bpm"));
        e.tonality = track.attribute(QStringLiteral("tonality"));
        for (QDomElement iv = track.firstChildElement(QStringLiteral("interval")); !iv.isNull();
             iv = iv.nextSiblingElement(QStringLiteral("interval"))) {
            double start = 0.0;
            double end = 0.0;
            // Drops just this interval; the others of the track still load.
            if (!number(iv, "start", &start) || !number(iv, "end", &end) || end < start)
                continue;
            e.start = start + m_loadedLength;
            e.end = end + m_loadedLength;
            m_events.append(e);
        }
    }
    // Added after the loop, because this file's own intervals are shifted by the lengths of the
    // earlier files alone.
    double length = 0.0;
    if (number(root, "length", &length))
        m_loadedLength += length;
    return true;
}

} // namespace dj
