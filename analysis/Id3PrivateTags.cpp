/*
 * Writes and reads the application's own data in ID3v2 tags, alongside the ordinary text fields. A
 * write through setId3v2Extra first asks ID3PropertiesChanged whether anything differs, then moves
 * existing payloads to the target tag version and replaces the private frames. The comparison has
 * to mirror the write paths, setId3v2 included, or unchanged files would be reported as changed.
 * Payload encoding depends on the major version in the tag header, which therefore has to be right
 * before a payload is encoded or decoded.
 */
#include "analysis/CuePointBlob.h"
#include "analysis/TagContainers.h"
#include "analysis/TagPayloadText.h"
#include "dbase/Track.h"

#include <QFile>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v2header.h>
#include <taglib/popularimeterframe.h>
#include <taglib/textidentificationframe.h>

#include <algorithm>
#include <cmath>

namespace dj::audio {

using namespace dj::audio::tagtext;
using dj::dbase::Column;

namespace {

const TagLib::ByteVector kGeob("GEOB");
const TagLib::ByteVector kPopm("POPM");
const TagLib::ByteVector kTbpm("TBPM");

int ratingOf(const TagWriteInfo& info)
{
    return std::clamp(parseInt(info.column(dbase::ColRating)), 0, 5);
}

// The returned pointers still belong to the tag and dangle once removeID3PrivateFrames deletes
// those frames. The cast skips frames filed under this ID that are of another class.
QList<const TagLib::ID3v2::GeneralEncapsulatedObjectFrame*> privateFrames(
    const TagLib::ID3v2::Tag* tag, const char* description)
{
    QList<const TagLib::ID3v2::GeneralEncapsulatedObjectFrame*> found;
    const auto it = tag->frameListMap().find(kGeob);
    if (it == tag->frameListMap().end())
        return found;
    const TagLib::String wanted(description);
    for (const TagLib::ID3v2::Frame* frame : it->second) {
        const auto* geob = dynamic_cast<const TagLib::ID3v2::GeneralEncapsulatedObjectFrame*>(frame);
        if (geob && geob->description() == wanted)
            found.append(geob);
    }
    return found;
}

TagLib::ID3v2::PopularimeterFrame* ownRating(const TagLib::ID3v2::Tag* tag)
{
    const auto it = tag->frameListMap().find(kPopm);
    if (it == tag->frameListMap().end())
        return nullptr;
    const TagLib::String email = toTagString(ratingEmail());
    for (TagLib::ID3v2::Frame* frame : it->second) {
        auto* popm = dynamic_cast<TagLib::ID3v2::PopularimeterFrame*>(frame);
        if (popm && popm->email() == email)
            return popm;
    }
    return nullptr;
}

bool hasFrame(const TagLib::ID3v2::Tag* tag, const char* id)
{
    const auto it = tag->frameListMap().find(TagLib::ByteVector(id));
    // TagLib can leave an empty list under an ID after its frames are removed, so finding the key
    // is not enough.
    return it != tag->frameListMap().end() && !it->second.isEmpty();
}

// A text frame as the standard pass leaves it: the value alone, or no frame for an empty one.
bool textFrameDiffers(const TagLib::ID3v2::Tag* tag, const char* id, const QString& value)
{
    if (value.isEmpty())
        return hasFrame(tag, id);
    const auto it = tag->frameListMap().find(TagLib::ByteVector(id));
    // The size test comes first, which keeps front() away from an empty list; duplicate frames
    // count as a difference too.
    return it == tag->frameListMap().end() || it->second.size() != 1 || toQString(it->second.front()->toString()) != value;
}

// One private frame expected to hold exactly `expected` in the saved version.
bool privateFrameDiffers(const TagLib::ID3v2::Tag* tag, const char* description, const QByteArray& expected)
{
    const auto frames = privateFrames(tag, description);
    return frames.size() != 1 || getID3TagData(tag, frames.front()->object()) != expected;
}

// Replaces every frame of this description, leaving exactly one, as privateFrameDiffers expects.
// The header must already carry the version to be saved, because setID3TagData picks the encoding
// from it. The tag takes ownership of the new frame.
void addPrivateFrame(TagLib::ID3v2::Tag* tag, const char* description, const QByteArray& bytes)
{
    removeID3PrivateFrames(tag, TagLib::String(description));
    auto* frame = new TagLib::ID3v2::GeneralEncapsulatedObjectFrame();
    frame->setDescription(TagLib::String(description));
    setID3TagData(frame, tag, bytes);
    tag->addFrame(frame);
}

// Re-encodes our private payloads when the tag is about to be saved in another version, so
// a frame the write leaves alone (a waveform, say) still reads back.
void recodePrivateFrames(TagLib::ID3v2::Tag* tag, unsigned saveVersion)
{
    if (tag->header()->majorVersion() == saveVersion)
        return;
    const char* const kOurs[] = {kId3Waveform, kId3Key, kId3Cues, kId3FirstBeat, kId3Gain, kId3Danceability};
    // Payloads are decoded into copies while the header still names the old version; after the
    // switch the same bytes would be misread. A 4-byte value stored raw in version 4, for example,
    // becomes 8 base64 characters in version 3. Of several frames with one description, only the
    // first survives.
    QList<QPair<const char*, QByteArray>> payloads;
    for (const char* description : kOurs) {
        const auto frames = privateFrames(tag, description);
        if (!frames.isEmpty())
            payloads.append({description, getID3TagData(tag, frames.front()->object())});
    }
    tag->header()->setMajorVersion(saveVersion);
    for (const auto& [description, bytes] : payloads)
        addPrivateFrame(tag, description, bytes);
}

} // namespace

TagLib::String toTagString(const QString& text)
{
    // The temporary UTF-8 buffer lives until the end of this expression, long enough for TagLib to
    // copy it. The text ends at the first NUL.
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

QString toQString(const TagLib::String& text)
{
    return QString::fromUtf8(text.toCString(true));
}

QByteArray tagPathBytes(const QString& path)
{
    return QFile::encodeName(path);
}

void setStandardFields(TagLib::Tag* tag, const TagWriteInfo& info)
{
    tag->setTitle(toTagString(info.column(dbase::ColTitle)));
    tag->setArtist(toTagString(info.column(dbase::ColArtist)));
    tag->setAlbum(toTagString(info.column(dbase::ColAlbum)));
    tag->setGenre(toTagString(info.column(dbase::ColGenre)));
    tag->setComment(toTagString(info.column(dbase::ColComment)));
    tag->setYear(parseUnsigned(info.column(dbase::ColYear)));
    tag->setTrack(parseUnsigned(info.column(dbase::ColTrackNumber)));
}

// Year and track pass through the same parse as in setStandardFields, so a column text that merely
// spells the stored number differently is no change.
bool StandardFieldsChanged(const TagLib::Tag* tag, const TagWriteInfo& info)
{
    return toQString(tag->album()) != info.column(dbase::ColAlbum)
        || toQString(tag->artist()) != info.column(dbase::ColArtist)
        || toQString(tag->title()) != info.column(dbase::ColTitle)
        || toQString(tag->genre()) != info.column(dbase::ColGenre)
        || tag->year() != parseUnsigned(info.column(dbase::ColYear))
        || toQString(tag->comment()) != info.column(dbase::ColComment)
        || tag->track() != parseUnsigned(info.column(dbase::ColTrackNumber));
}

void readStandardFields(const TagLib::Tag* tag, dj::AudioMediaInfo* info)
{
    info->title = toQString(tag->title());
    info->artist = toQString(tag->artist());
    info->album = toQString(tag->album());
    info->genre = toQString(tag->genre());
    info->comment = toQString(tag->comment());
    // TagLib reports a missing year or track as 0, which arrives here as the text "0", not as an
    // empty string.
    info->year = QString::number(tag->year());
    info->trackNumber = QString::number(tag->track());
}

// Version 4 stores the bytes raw, versions 2 and 3 store them as base64 text. For any other
// version the frame's object is left unset, and getID3TagData correspondingly returns an empty
// array.
void setID3TagData(TagLib::ID3v2::GeneralEncapsulatedObjectFrame* frame, const TagLib::ID3v2::Tag* tag,
    const QByteArray& bytes)
{
    const unsigned version = tag->header()->majorVersion();
    if (version == 4)
        frame->setObject(TagLib::ByteVector(bytes.constData(), unsigned(bytes.size())));
    else if (version == 3 || version == 2) {
        const QByteArray text = bytes.toBase64();
        frame->setObject(TagLib::ByteVector(text.constData(), unsigned(text.size())));
    }
}

QByteArray getID3TagData(const TagLib::ID3v2::Tag* tag, const TagLib::ByteVector& object)
{
    const unsigned version = tag->header()->majorVersion();
    const QByteArray raw(object.data(), qsizetype(object.size()));
    if (version == 4)
        return raw;
    if (version == 3 || version == 2)
        return QByteArray::fromBase64(raw);
    return {};
}

void removeID3PrivateFrames(TagLib::ID3v2::Tag* tag, const TagLib::String& description)
{
    const auto it = tag->frameListMap().find(kGeob);
    if (it == tag->frameListMap().end())
        return;
    const TagLib::ID3v2::FrameList frames = it->second; // a copy: removing edits the map
    for (TagLib::ID3v2::Frame* frame : frames) {
        const auto* geob = dynamic_cast<const TagLib::ID3v2::GeneralEncapsulatedObjectFrame*>(frame);
        // The second argument makes TagLib delete the frame as well as unlink it, so pointers to
        // it must not be used afterwards.
        if (geob && geob->description() == description)
            tag->removeFrame(frame, true);
    }
}

bool ID3PropertiesChanged(const QString& path, const TagLib::ID3v2::Tag* tag, const TagWriteInfo& info,
    unsigned saveVersion)
{
    Q_UNUSED(path);
    // A version change alone forces a write. Past this point the header equals saveVersion, which
    // the payload comparisons below rely on.
    if (tag->header()->majorVersion() != saveVersion)
        return true;
    if (StandardFieldsChanged(tag, info))
        return true;

    // The standard pass has the last word on TBPM, TPE2 and TCOM: compared exactly as far as
    // it writes them, or a file it leaves alone there reads as changed after every write.
    const QString bpmText = info.column(dbase::ColBpm);
    const QString albumArtist = info.column(dbase::ColAlbumArtist);
    const QString composer = info.column(dbase::ColComposer);
    for (const Id3TextStep& step : id3TextSteps(bpmText, albumArtist, composer))
        if (textFrameDiffers(tag, step.id, *step.value))
            return true;

    // Compared as the reader will see it: without our own frame, another program's counts.
    const int rating = ratingOf(info);
    const int stars = id3PopmStars(tag);
    // Rating 0 matches a negative star count, so a tag without stars is not rewritten just to say
    // so. With rating 0 and 3 stars read, the tag counts as changed.
    if (stars != rating && !(rating == 0 && stars < 0))
        return true;
    // The write removes this frame and never adds it back, so its mere presence is a difference.
    if (!privateFrames(tag, kId3Rating).isEmpty())
        return true;

    // An empty waveform means "leave the stored one alone", here and in setId3v2Extra.
    if (!info.waveform.isEmpty() && privateFrameDiffers(tag, kId3Waveform, info.waveform))
        return true;
    if (privateFrameDiffers(tag, kId3Key, int32Bytes(info.key)))
        return true;
    QByteArray blob;
    // Encoding fails for an empty map, and then the tag must hold no cue frame at all.
    if (EncodeCuePoints(info.cues, &blob)) {
        if (privateFrameDiffers(tag, kId3Cues, blob))
            return true;
    } else if (!privateFrames(tag, kId3Cues).isEmpty())
        return true;
    return privateFrameDiffers(tag, kId3FirstBeat, doubleBytes(info.firstBeat))
        || privateFrameDiffers(tag, kId3Gain, floatBytes(info.gain))
        || privateFrameDiffers(tag, kId3Danceability, floatBytes(info.danceability));
}

bool setId3v2Extra(const QString& path, TagLib::ID3v2::Tag* tag, const TagWriteInfo& info, unsigned saveVersion)
{
    if (!ID3PropertiesChanged(path, tag, info, saveVersion))
        return false;
    // Must precede every addPrivateFrame below, since it sets the header version that chooses
    // their encoding.
    recodePrivateFrames(tag, saveVersion);

    if (!info.waveform.isEmpty())
        addPrivateFrame(tag, kId3Waveform, info.waveform);

    // This value comes from the numeric bpm. A later setId3v2 call replaces it with the column
    // text, or removes it if that text is empty.
    tag->removeFrames(kTbpm);
    if (info.bpm > 0.0f) {
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame(kTbpm, TagLib::String::Latin1);
        frame->setText(toTagString(numberText(info.bpm)));
        tag->addFrame(frame);
    }

    // Only our own rating frame is replaced: other programs keep theirs.
    while (TagLib::ID3v2::PopularimeterFrame* own = ownRating(tag))
        tag->removeFrame(own, true);
    removeID3PrivateFrames(tag, TagLib::String(kId3Rating));
    // No stars are written as our own frame at 0 where another program's frame would
    // otherwise be read in its place.
    if (const int rating = ratingOf(info); rating != 0 || id3PopmStars(tag) >= 0) {
        auto* popm = new TagLib::ID3v2::PopularimeterFrame();
        // Spreads 0 to 5 stars over the frame's one-byte range: 3 stars give 153 and 5 give 255.
        popm->setRating(rating * 51);
        popm->setCounter(0);
        popm->setEmail(toTagString(ratingEmail()));
        tag->addFrame(popm);
    }

    addPrivateFrame(tag, kId3Key, int32Bytes(info.key));
    // Removed separately because an empty cue map never reaches addPrivateFrame, and the old cues
    // would otherwise stay.
    removeID3PrivateFrames(tag, TagLib::String(kId3Cues));
    if (QByteArray blob; EncodeCuePoints(info.cues, &blob))
        addPrivateFrame(tag, kId3Cues, blob);
    addPrivateFrame(tag, kId3FirstBeat, doubleBytes(info.firstBeat));
    addPrivateFrame(tag, kId3Gain, floatBytes(info.gain));
    addPrivateFrame(tag, kId3Danceability, floatBytes(info.danceability));
    return true;
}

// Lists the text frames the standard pass touches, ending with the first empty value, which is
// itself included so that its frame gets removed. With bpm "128" and an empty album artist the
// list is TBPM and TPE2, and TCOM stays untouched. The steps point at the arguments, so those
// strings must outlive the list.
QList<Id3TextStep> id3TextSteps(const QString& bpmText, const QString& albumArtist, const QString& composer)
{
    QList<Id3TextStep> steps;
    for (const Id3TextStep step : {Id3TextStep {"TBPM", &bpmText}, Id3TextStep {"TPE2", &albumArtist},
             Id3TextStep {"TCOM", &composer}}) {
        steps.append(step);
        if (step.value->isEmpty())
            break;
    }
    return steps;
}

void setId3v2(TagLib::ID3v2::Tag* tag, const QString& bpmText, const QString& albumArtist, const QString& composer)
{
    for (const Id3TextStep& step : id3TextSteps(bpmText, albumArtist, composer)) {
        // Removal comes before the empty test, so an empty value clears the frame.
        tag->removeFrames(TagLib::ByteVector(step.id));
        if (step.value->isEmpty())
            continue;
        auto* frame
            = new TagLib::ID3v2::TextIdentificationFrame(TagLib::ByteVector(step.id), TagLib::String::Latin1);
        frame->setText(toTagString(*step.value));
        tag->addFrame(frame);
    }
}

// Undoes the layers in order: base64, then the text before the first NUL, then the integer, which
// sanitisedKey has the last word on.
void readPrivateKey(const QString& text, dj::AudioMediaInfo* info)
{
    info->key = sanitisedKey(parseInt(textUpToNul(fromBase64(text))));
}

void readPrivateWaveform(const QByteArray& bytes, dj::AudioMediaInfo* info)
{
    // Any other length is ignored and the waveform already in info stays.
    if (bytes.size() == kWaveformBytes)
        info->waveform = bytes;
}

void readPrivateRating(const QString& text, dj::AudioMediaInfo* info)
{
    // Text that yields no valid rating leaves the earlier value in place.
    if (const int rating = parseInt(text.trimmed()); isValidRating(rating))
        info->rating = rating;
}

void readPrivateNumber(const QString& text, double* target)
{
    if (const auto value = parseNumber(text))
        *target = *value;
}

void readPrivateNumber(const QString& text, float* target)
{
    // Finiteness is tested after narrowing: 1e300 is finite as a double but not as a float, and
    // the target then keeps its old value.
    if (const auto value = parseNumber(text); value && std::isfinite(float(*value)))
        *target = float(*value);
}

} // namespace dj::audio
