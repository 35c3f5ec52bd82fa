/*
 * Fills an AudioMediaInfo from an ID3v2 tag, with getID3v2 as the driver: text fields first, then
 * tempo and stars from standard frames, then either the cover or the private GEOB frames. As
 * private frames are read last, a valid private rating replaces the one from POPM. Text passes
 * through getTagValueinQString and then getUnicodeQString, which belong together: the second
 * undoes what the first does where the local 8-bit encoding is not UTF-8. A private number that is
 * absent or does not decode leaves its field as it was.
 */
#include "analysis/CuePointBlob.h"
#include "analysis/TagContainers.h"
#include "analysis/TagPayloadText.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v2header.h>
#include <taglib/popularimeterframe.h>
#include <taglib/textidentificationframe.h>

#include <cmath>

namespace dj::audio {

using namespace dj::audio::tagtext;

namespace {

constexpr int kMaxFrameText = 1024;

const TagLib::ID3v2::Frame* firstFrame(const TagLib::ID3v2::Tag* tag, const TagLib::ByteVector& id)
{
    const auto it = tag->frameListMap().find(id);
    if (it == tag->frameListMap().end() || it->second.isEmpty())
        return nullptr;
    return it->second.front();
}

// The payload of the first private frame with this description. A v2.4 tag written with
// Base64 payloads (older files) is accepted when the raw bytes have the wrong length.
std::optional<QByteArray> privatePayload(const TagLib::ID3v2::Tag* tag, const char* description, qsizetype length)
{
    const auto it = tag->frameListMap().find(TagLib::ByteVector("GEOB"));
    if (it == tag->frameListMap().end())
        return std::nullopt;
    const TagLib::String wanted(description);
    for (const TagLib::ID3v2::Frame* frame : it->second) {
        const auto* geob = dynamic_cast<const TagLib::ID3v2::GeneralEncapsulatedObjectFrame*>(frame);
        if (!geob || geob->description() != wanted)
            continue;
        QByteArray bytes = getID3TagData(tag, geob->object());
        // A length of 0 accepts any size and skips this retry. Otherwise a 4-byte value stored as
        // 8 Base64 characters decodes to 4 bytes and is taken. If the decoded size does not fit
        // either, the bytes go back unchanged and the caller's decoder has to judge them.
        if (length > 0 && bytes.size() != length && tag->header()->majorVersion() == 4) {
            const QByteArray decoded = QByteArray::fromBase64(bytes);
            if (decoded.size() == length)
                bytes = decoded;
        }
        return bytes;
    }
    return std::nullopt;
}

// Rounds up in steps of 51 for ratings from 0 to 255: 0 gives 0, 1 to 51 give 1, 52 gives 102 / 51
// = 2, and 255 gives 305 / 51 = 5.
int popmStars(int rating)
{
    return (rating + 50) / 51;
}

void readPrivateFrames(const TagLib::ID3v2::Tag* tag, dj::AudioMediaInfo* info)
{
    if (const auto bytes = privatePayload(tag, kId3Key, 4))
        if (const auto key = int32From(*bytes))
            info->key = sanitisedKey(*key);
    if (const auto bytes = privatePayload(tag, kId3FirstBeat, 8))
        if (const auto value = doubleFrom(*bytes); value && std::isfinite(*value))
            info->firstBeat = *value;
    if (const auto bytes = privatePayload(tag, kId3Danceability, 4))
        if (const auto value = floatFrom(*bytes); value && std::isfinite(*value))
            info->danceability = *value;
    if (const auto bytes = privatePayload(tag, kId3Rating, 4))
        if (const auto value = int32From(*bytes); value && isValidRating(*value))
            info->rating = *value;
    if (const auto bytes = privatePayload(tag, kId3Waveform, kWaveformBytes))
        readPrivateWaveform(*bytes, info);
    // Length 0 leaves out the size test, so a failed decode, not a wrong size, triggers the Base64
    // attempt for v2.4 tags.
    if (const auto bytes = privatePayload(tag, kId3Cues, 0)) {
        dj::AudioCueMap cues = info->cues;
        if (!DecodeCuePoints(*bytes, &cues) && tag->header()->majorVersion() == 4)
            DecodeCuePoints(QByteArray::fromBase64(*bytes), &cues);
        info->cues = cues;
    }
    if (const auto bytes = privatePayload(tag, kId3Gain, 4))
        if (const auto value = floatFrom(*bytes); value && std::isfinite(*value))
            info->gain = *value;
}

} // namespace

TagLib::String getStringForFrame(const TagLib::ByteVector& frameId, const TagLib::ID3v2::Tag* tag)
{
    TagLib::String text;
    if (frameId == "TIT2")
        text = tag->title();
    else if (frameId == "TPE1")
        text = tag->artist();
    else if (frameId == "TALB")
        text = tag->album();
    else if (frameId == "TCON")
        text = tag->genre();
    else if (frameId == "COMM")
        text = tag->comment();
    else if (const TagLib::ID3v2::Frame* frame = firstFrame(tag, frameId))
        text = frame->toString();
    return text.size() > unsigned(kMaxFrameText) ? text.substr(0, kMaxFrameText) : text;
}

QString getTagValueinQString(const TagLib::ByteVector& frameId, const TagLib::ID3v2::Tag* tag)
{
    const TagLib::ID3v2::Frame* frame = firstFrame(tag, frameId);
    if (!frame)
        return QString();
    TagLib::String::Type encoding = TagLib::String::Latin1;
    if (const auto* comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(frame))
        encoding = comment->textEncoding();
    else if (const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame))
        encoding = text->textEncoding();
    const QString text = toQString(getStringForFrame(frameId, tag));
    const bool latin1Only = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
    // Latin-1 text, and UTF-8 text that would fit in Latin-1, is cut at its first NUL, then its
    // UTF-8 bytes are read in the local encoding. Under Windows-1252 "é" thus becomes the two
    // characters "Ã©", which getUnicodeQString joins again; where the local encoding is UTF-8 it
    // stays "é".
    if (encoding == TagLib::String::Latin1 || (encoding == TagLib::String::UTF8 && latin1Only)) {
        QByteArray utf8 = QString::fromLatin1(text.toLatin1()).toUtf8();
        if (const qsizetype nul = utf8.indexOf('\0'); nul >= 0)
            utf8.truncate(nul);
        return QString::fromLocal8Bit(utf8);
    }
    return text;
}

QString getUnicodeQString(const QString& text)
{
    const QString decoded = QString::fromUtf8(text.toLocal8Bit());
    // "Ã©" shrinks from 2 characters to 1 here under Windows-1252, so a changed length shows that
    // UTF-8 sequences were joined. An equal length keeps the original, which also drops a decode
    // that merely swapped characters for replacement marks.
    if (decoded.size() == text.size())
        return text;
    QString repaired = decoded;
    repaired.replace(QChar(0x9C), QChar(0x153));
    return repaired;
}

bool setTagsId3v2(const TagLib::ID3v2::Tag* tag, dj::AudioMediaInfo* info)
{
    if (!tag || tag->frameList().isEmpty())
        return false;
    const auto field = [tag](const char* id) { return getUnicodeQString(getTagValueinQString(TagLib::ByteVector(id), tag)); };
    info->title = field("TIT2");
    info->artist = field("TPE1");
    info->album = field("TALB");
    info->genre = field("TCON");
    // TagLib gives 0 for an absent year or track, so these two fields then hold "0", not an empty
    // text.
    info->year = QString::number(tag->year());
    info->comment = field("COMM");
    info->trackNumber = QString::number(tag->track());
    info->composer = field("TCOM");
    info->albumArtist = field("TPE2");
    return true;
}

int id3PopmStars(const TagLib::ID3v2::Tag* tag)
{
    const auto popms = tag->frameListMap().find(TagLib::ByteVector("POPM"));
    if (popms == tag->frameListMap().end())
        return -1;
    // A frame with our own email ends the search; without one, the last POPM frame counts. -1
    // remains when no such frame was found, so 0 is a real rating of no stars.
    int stars = -1;
    const TagLib::String email = toTagString(ratingEmail());
    for (const TagLib::ID3v2::Frame* frame : popms->second) {
        const auto* popm = dynamic_cast<const TagLib::ID3v2::PopularimeterFrame*>(frame);
        if (!popm)
            continue;
        stars = popmStars(std::clamp(popm->rating(), 0, 255));
        if (popm->email() == email)
            break;
    }
    return stars;
}

bool getID3v2(const TagLib::ID3v2::Tag* tag, dj::AudioMediaInfo* info, bool coverOnly)
{
    if (!tag || tag->frameList().isEmpty())
        return false;
    setTagsId3v2(tag, info);

    if (const TagLib::ID3v2::Frame* bpm = firstFrame(tag, "TBPM"))
        readPrivateNumber(toQString(bpm->toString()), &info->bpm);

    if (const int stars = id3PopmStars(tag); stars >= 0)
        info->rating = stars;

    // A cover-only call skips the private payloads, and a full read leaves info->cover alone. Just
    // the first APIC frame is looked at; if it is unusable, the cover is cleared.
    if (coverOnly) {
        const auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(firstFrame(tag, "APIC"));
        if (apic && !apic->mimeType().isEmpty() && !apic->picture().isEmpty())
            info->cover = decodeCover(QByteArray(apic->picture().data(), qsizetype(apic->picture().size())));
        else
            info->cover = QImage();
    } else
        readPrivateFrames(tag, info);
    return true;
}

} // namespace dj::audio
