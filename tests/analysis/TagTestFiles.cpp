/*
 * Supplies tag tests with files to work on, values to write and ways to look at the outcome.
 * makeTrackFile produces one short track for a container, fullValues and sparseValues prepare a
 * write request for its path, and write() and read() pass through the shared TagsManagement
 * instance. fileBytes and audioDigest give a caller something to compare before and after a write.
 */
#include "TagTestFiles.h"

#include "support/AudioFileFixture.h"
#include "support/WavFixture.h"
#include "dbase/Track.h"

#include <taglib/mpegfile.h>
#include <taglib/id3v2tag.h>

namespace quvara::test {

using dj::audio::TagsManagement;
using dj::audio::TagWriteInfo;

// The switch has no default, so compilers can warn when a new container is not handled. The empty
// string is reached only by a value outside the enumeration.
const char* containerName(TagContainer container)
{
    switch (container) {
    case TagContainer::Mp3v24:
        return "mp3 (ID3v2.4)";
    case TagContainer::Mp3v23:
        return "mp3 (ID3v2.3)";
    case TagContainer::Wav:
        return "wav";
    case TagContainer::Aiff:
        return "aiff";
    case TagContainer::Flac:
        return "flac";
    case TagContainer::Ogg:
        return "ogg";
    case TagContainer::M4a:
        return "m4a";
    case TagContainer::Wma:
        return "wma";
    }
    return "";
}

// Kept by hand: a container added to the enumeration is not covered by loops over this list until
// it is entered here too.
QList<TagContainer> allContainers()
{
    return {TagContainer::Mp3v24, TagContainer::Mp3v23, TagContainer::Wav, TagContainer::Aiff, TagContainer::Flac,
        TagContainer::Ogg, TagContainer::M4a, TagContainer::Wma};
}

// Returns the path of the new file, or an empty string when it could not be made, so callers must
// check before using it.
QString makeTrackFile(const QString& folder, TagContainer container, const QString& baseName)
{
    // Asks canEncode first, so no file is attempted for a format this build cannot encode.
    const auto encoded = [&](AudioFileKind kind) {
        const QString path = folder + u'/' + baseName + u'.' + suffixOf(kind);
        return canEncode(kind) && writeAudioFile(path, kind, 0.5) ? path : QString();
    };
    switch (container) {
    case TagContainer::Mp3v24:
    case TagContainer::Mp3v23: {
        const QString path = encoded(AudioFileKind::Mp3);
        // Must stop here, as there would be no file for TagLib to open.
        if (path.isEmpty())
            return path;
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        file.ID3v2Tag(true)->setTitle("Old title");
        // The two MP3 containers differ only in this version. Saving an old title gives the file
        // an existing tag of that version before a test writes to it.
        file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers,
            container == TagContainer::Mp3v24 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3);
        return path;
    }
    case TagContainer::Wav: {
        // Comes from writeSine and not from the lambda above, so canEncode plays no part.
        const QString path = folder + u'/' + baseName + QStringLiteral(".wav");
        return writeSine(path, 440.0, 0.5) ? path : QString();
    }
    case TagContainer::Aiff:
        return encoded(AudioFileKind::Aiff);
    case TagContainer::Flac:
        return encoded(AudioFileKind::Flac);
    case TagContainer::Ogg:
        return encoded(AudioFileKind::OggVorbis);
    case TagContainer::M4a:
        return encoded(AudioFileKind::M4a);
    case TagContainer::Wma:
        return encoded(AudioFileKind::Wma);
    }
    return {};
}

TagWriteInfo fullValues(const QString& path)
{
    using namespace dj::dbase;
    TagWriteInfo info;
    info.path = path;
    // Sized up front because the assignments below index into it; columns that are not set stay
    // empty.
    info.tags = QList<QString>(kColumnCount);
    info.tags[ColTitle] = QStringLiteral("Título ü");
    info.tags[ColArtist] = QStringLiteral("Ärtist");
    info.tags[ColAlbum] = QStringLiteral("Album");
    info.tags[ColGenre] = QStringLiteral("House");
    info.tags[ColYear] = QStringLiteral("2021");
    info.tags[ColComment] = QStringLiteral("A comment");
    info.tags[ColTrackNumber] = QStringLiteral("7");
    info.tags[ColComposer] = QStringLiteral("Composer");
    info.tags[ColAlbumArtist] = QStringLiteral("Album Artist");
    // The tempo is given twice, as column text and as the number in info.bpm below; change both
    // together.
    info.tags[ColBpm] = QStringLiteral("127.5");
    info.tags[ColRating] = QStringLiteral("4");
    info.tags[ColAbsolutePath] = path;
    info.bpm = 127.5f;
    info.key = 14;
    // Three different cues: 0 is plain, 1 has a non-ASCII name, 2 is a saved loop of length 4.
    // Positions are 1, 2 and 3 seconds, which at 44100 frames a second gives 44100, 88200 and
    // 132300.
    for (int i = 0; i < 3; ++i) {
        dj::AudioCue cue;
        cue.number = i;
        cue.position = 1.0 + i;
        cue.positionFrames = int64_t(cue.position * 44100);
        cue.name = i == 1 ? QStringLiteral("Drop ñ") : QStringLiteral("Cue %1").arg(i);
        cue.loopLength = i == 2 ? 4.0f : 0.0f;
        cue.savedLoop = i == 2;
        cue.color = dj::PAD_GREEN + i;
        // The map key equals the cue's number, and the two should stay equal.
        info.cues.insert(i, cue);
    }
    info.firstBeat = 0.123;
    info.gain = -7.5f;
    info.danceability = 1.25f;
    // Left uninitialized because the loop below sets each byte. Since 37 is odd, every run of 256
    // bytes contains all 256 values, zero included, so truncation at a zero byte would show.
    info.waveform = QByteArray(8192, Qt::Uninitialized);
    for (int i = 0; i < info.waveform.size(); ++i)
        info.waveform[i] = char((i * 37) & 0xff);
    info.extended = true;
    return info;
}

// The counterpart to fullValues: apart from the title and first beat there is nothing to store,
// and key -1 means none.
TagWriteInfo sparseValues(const QString& path)
{
    TagWriteInfo info;
    info.path = path;
    info.tags = QList<QString>(dj::dbase::kColumnCount);
    info.tags[dj::dbase::ColTitle] = QStringLiteral("Only a title");
    info.key = -1;
    info.firstBeat = 1.2345678;
    info.extended = true;
    return info;
}

int write(const TagWriteInfo& info)
{
    return TagsManagement::getInstance()->writeTagsEx(info);
}

// Starts from a fresh info on each call, so a field the reader leaves alone shows its default and
// not a value from an earlier read.
dj::AudioMediaInfo read(const QString& path, bool coverOnly)
{
    dj::AudioMediaInfo info;
    TagsManagement::getInstance()->readTags(path, &info, coverOnly);
    return info;
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces any earlier content and reports a short write as failure. The file closes on return, so
// a reader opened afterwards sees all the bytes.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

quvara::codec::AudioPacketDigest audioDigest(const QString& path)
{
    quvara::codec::AudioPacketDigest digest;
    quvara::codec::digestAudioPackets(QFile::encodeName(path).toStdString(), &digest);
    return digest;
}

}  // namespace quvara::test
