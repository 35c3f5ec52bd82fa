/*
 * Reads tags and cover pictures from audio files, one reader per container, into the caller's
 * AudioMediaInfo. The TagLib readers open the file inside guarded(), check that it parsed and,
 * ID3v1 aside, hand the tag to a parser such as getID3v2 or getCommonFlacOgg. isCoverOnly() tells
 * whether a call is after the picture; the FLAC and Ogg readers then try the picture list before
 * the comment fields.
 */
#include "analysis/TagContainers.h"
#include "analysis/TagPayloadText.h"
#include "analysis/TagsManagement.h"
#include "core/SamplePackDescription.h"
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

namespace dj::audio {

using namespace dj::audio::tagtext;

namespace {

// 64 MiB, compared with the file size before readAll, so an oversized picture is refused without
// being loaded into memory.
constexpr qint64 kMaxCoverFileBytes = 64 * 1024 * 1024;
constexpr int kFrontCover = 3;
constexpr int kBackCover = 4;

// Runs one TagLib read; a throw (a huge declared size, say) reads as "no tag".
template<typename Read>
bool guarded(Read read)
{
    // The File object lives inside the callable, so unwinding closes it before false is returned.
    // Fields already written to info by then keep their new values.
    try {
        return read();
    } catch (...) {
        return false;
    }
}

// ID3v1 fields carry no encoding: valid UTF-8 is taken as such, anything else as Latin-1.
QString id3v1Text(const TagLib::String& text)
{
    // TagLib's default ID3v1 handler turns each byte into one Latin-1 character, so converting
    // back yields the stored bytes.
    const TagLib::ByteVector raw = text.data(TagLib::String::Latin1);
    const QByteArray bytes(raw.data(), qsizetype(raw.size()));
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call. Bytes C3 A9 decode to é as UTF-8; a lone E9 is an error and becomes é through
    // Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : decoded;
}

// The list must not be empty, since front() is called unchecked. A single picture is taken
// whatever its type; among several, a front cover beats a back cover, which beats the first entry,
// and the later of two front covers wins. *found only says that the picture holds bytes, not that
// they decode.
QImage coverOfFlacPictures(const TagLib::List<TagLib::FLAC::Picture*>& pictures, bool* found)
{
    const TagLib::FLAC::Picture* chosen = pictures.front();
    if (pictures.size() > 1) {
        const TagLib::FLAC::Picture* front = nullptr;
        const TagLib::FLAC::Picture* back = nullptr;
        for (const TagLib::FLAC::Picture* picture : pictures) {
            if (picture->type() == kFrontCover)
                front = picture;
            else if (picture->type() == kBackCover)
                back = picture;
        }
        chosen = front ? front : back ? back : pictures.front();
    }
    const TagLib::ByteVector data = chosen->data();
    *found = !data.isEmpty();
    return *found ? decodeCover(QByteArray(data.data(), qsizetype(data.size()))) : QImage();
}

// A sample pack's cover: only a relative path that stays inside the description's folder,
// naming a picture we can decode.
QImage samplePackCover(const QString& descriptionPath, const QString& coverPath)
{
    if (coverPath.isEmpty() || QDir::isAbsolutePath(coverPath))
        return {};
    const QFileInfo description(descriptionPath);
    const QString folder = description.absoluteDir().canonicalPath();
    const QString joined = dj::toUniversalSeparators(description.absolutePath() + u'/' + coverPath);
    const QString canonical = QFileInfo(joined).canonicalFilePath();
    // Both sides are canonical, so links and ".." are resolved before the comparison: with folder
    // /packs/a, ../b/x.png becomes /packs/b/x.png and is refused. The added slash keeps
    // /packs/ab/x.png from matching. A file that does not exist has an empty canonical path.
    if (folder.isEmpty() || canonical.isEmpty() || !canonical.startsWith(folder + u'/'))
        return {};
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxCoverFileBytes)
        return {};
    return decodeCover(file.readAll());
}

} // namespace

bool TagsManagement::getMP3v2(const QString& path, dj::AudioMediaInfo* info)
{
    return guarded([&] {
        TagLib::MPEG::File file(tagPathBytes(path).constData(), true, TagLib::AudioProperties::Average);
        return file.isValid() && getID3v2(file.ID3v2Tag(false), info, isCoverOnly());
    });
}

bool TagsManagement::getMP3v1(const QString& path, dj::AudioMediaInfo* info)
{
    return guarded([&] {
        TagLib::MPEG::File file(tagPathBytes(path).constData(), true, TagLib::AudioProperties::Average);
        const TagLib::ID3v1::Tag* tag = file.isValid() ? file.ID3v1Tag(false) : nullptr;
        if (!tag || tag->isEmpty())
            return false;
        info->title = id3v1Text(tag->title());
        info->artist = id3v1Text(tag->artist());
        info->album = id3v1Text(tag->album());
        // TagLib has already looked the genre up by its index, so this is real text and needs no
        // id3v1Text.
        info->genre = toQString(tag->genre());
        // A missing year or track number is 0 in TagLib and is stored as the text "0", not as an
        // empty string.
        info->year = QString::number(tag->year());
        info->comment = id3v1Text(tag->comment());
        info->trackNumber = QString::number(tag->track());
        return true;
    });
}

bool TagsManagement::getWAV(const QString& path, dj::AudioMediaInfo* info)
{
    return guarded([&] {
        TagLib::RIFF::WAV::File file(tagPathBytes(path).constData(), true, TagLib::AudioProperties::Average);
        // TagLib hands out an ID3v2 tag object even for a file that has none, so its presence is
        // asked for separately.
        return file.isValid() && file.hasID3v2Tag() && getID3v2(file.ID3v2Tag(), info, isCoverOnly());
    });
}

bool TagsManagement::getAif(const QString& path, dj::AudioMediaInfo* info)
{
    return guarded([&] {
        TagLib::RIFF::AIFF::File file(tagPathBytes(path).constData(), true, TagLib::AudioProperties::Average);
        return file.isValid() && file.hasID3v2Tag() && getID3v2(file.tag(), info, isCoverOnly());
    });
}

bool TagsManagement::getOgg(const QString& path, dj::AudioMediaInfo* info)
{
    return guarded([&] {
        TagLib::Ogg::Vorbis::File file(tagPathBytes(path).constData(), true, TagLib::AudioProperties::Average);
        const TagLib::Ogg::XiphComment* comment = file.isValid() ? file.tag() : nullptr;
        if (!comment)
            return false;
        if (isCoverOnly()) {
            const auto pictures = const_cast<TagLib::Ogg::XiphComment*>(comment)->pictureList();
            if (!pictures.isEmpty()) {
                // The first picture is taken whatever its type, and the result is true whether or
                // not it decodes.
                const TagLib::ByteVector data = pictures.front()->data();
                info->cover = decodeCover(QByteArray(data.data(), qsizetype(data.size())));
                return true;
            }
        }
        return getCommonFlacOgg(comment, info);
    });
}

bool TagsManagement::getFLAC(const QString& path, dj::AudioMediaInfo* info)
{
    return guarded([&] {
        TagLib::FLAC::File file(tagPathBytes(path).constData(), true, TagLib::AudioProperties::Average);
        if (!file.isValid())
            return false;
        if (isCoverOnly()) {
            const auto pictures = file.pictureList();
            if (!pictures.isEmpty()) {
                bool found = false;
                const QImage cover = coverOfFlacPictures(pictures, &found);
                if (found)
                    info->cover = cover;
                // A chosen picture without data ends the read with false and leaves info->cover
                // alone. In cover mode the Xiph comment is consulted only when the picture list is
                // empty.
                return found;
            }
        }
        return file.hasXiphComment() && getCommonFlacOgg(file.xiphComment(false), info);
    });
}

bool TagsManagement::getAsf(const QString& path, dj::AudioMediaInfo* info)
{
    return guarded([&] {
        TagLib::ASF::File file(tagPathBytes(path).constData(), true, TagLib::AudioProperties::Average);
        return file.isValid() && readAsfTag(file.tag(), info, isCoverOnly());
    });
}

bool TagsManagement::getMp4(const QString& path, dj::AudioMediaInfo* info)
{
    return guarded([&] {
        TagLib::MP4::File file(tagPathBytes(path).constData(), true, TagLib::AudioProperties::Average);
        return file.isValid() && readMp4Tag(file.tag(), info, isCoverOnly());
    });
}

bool TagsManagement::getDJS(const QString& path, dj::AudioMediaInfo* info)
{
    QString coverPath;
    float quantSize = -1.0f;
    bool quantEnabled = false;
    dj::SampleType type = dj::SAMPLE_TRIGGER_LOOP;
    const bool read = dj::getDJSFromXML(path, info, &coverPath, &quantSize, &quantEnabled, &type);
    // The result reports the XML read alone: a refused cover leaves a null image in info but does
    // not turn success into failure.
    if (isCoverOnly())
        info->cover = samplePackCover(path, coverPath);
    return read;
}

bool TagsManagement::getDJZ(const QString& path, dj::AudioMediaInfo* info)
{
    // The file is not opened; the fixed genre is the whole result.
    Q_UNUSED(path);
    info->genre = QStringLiteral("SamplePack");
    return true;
}

} // namespace dj::audio
