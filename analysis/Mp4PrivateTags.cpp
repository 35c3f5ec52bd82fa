/*
 * Reads, compares and writes the track data kept in an MP4 tag, with private values stored as
 * Base64 text items. mp4PrivateValues is the one list of what would be written, and both
 * MP4PropertiesChanged and setMp4Extra walk it, so the comparison and the write cannot drift
 * apart. readMp4Tag reverses those encodings, so a changed format has to change on both sides. The
 * setters alter the tag in memory and do not save it.
 */
#include "analysis/CuePointBlob.h"
#include "analysis/TagContainers.h"
#include "analysis/TagPayloadText.h"
#include "dbase/Track.h"

#include <taglib/mp4coverart.h>
#include <taglib/mp4item.h>

#include <cmath>
#include <cstring>

namespace dj::audio {

using namespace dj::audio::tagtext;

namespace {

const TagLib::String kComposerItem("\251wrt");
const TagLib::String kAlbumArtistItem("aART");
const TagLib::String kTempoItem("tmpo");

std::optional<QString> mp4FirstString(const TagLib::MP4::Tag* tag, const char* key)
{
    if (!tag->contains(key))
        return std::nullopt;
    const TagLib::StringList strings = tag->item(key).toStringList();
    if (strings.isEmpty())
        return std::nullopt;
    return toQString(strings.front());
}

// Mirrors setMp4Text, where an empty value means removal: an empty value differs if the item
// exists at all. An item with several strings counts as different even when its first one matches,
// since a write would leave just one.
bool mp4ItemDiffers(const TagLib::MP4::Tag* tag, const TagLib::String& key, const QString& value)
{
    if (value.isEmpty())
        return tag->contains(key);
    if (!tag->contains(key))
        return true;
    const TagLib::StringList strings = tag->item(key).toStringList();
    return strings.size() != 1 || toQString(strings.front()) != value;
}

void setMp4Text(TagLib::MP4::Tag* tag, const TagLib::String& key, const QString& value)
{
    if (value.isEmpty())
        tag->removeItem(key);
    else
        tag->setItem(key, TagLib::MP4::Item(TagLib::StringList(toTagString(value))));
}

int tempoOf(float bpm)
{
    return int(std::trunc(bpm + 0.5f));
}

// With written false the item in the tag is left alone; with written true and an empty text it is
// removed.
struct Mp4Value
{
    const char* key;
    bool written;
    QString text; // already Base64
};

// Negative tempo, key, danceability, first beat or rating, and an empty waveform, count as unknown
// and keep what the tag holds. Gain has no such mark and is written whatever its value. The tempo
// is stored as the bytes of the float, the other numbers as decimal text.
QList<Mp4Value> mp4PrivateValues(const TagWriteInfo& info)
{
    QByteArray blob;
    const bool hasCues = EncodeCuePoints(info.cues, &blob);
    const QString rating = info.column(dbase::ColRating);
    return {
        {kMp4Waveform, !info.waveform.isEmpty(), base64Text(info.waveform)},
        {kMp4Bpm, info.bpm >= 0.0f, base64Text(floatBytes(info.bpm))},
        {kMp4Key, info.key >= 0, base64Text(QByteArray::number(info.key))},
        {kMp4Danceability, info.danceability >= 0.0f, base64Text(numberText(info.danceability).toUtf8())},
        // An empty cue list removes the item: old cues must not read back.
        {kMp4Cues, true, hasCues ? base64Text(blob) : QString()},
        {kMp4FirstBeat, info.firstBeat >= 0.0, base64Text(numberText(info.firstBeat).toUtf8())},
        {kMp4Rating, parseInt(rating) >= 0, base64Text(rating.toUtf8())},
        {kMp4Gain, true, base64Text(numberText(info.gain).toUtf8())},
    };
}

} // namespace

// True means that something differed, which may be a standard field, composer or album artist that
// is not written here. Run after setMp4, it no longer sees a change confined to the two fields
// written there.
bool setMp4Extra(TagLib::MP4::Tag* tag, const TagWriteInfo& info)
{
    if (!MP4PropertiesChanged(tag, info))
        return false;
    for (const Mp4Value& value : mp4PrivateValues(info)) {
        if (!value.written)
            continue;
        setMp4Text(tag, TagLib::String(value.key), value.text);
        if (std::strcmp(value.key, kMp4Bpm) == 0)
            tag->setItem(kTempoItem, TagLib::MP4::Item(tempoOf(info.bpm)));
    }
    return true;
}

void setMp4(TagLib::MP4::Tag* tag, const QString& albumArtist, const QString& composer)
{
    setMp4Text(tag, kAlbumArtistItem, albumArtist);
    setMp4Text(tag, kComposerItem, composer);
}

bool MP4PropertiesChanged(const TagLib::MP4::Tag* tag, const TagWriteInfo& info)
{
    if (StandardFieldsChanged(tag, info) || mp4ItemDiffers(tag, kAlbumArtistItem, info.column(dbase::ColAlbumArtist))
        || mp4ItemDiffers(tag, kComposerItem, info.column(dbase::ColComposer)))
        return true;
    // The whole-number tempo item is checked apart from the list because setMp4Extra writes it
    // beside the private one.
    if (info.bpm >= 0.0f && (!tag->contains(kTempoItem) || tag->item(kTempoItem).toInt() != tempoOf(info.bpm)))
        return true;
    for (const Mp4Value& value : mp4PrivateValues(info))
        if (value.written && mp4ItemDiffers(tag, TagLib::String(value.key), value.text))
            return true;
    return false;
}

bool readMp4Tag(const TagLib::MP4::Tag* tag, dj::AudioMediaInfo* info, bool coverOnly)
{
    if (!tag || tag->isEmpty())
        return false;
    readStandardFields(tag, info);
    if (tag->contains(kComposerItem) && tag->item(kComposerItem).isValid())
        info->composer = toQString(tag->item(kComposerItem).toStringList().toString(", "));
    if (tag->contains(kAlbumArtistItem) && tag->item(kAlbumArtistItem).isValid())
        info->albumArtist = toQString(tag->item(kAlbumArtistItem).toStringList().toString(", "));

    // The private item keeps the fraction that the whole-number item loses: 127.96 would come back
    // as 128. The latter is used just when the private item has no string, and 0 there counts as
    // no tempo.
    if (const auto bpm = mp4FirstString(tag, kMp4Bpm)) {
        if (const auto value = floatFrom(fromBase64(*bpm)); value && std::isfinite(*value))
            info->bpm = *value;
    } else if (tag->contains(kTempoItem) && tag->item(kTempoItem).toInt() > 0)
        info->bpm = float(tag->item(kTempoItem).toInt());

    const auto decodedText = [](const QString& text) { return textUpToNul(fromBase64(text)); };
    if (const auto key = mp4FirstString(tag, kMp4Key))
        readPrivateKey(*key, info);

    // Tempo and key are already read at this point, so a cover-only call delivers them too; the
    // remaining private items are skipped.
    if (coverOnly) {
        info->cover = QImage();
        if (tag->contains("covr")) {
            const TagLib::MP4::CoverArtList art = tag->item("covr").toCoverArtList();
            if (!art.isEmpty()) {
                const TagLib::ByteVector data = art.front().data();
                info->cover = decodeCover(QByteArray(data.data(), qsizetype(data.size())));
            }
        }
        return true;
    }
    if (const auto value = mp4FirstString(tag, kMp4FirstBeat))
        readPrivateNumber(decodedText(*value), &info->firstBeat);
    if (const auto value = mp4FirstString(tag, kMp4Rating))
        readPrivateRating(decodedText(*value), info);
    if (const auto value = mp4FirstString(tag, kMp4Danceability))
        readPrivateNumber(decodedText(*value), &info->danceability);
    if (const auto value = mp4FirstString(tag, kMp4Waveform))
        readPrivateWaveform(fromBase64(*value), info);
    if (const auto value = mp4FirstString(tag, kMp4Cues))
        DecodeCuePoints(fromBase64(*value), &info->cues);
    if (const auto value = mp4FirstString(tag, kMp4Gain))
        readPrivateNumber(decodedText(*value), &info->gain);
    return true;
}

} // namespace dj::audio
