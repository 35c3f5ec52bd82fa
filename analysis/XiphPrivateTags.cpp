/*
 * Stores a track's analysis and library values in Xiph comment fields and reads them back. The
 * format-specific setters first compare the stored fields with the wanted values and write only
 * when something differs, while the reader fills an info structure from the same fields. Writer,
 * comparison and reader must agree on each field's name and encoding: some values are plain text,
 * others base64. Changing one of the three alone causes needless rewrites or unreadable values.
 */
#include "analysis/CuePointBlob.h"
#include "analysis/TagContainers.h"
#include "analysis/TagPayloadText.h"
#include "dbase/Track.h"

namespace dj::audio {

using namespace dj::audio::tagtext;

namespace {

void setXiphField(TagLib::Ogg::XiphComment* comment, const char* name, const QString& value)
{
    // The last argument makes TagLib drop all earlier values of this name first; an empty value is
    // then not added, so passing one removes the field.
    comment->addField(TagLib::String(name), toTagString(value), true);
}

// The field as the writers leave it: exactly the one value, or no field for an empty one.
bool xiphFieldDiffers(const TagLib::PropertyMap& fields, const char* name, const QString& value)
{
    const auto it = fields.find(TagLib::String(name));
    const bool present = it != fields.end() && !it->second.isEmpty();
    if (value.isEmpty())
        return present;
    // Duplicates count as a difference even when equal: a BPM stored twice as 120 has size 2, so
    // the next write reduces it to one. The presence test must come first, as it guards the
    // iterator.
    return !present || it->second.size() != 1 || toQString(it->second.front()) != value;
}

QString xiphFirstValue(const TagLib::PropertyMap& fields, const char* name)
{
    const auto it = fields.find(TagLib::String(name));
    if (it == fields.end() || it->second.isEmpty())
        return QString();
    return toQString(it->second.front());
}

// True as soon as the field holds a value, even an empty string, which xiphFirstValue alone cannot
// tell from a missing field.
bool xiphHasValue(const TagLib::PropertyMap& fields, const char* name)
{
    const auto it = fields.find(TagLib::String(name));
    return it != fields.end() && !it->second.isEmpty();
}

} // namespace

bool setOggOrFlacExtra(TagLib::Ogg::XiphComment* comment, const TagWriteInfo& info)
{
    // An empty waveform, negative key or negative danceability leaves the stored field as it is
    // instead of clearing it.
    if (!info.waveform.isEmpty())
        setXiphField(comment, kId3Waveform, base64Text(info.waveform));
    setXiphField(comment, "BPM", numberText(info.bpm));
    if (info.key >= 0)
        setXiphField(comment, kId3Key, base64Text(QByteArray::number(info.key)));
    if (info.danceability >= 0.0f)
        setXiphField(comment, kId3Danceability, base64Text(numberText(info.danceability).toLatin1()));
    // Cues differ from the other optional values: when encoding yields nothing, the old field is
    // removed so that deleted cues do not come back on the next read.
    if (QByteArray blob; EncodeCuePoints(info.cues, &blob))
        setXiphField(comment, kId3Cues, base64Text(blob));
    else
        comment->removeFields(TagLib::String(kId3Cues));
    setXiphField(comment, kId3FirstBeat, numberText(info.firstBeat));
    setXiphField(comment, kId3Rating, info.column(dbase::ColRating));
    setXiphField(comment, kId3Gain, numberText(info.gain));
    return true;
}

bool setFlacExtra(TagLib::Ogg::XiphComment* comment, const TagWriteInfo& info)
{
    // Returns false without touching the comment when nothing differs, so false here means no
    // change was needed.
    return FLACPropertiesChanged(comment, info) && setOggOrFlacExtra(comment, info);
}

bool setOggExtra(TagLib::Ogg::XiphComment* comment, const TagWriteInfo& info)
{
    return OggPropertiesChanged(comment, info) && setOggOrFlacExtra(comment, info);
}

void setXiphAlbumArtist(TagLib::Ogg::XiphComment* comment, const QString& albumArtist)
{
    setXiphField(comment, "ALBUMARTIST", albumArtist);
}

// Run after setOggOrFlacExtra, this replaces the BPM stored there.
void setOggOrFlac(TagLib::Ogg::XiphComment* comment, const QString& bpmText, const QString& composer)
{
    setXiphField(comment, "BPM", bpmText);
    setXiphField(comment, "COMPOSER", composer);
}

bool FLACPropertiesChanged(const TagLib::Ogg::XiphComment* comment, const TagWriteInfo& info)
{
    if (!comment)
        return true;
    return StandardFieldsChanged(comment, info) || FlacOggCommonPropertiesChanged(comment->properties(), info);
}

bool OggPropertiesChanged(const TagLib::Ogg::XiphComment* comment, const TagWriteInfo& info)
{
    return FLACPropertiesChanged(comment, info);
}

// Each condition mirrors one in setOggOrFlacExtra. A value the writer skips must be skipped here
// too: with a danceability of -1, comparing it anyway would report a change that no write could
// settle.
bool FlacOggCommonPropertiesChanged(const TagLib::PropertyMap& fields, const TagWriteInfo& info)
{
    // The standard pass writes BPM, ALBUMARTIST and COMPOSER after the private one.
    if (xiphFieldDiffers(fields, "BPM", info.column(dbase::ColBpm))
        || xiphFieldDiffers(fields, "ALBUMARTIST", info.column(dbase::ColAlbumArtist))
        || xiphFieldDiffers(fields, "COMPOSER", info.column(dbase::ColComposer)))
        return true;
    if (info.key >= 0 && xiphFieldDiffers(fields, kId3Key, base64Text(QByteArray::number(info.key))))
        return true;
    if (!info.waveform.isEmpty() && xiphFieldDiffers(fields, kId3Waveform, base64Text(info.waveform)))
        return true;
    QByteArray blob;
    // Without encodable cues, any stored cue value is a difference, because the writer would
    // remove it.
    if (EncodeCuePoints(info.cues, &blob) ? xiphFieldDiffers(fields, kId3Cues, base64Text(blob))
                                          : xiphHasValue(fields, kId3Cues))
        return true;
    if (xiphFieldDiffers(fields, kId3FirstBeat, numberText(info.firstBeat))
        || xiphFieldDiffers(fields, kId3Rating, info.column(dbase::ColRating)))
        return true;
    if (info.danceability >= 0.0f
        && xiphFieldDiffers(fields, kId3Danceability, base64Text(numberText(info.danceability).toLatin1())))
        return true;
    return xiphFieldDiffers(fields, kId3Gain, numberText(info.gain));
}

bool getCommonFlacOgg(const TagLib::Ogg::XiphComment* comment, dj::AudioMediaInfo* info)
{
    if (!comment)
        return false;
    readStandardFields(comment, info);
    const TagLib::PropertyMap fields = comment->properties();
    const auto albumArtist = fields.find(TagLib::String("ALBUMARTIST"));
    // Several album artists are joined with spaces, and a missing field clears the value, whereas
    // the fields below leave info unchanged when absent.
    info->albumArtist = albumArtist == fields.end() ? QString() : toQString(albumArtist->second.toString(" "));

    if (xiphHasValue(fields, "COMPOSER"))
        info->composer = xiphFirstValue(fields, "COMPOSER");
    if (xiphHasValue(fields, "BPM"))
        readPrivateNumber(xiphFirstValue(fields, "BPM"), &info->bpm);
    if (xiphHasValue(fields, kId3Key))
        readPrivateKey(xiphFirstValue(fields, kId3Key), info);
    if (xiphHasValue(fields, kId3FirstBeat))
        readPrivateNumber(xiphFirstValue(fields, kId3FirstBeat), &info->firstBeat);
    if (xiphHasValue(fields, kId3Rating))
        readPrivateRating(xiphFirstValue(fields, kId3Rating), info);
    if (const QString waveform = xiphFirstValue(fields, kId3Waveform); !waveform.isEmpty())
        readPrivateWaveform(fromBase64(waveform), info);
    if (xiphHasValue(fields, kId3Cues))
        DecodeCuePoints(fromBase64(xiphFirstValue(fields, kId3Cues)), &info->cues);
    if (xiphHasValue(fields, kId3Gain))
        readPrivateNumber(xiphFirstValue(fields, kId3Gain), &info->gain);
    // Undoes the writer's steps in reverse: base64 to bytes, text up to a NUL, then the number.
    if (xiphHasValue(fields, kId3Danceability))
        readPrivateNumber(textUpToNul(fromBase64(xiphFirstValue(fields, kId3Danceability))), &info->danceability);
    return true;
}

} // namespace dj::audio
