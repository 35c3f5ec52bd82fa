#include "dbase/SearchIndex.h"

#include <utility>

#include "core/ConstantsTables.h"
#include "core/TextHelpers.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/ParallelParts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dj::dbase {

namespace {

QByteArray foldText(const QString& text)
{
    return dj::removeAccents(text).toCaseFolded().toUtf8();
}

// Appends the folded text; plain ASCII, the common case, without any temporary.
void appendFolded(QByteArray& out, const QString& text, quint16& length)
{
    const qsizetype start = out.size();
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        const qsizetype n = std::min<qsizetype>(text.size(), 0xFFFF);
        out.resize(start + n);
        char* to = out.data() + start;
        const QChar* from = text.constData();
        for (qsizetype i = 0; i < n; ++i) {
            const char c = char(from[i].unicode());
            to[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        }
        length = quint16(n);
        return;
    }
    const QByteArray folded = foldText(text);
    length = quint16(std::min<qsizetype>(folded.size(), 0xFFFF));
    out.append(folded.constData(), length);
}

} // namespace

SearchQuery::SearchQuery(const QString& text)
    : folded(foldText(text))
    , raw(text.toCaseFolded().toUtf8())
{
    const double value = text.toDouble(&isNumber);
    isNumber = isNumber && std::isfinite(value);
    bpmPart = std::trunc(value);
    trackNumber = text.toInt(&isInt, 10);
    for (int key = 0; key < dj::KEY_COUNT; ++key)
        keys[size_t(key)] = QLatin1String(dj::key_name[size_t(key)]).contains(text, Qt::CaseInsensitive);
}

void SearchIndex::append(QByteArray& text, Entry& entry, const TrackPtr& track)
{
    entry.track = track;
    entry.offset = quint32(text.size());
    static constexpr Column kColumns[FieldCount]
        = {ColTitle, ColArtist, ColFileName, ColAlbum, ColGenre, ColComment, ColAlbumArtist, ColYear};
    // One lock for all the columns: the texts are folded straight from the record.
    QMutexLocker lock(&track->m_mutex);
    entry.version = track->m_tagsVersion.load(std::memory_order_relaxed);
    // Fields are kept apart by a NUL, so one search can cover all the text fields at once.
    for (int field = 0; field < FieldCount; ++field) {
        appendFolded(text, track->tagLocked(kColumns[field]), entry.length[size_t(field)]);
        text.append('\0');
    }
    entry.bpm = track->getFloatBpm();
    const float length = track->numbersLocked().length;
    entry.seconds = std::isfinite(length) ? length : 0.0f;
    entry.trackNumber = track->getTrackNumber();
    entry.key = track->getKey();
}

void SearchIndex::build(const QList<TrackPtr>& tracks, quint64 mapGeneration, const std::function<bool()>& stillCurrent)
{
    auto data = std::make_shared<Data>();
    data->mapGeneration = mapGeneration;
    data->tagsGeneration = Track::s_tagsGeneration.load(std::memory_order_relaxed);
    // Each record once, in the order given.
    std::vector<const TrackPtr*> unique;
    unique.reserve(size_t(tracks.size()));
    data->byTrack.reserve(tracks.size());
    for (const TrackPtr& track : tracks) {
        if (!track || data->byTrack.contains(track.get()))
            continue;
        data->byTrack.insert(track.get(), quint32(unique.size()));
        unique.push_back(&track);
    }
    // Reading the records waits on memory far more than it computes, so a long library is
    // read in parts side by side; the parts are joined in order.
    struct Part
    {
        size_t begin = 0;
        size_t end = 0;
        QByteArray text;
        std::vector<Entry> entries;
    };
    // Parts are cut from the records' part list first, so each part fills its own.
    constexpr size_t kMinPart = 8192;
    std::vector<Part> parts(std::clamp<size_t>(unique.size() / kMinPart, 1, 8));
    for (size_t p = 0; p < parts.size(); ++p) {
        parts[p].begin = unique.size() * p / parts.size();
        parts[p].end = unique.size() * (p + 1) / parts.size();
    }
    runInParts(parts.size(), 1, [&parts, &unique](size_t first, size_t last) {
        for (size_t p = first; p < last; ++p) {
            Part& part = parts[p];
            part.entries.resize(part.end - part.begin);
            part.text.reserve(qsizetype(part.end - part.begin) * 64);
            for (size_t i = part.begin; i < part.end; ++i)
                append(part.text, part.entries[i - part.begin], *unique[i]);
        }
    });

    qsizetype textSize = 0;
    for (const Part& part : parts)
        textSize += part.text.size();
    data->text.reserve(textSize);
    data->entries.reserve(unique.size());
    // Each part goes as soon as it is joined: the joined block is only resident where written,
    // so the build never holds the index twice.
    for (Part& part : parts) {
        const quint32 base = quint32(data->text.size());
        data->text.append(part.text);
        part.text = QByteArray();
        for (Entry& entry : part.entries) {
            entry.offset += base;
            data->entries.push_back(std::move(entry));
        }
        std::vector<Entry>().swap(part.entries);
    }
    QMutexLocker lock(&m_mutex);
    if (stillCurrent && !stillCurrent()) {
        lock.unlock(); // the records are let go outside the lock
        return;
    }
    m_data = std::move(data);
}

void SearchIndex::clear()
{
    // The entries' records are let go outside the lock: a search meanwhile need not wait.
    take();
}

std::shared_ptr<const void> SearchIndex::take()
{
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_data, nullptr);
}

bool SearchIndex::ready() const
{
    QMutexLocker lock(&m_mutex);
    return m_data != nullptr;
}

size_t SearchIndex::memoryBytes() const
{
    std::shared_ptr<const Data> data;
    {
        QMutexLocker lock(&m_mutex);
        data = m_data;
    }
    if (!data)
        return 0;
    return size_t(data->text.capacity()) + data->entries.capacity() * sizeof(Entry)
        + size_t(data->byTrack.capacity()) * (sizeof(const Track*) + sizeof(quint32) + sizeof(void*));
}

namespace {

constexpr int kTextBits = SEARCHBY_TITLE | SEARCHBY_ARTIST | SEARCHBY_FILE_NAME | SEARCHBY_ALBUM | SEARCHBY_GENRE
    | SEARCHBY_COMMENT | SEARCHBY_ALBUM_ARTIST;

} // namespace

std::vector<bool> SearchIndex::View::wholeTextHits(const SearchQuery& query, int mask) const
{
    const QByteArray& needle = query.folded;
    if (!m_data || (mask & kTextBits) != kTextBits || needle.isEmpty() || needle.contains('\0'))
        return {};
    const std::vector<Entry>& entries = m_data->entries;
    std::vector<bool> hits(entries.size(), false);
    const char* base = m_data->text.constData();
    const size_t size = size_t(m_data->text.size());
    const size_t length = size_t(needle.size());
    size_t from = 0;
    size_t e = 0;
    while (from < size && !entries.empty()) {
        const void* at = memmem(base + from, size - from, needle.constData(), length);
        if (!at)
            break;
        const size_t found = size_t(static_cast<const char*>(at) - base);
        // Entries lie in the block in their order, one after the other.
        while (e + 1 < entries.size() && entries[e + 1].offset <= found)
            ++e;
        const Entry& entry = entries[e];
        // The text fields end before the Year; a query holds no NUL, so it never spans two fields.
        size_t textEnd = entry.offset;
        for (int field = 0; field <= AlbumArtist; ++field)
            textEnd += entry.length[size_t(field)] + 1u;
        if (found + length < textEnd) {
            hits[e] = true;
            from = e + 1 < entries.size() ? entries[e + 1].offset : size;
        } else {
            from = found + 1;
        }
    }
    return hits;
}

std::vector<quint32> SearchIndex::View::matches(const SearchQuery& query, int mask) const
{
    const Data& data = *m_data;
    const bool current = data.tagsGeneration == Track::s_tagsGeneration.load(std::memory_order_relaxed);
    const char* text = data.text.constData();
    const std::vector<bool> textHits = wholeTextHits(query, mask);
    const size_t count = data.entries.size();
    // Entries are matched on their own, so the walk runs in parts side by side, each part
    // marking only its own entries; a stale entry is folded afresh under its record's lock.
    std::vector<char> hit(count, 0);
    runInParts(count, 16384, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const Entry& entry = data.entries[i];
            const int known = textHits.empty() ? -1 : int(textHits[i]);
            const bool fresh = current || entry.version == entry.track->m_tagsVersion.load(std::memory_order_relaxed);
            hit[i] = (fresh ? matchEntry(text + entry.offset, entry, query, mask, known)
                            : refoldedMatch(entry.track, query, mask))
                != 0;
        }
    });
    std::vector<quint32> found;
    for (size_t i = 0; i < count; ++i) {
        if (hit[i])
            found.push_back(quint32(i));
    }
    return found;
}

int SearchIndex::matchEntry(const char* text, const Entry& entry, const SearchQuery& query, int mask, int textHit)
{
    size_t offset = 0;
    std::array<QByteArrayView, FieldCount> fields;
    for (int field = 0; field < FieldCount; ++field) {
        fields[size_t(field)] = QByteArrayView(text + offset, entry.length[size_t(field)]);
        offset += entry.length[size_t(field)] + 1;
    }
    // With every text bit asked, a miss over all the text fields at once settles them all.
    if ((mask & kTextBits) == kTextBits && !query.folded.contains('\0')) {
        const char* end = fields[AlbumArtist].data() + fields[AlbumArtist].size();
        const bool any = textHit >= 0 ? textHit != 0 : QByteArrayView(text, end - text).indexOf(query.folded) >= 0;
        if (!any)
            mask &= ~kTextBits;
    }
    const auto contains = [&](Field field) { return fields[size_t(field)].indexOf(query.folded) >= 0; };
    for (int bit = SEARCHBY_TITLE; bit <= SEARCHBY_KEY; bit <<= 1) {
        if (!(mask & bit))
            continue;
        bool hit = false;
        switch (bit) {
        case SEARCHBY_TITLE:
            hit = contains(Title);
            break;
        case SEARCHBY_ARTIST:
            hit = contains(Artist);
            break;
        case SEARCHBY_FILE_NAME:
            hit = contains(FileName);
            break;
        case SEARCHBY_ALBUM:
            hit = contains(Album);
            break;
        case SEARCHBY_GENRE:
            hit = contains(Genre);
            break;
        case SEARCHBY_YEAR:
            hit = fields[Year].startsWith(query.raw);
            break;
        case SEARCHBY_BPM:
            hit = query.isNumber && std::trunc(double(entry.bpm)) == query.bpmPart;
            break;
        case SEARCHBY_COMMENT:
            hit = contains(Comment);
            break;
        case SEARCHBY_ALBUM_ARTIST:
            hit = contains(AlbumArtist);
            break;
        case SEARCHBY_TRACK_NUMBER:
            hit = query.isInt && entry.trackNumber == query.trackNumber;
            break;
        case SEARCHBY_KEY:
            hit = entry.key >= 0 && entry.key < dj::KEY_COUNT && query.keys[size_t(entry.key)];
            break;
        }
        if (hit)
            return bit;
    }
    return 0;
}

SearchIndex::View SearchIndex::view() const
{
    View view;
    QMutexLocker lock(&m_mutex);
    view.m_data = m_data;
    return view;
}

int SearchIndex::View::match(const TrackPtr& track, const SearchQuery& query, int mask) const
{
    if (const Data* data = m_data.get()) {
        const auto it = data->byTrack.constFind(track.get());
        if (it != data->byTrack.cend()) {
            const Entry& entry = data->entries[it.value()];
            if (entry.version == track->m_tagsVersion.load(std::memory_order_relaxed))
                return matchEntry(data->text.constData() + entry.offset, entry, query, mask);
        }
    }
    return refoldedMatch(track, query, mask);
}

int SearchIndex::refoldedMatch(const TrackPtr& track, const SearchQuery& query, int mask)
{
    // Not indexed, or changed since: fold it for this search.
    QByteArray text;
    Entry entry;
    append(text, entry, track);
    return matchEntry(text.constData(), entry, query, mask);
}

} // namespace dj::dbase
