#include "dbase/SearchIndex.h"

#include "core/ConstantsTables.h"
#include "core/TextHelpers.h"
#include "dbase/FPlaylistDatabase.h"

#include <cmath>

namespace dj::dbase {

namespace {

QByteArray foldText(const QString& text)
{
    return dj::removeAccents(text).toCaseFolded().toUtf8();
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
    entry.version = track->m_tagsVersion.load(std::memory_order_relaxed);
    entry.offset = quint32(text.size());
    static constexpr Column kColumns[FieldCount]
        = {ColTitle, ColArtist, ColFileName, ColAlbum, ColGenre, ColComment, ColAlbumArtist, ColYear};
    for (int field = 0; field < FieldCount; ++field) {
        const QByteArray folded = foldText(track->getTag(kColumns[field]));
        entry.length[size_t(field)] = quint16(std::min<qsizetype>(folded.size(), 0xFFFF));
        text.append(folded.constData(), entry.length[size_t(field)]);
    }
    entry.bpm = track->getFloatBpm();
    entry.trackNumber = track->getTrackNumber();
    entry.key = track->getKey();
}

void SearchIndex::build(const QList<TrackPtr>& tracks)
{
    auto data = std::make_shared<Data>();
    data->entries.reserve(size_t(tracks.size()));
    data->byTrack.reserve(tracks.size());
    data->text.reserve(tracks.size() * 64);
    for (const TrackPtr& track : tracks) {
        if (!track || data->byTrack.contains(track.get()))
            continue;
        Entry entry;
        append(data->text, entry, track);
        data->byTrack.insert(track.get(), quint32(data->entries.size()));
        data->entries.push_back(std::move(entry));
    }
    data->text.squeeze();
    QMutexLocker lock(&m_mutex);
    m_data = std::move(data);
}

void SearchIndex::clear()
{
    QMutexLocker lock(&m_mutex);
    m_data.reset();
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

int SearchIndex::matchEntry(const char* text, const Entry& entry, const SearchQuery& query, int mask)
{
    size_t offset = 0;
    std::array<QByteArrayView, FieldCount> fields;
    for (int field = 0; field < FieldCount; ++field) {
        fields[size_t(field)] = QByteArrayView(text + offset, entry.length[size_t(field)]);
        offset += entry.length[size_t(field)];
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
    // Not indexed, or changed since: fold it for this search.
    QByteArray text;
    Entry entry;
    append(text, entry, track);
    return matchEntry(text.constData(), entry, query, mask);
}

} // namespace dj::dbase
