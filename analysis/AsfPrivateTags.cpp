/*
 * Turns a track's values into ASF tag attributes and back. For writing, asfPrivateValues builds
 * one table of names, conditions and texts; the change check and the writer both walk it, so they
 * agree on what is stored. The check also covers the WM/ text fields, so setAsfExtra can notice a
 * change there only before setAsf has stored it on the same tag. Reading reverses this and leaves
 * a field as it was when its text attribute is missing.
 */
#include "analysis/CuePointBlob.h"
#include "analysis/TagContainers.h"
#include "analysis/TagPayloadText.h"
#include "dbase/Track.h"

#include <taglib/asfattribute.h>
#include <taglib/asfpicture.h>

namespace dj::audio {

using namespace dj::audio::tagtext;

namespace {

void setAsfText(TagLib::ASF::Tag* tag, const char* name, const QString& value)
{
    tag->setAttribute(TagLib::String(name), TagLib::ASF::Attribute(toTagString(value)));
}

// A missing name and an empty value list both give nullopt, so callers can keep their field; an
// attribute holding empty text gives an empty string, which does overwrite it.
std::optional<QString> asfAttribute(const TagLib::ASF::Tag* tag, const char* name)
{
    const auto& map = tag->attributeListMap();
    const auto it = map.find(TagLib::String(name));
    if (it == map.end() || it->second.isEmpty())
        return std::nullopt;
    return toQString(it->second.front().toString());
}

bool asfAttributeDiffers(const TagLib::ASF::Tag* tag, const char* name, const QString& value)
{
    const auto& map = tag->attributeListMap();
    const auto it = map.find(TagLib::String(name));
    // A second value counts as a difference even when the first matches, since setAsfText leaves
    // exactly one; a missing attribute differs even from an empty text.
    return it == map.end() || it->second.size() != 1 || toQString(it->second.front().toString()) != value;
}

// Our private values and the condition under which the writer stores each.
struct AsfValue
{
    const char* name;
    // When false, the check and the writer both skip the entry, and whatever the tag already holds
    // stays.
    bool written;
    QString text; // the attribute text, already Base64
};

QList<AsfValue> asfPrivateValues(const TagWriteInfo& info)
{
    QByteArray blob;
    const bool hasCues = EncodeCuePoints(info.cues, &blob);
    const QString rating = info.column(dbase::ColRating);
    // Negative numbers mean unset and leave the tag alone, while 0 is a real value: key 0 becomes
    // the text "0" and then "MA==", key -1 is not written. Gain has no unset value, so it is
    // unconditional.
    return {
        {kAsfWaveform, !info.waveform.isEmpty(), base64Text(info.waveform)},
        {kAsfKey, info.key >= 0, base64Text(QByteArray::number(info.key))},
        // An empty cue list removes the attribute: old cues must not read back.
        {kAsfCues, true, hasCues ? base64Text(blob) : QString()},
        {kAsfDanceability, info.danceability >= 0.0f, base64Text(numberText(info.danceability).toUtf8())},
        {kAsfFirstBeat, info.firstBeat >= 0.0, base64Text(numberText(info.firstBeat).toUtf8())},
        {kAsfRating, parseInt(rating) >= 0, base64Text(rating.toUtf8())},
        {kAsfGain, true, base64Text(numberText(info.gain).toUtf8())},
    };
}

} // namespace

bool setAsfExtra(TagLib::ASF::Tag* tag, const TagWriteInfo& info)
{
    if (!AsfPropertiesChanged(tag, info))
        return false;
    for (const AsfValue& value : asfPrivateValues(info)) {
        if (!value.written)
            continue;
        // A written entry with empty text means removal, the counterpart of the contains() test in
        // AsfPropertiesChanged.
        if (value.text.isEmpty())
            tag->removeItem(TagLib::String(value.name));
        else
            setAsfText(tag, value.name, value.text);
    }
    return true;
}

void setAsf(TagLib::ASF::Tag* tag, const QString& bpmText, const QString& albumArtist, const QString& composer)
{
    setAsfText(tag, "WM/BeatsPerMinute", bpmText);
    setAsfText(tag, "WM/AlbumArtist", albumArtist);
    setAsfText(tag, "WM/Composer", composer);
}

bool AsfPropertiesChanged(const TagLib::ASF::Tag* tag, const TagWriteInfo& info)
{
    if (StandardFieldsChanged(tag, info) || asfAttributeDiffers(tag, "WM/BeatsPerMinute", info.column(dbase::ColBpm))
        || asfAttributeDiffers(tag, "WM/AlbumArtist", info.column(dbase::ColAlbumArtist))
        || asfAttributeDiffers(tag, "WM/Composer", info.column(dbase::ColComposer)))
        return true;
    for (const AsfValue& value : asfPrivateValues(info))
        if (value.written
            && (value.text.isEmpty() ? tag->contains(TagLib::String(value.name))
                                     : asfAttributeDiffers(tag, value.name, value.text)))
            return true;
    return false;
}

bool readAsfTag(const TagLib::ASF::Tag* tag, dj::AudioMediaInfo* info, bool coverOnly)
{
    if (!tag || tag->isEmpty())
        return false;
    readStandardFields(tag, info);

    if (const auto composer = asfAttribute(tag, "WM/Composer"))
        info->composer = *composer;
    if (const auto albumArtist = asfAttribute(tag, "WM/AlbumArtist"))
        info->albumArtist = *albumArtist;
    if (const auto bpm = asfAttribute(tag, "WM/BeatsPerMinute"))
        readPrivateNumber(*bpm, &info->bpm);
    // Undoes the writer's Base64 and drops everything from the first NUL on.
    const auto decodedText = [](const QString& text) { return textUpToNul(fromBase64(text)); };
    if (const auto key = asfAttribute(tag, kAsfKey))
        readPrivateKey(*key, info);
    if (const auto value = asfAttribute(tag, kAsfDanceability))
        readPrivateNumber(decodedText(*value), &info->danceability);

    // In this mode the first beat, rating, waveform, cues and gain are not read; a full read skips
    // this picture lookup.
    if (coverOnly) {
        // Cleared first, so that a tag without a picture does not leave an earlier cover in info.
        info->cover = QImage();
        const auto& map = tag->attributeListMap();
        const auto it = map.find(TagLib::String("WM/Picture"));
        if (it != map.end() && !it->second.isEmpty()) {
            // Kept in a named variable because QByteArray copies from its pointer on the next
            // line.
            const TagLib::ByteVector data = it->second.front().toPicture().picture();
            info->cover = decodeCover(QByteArray(data.data(), qsizetype(data.size())));
        }
        return true;
    }
    if (const auto value = asfAttribute(tag, kAsfFirstBeat))
        readPrivateNumber(decodedText(*value), &info->firstBeat);
    if (const auto value = asfAttribute(tag, kAsfRating))
        readPrivateRating(decodedText(*value), info);
    if (const auto value = asfAttribute(tag, kAsfWaveform))
        readPrivateWaveform(fromBase64(*value), info);
    if (const auto value = asfAttribute(tag, kAsfCues))
        DecodeCuePoints(fromBase64(*value), &info->cues);
    if (const auto value = asfAttribute(tag, kAsfGain))
        readPrivateNumber(decodedText(*value), &info->gain);
    return true;
}

} // namespace dj::audio
