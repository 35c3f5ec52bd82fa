#include "audio/engine/CreateBassStream.h"

#include "audio/engine/IBeatportStreams.h"
#include "audio/engine/IStreamingFileSource.h"
#include "audio/engine/TrackLoadManager.h"
#include "platform/bass/bass.h"

#include <QFile>
#include <QSharedPointer>
#include <algorithm>
#include <cstring>
#include <optional>

namespace dj::audio {

namespace {
const QString kBeatportPrefix = QStringLiteral("BEATPORT://");
const QString kSoundcloudPrefix = QStringLiteral("SOUNDCLOUD://");
const QString kTidalPrefix = QStringLiteral("TIDAL://");
} // namespace

namespace ramfile {

struct User
{
    QSharedPointer<TrackFile> file; // keeps the cached bytes alive
    QByteArray bytes; // or a private copy
    const char* data = nullptr;
    int64_t size = 0;
    int64_t position = 0;
};

User* fromTrackFile(const QSharedPointer<TrackFile>& file)
{
    auto* user = new User;
    user->file = file;
    user->data = file->data;
    user->size = file->size;
    return user;
}

User* fromBytes(QByteArray bytes)
{
    auto* user = new User;
    user->bytes = std::move(bytes);
    user->data = user->bytes.constData();
    user->size = user->bytes.size();
    return user;
}

void RAMFileCloseProc(void* user)
{
    delete static_cast<User*>(user);
}

uint64_t RAMFileLenProc(void* user)
{
    return uint64_t(static_cast<User*>(user)->size);
}

uint32_t RAMFileReadProc(void* buffer, uint32_t length, void* user)
{
    auto* file = static_cast<User*>(user);
    if (file->position < 0 || file->position >= file->size)
        return uint32_t(-1);
    const int64_t n = std::min<int64_t>(file->size - file->position, length);
    std::memcpy(buffer, file->data + file->position, size_t(n));
    file->position += n;
    return uint32_t(n);
}

int32_t RAMFileSeekProc(uint64_t offset, void* user)
{
    auto* file = static_cast<User*>(user);
    if (offset >= uint64_t(file->size))
        return FALSE;
    file->position = int64_t(offset);
    return TRUE;
}

const BASS_FILEPROCS kProcs = {&RAMFileCloseProc, &RAMFileLenProc, &RAMFileReadProc, &RAMFileSeekProc};

} // namespace ramfile

namespace beatportfile {

struct User
{
    int32_t position = 0;
    BeatportReaderData* reader = nullptr;
    IBeatportStreams* manager = nullptr;
};

void beatportFileCloseProc(void* user)
{
    auto* file = static_cast<User*>(user);
    file->manager->closeStream(file->reader);
    delete file;
}

uint64_t beatportFileLenProc(void* user)
{
    return uint64_t(int64_t(static_cast<User*>(user)->reader->length));
}

uint32_t beatportFileReadProc(void* buffer, uint32_t length, void* user)
{
    auto* file = static_cast<User*>(user);
    bool end = false;
    const int count = int(std::min<uint32_t>(length, uint32_t(INT32_MAX)));
    const int got = file->manager->getStreamBytes(file->reader, buffer, file->position, count, &end);
    if (got >= 0)
        file->position += got;
    return uint32_t(got);
}

int32_t beatportFileSeekProc(uint64_t offset, void* user)
{
    auto* file = static_cast<User*>(user);
    if (offset >= uint64_t(int64_t(file->reader->length)))
        return FALSE;
    file->position = int32_t(offset);
    return TRUE;
}

const BASS_FILEPROCS kProcs
    = {&beatportFileCloseProc, &beatportFileLenProc, &beatportFileReadProc, &beatportFileSeekProc};

} // namespace beatportfile

namespace {

// 0 when the reader is not usable; it is closed then.
unsigned int openBeatport(int trackId, unsigned int flags)
{
    IBeatportStreams* service = IBeatportStreams::instance();
    if (!service)
        return 0;
    BeatportReaderData* reader = service->loadStream(trackId);
    if (!reader)
        return 0;
    QString error = reader->error();
    if (error.isEmpty() && reader->length == 0)
        error = QStringLiteral("Track is not ready");
    if (!error.isEmpty()) {
        service->closeStream(reader);
        return 0;
    }
    auto* user = new beatportfile::User {0, reader, service};
    return BASS_StreamCreateFileUser(STREAMFILE_NOBUFFER, flags, &beatportfile::kProcs, user);
}

// The bytes of the source for a memory copy; null when a local file can't be read.
std::optional<QByteArray> sourceBytes(const QString& path)
{
    for (auto [prefix, service] : {std::pair {&kSoundcloudPrefix, IStreamingFileSource::SoundCloud},
             std::pair {&kTidalPrefix, IStreamingFileSource::Tidal}}) {
        if (path.startsWith(*prefix)) {
            auto* source = IStreamingFileSource::installed(service);
            return source ? source->getFile(path) : QByteArray();
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

unsigned int CreateBassStream(
    int mode, const QString& path, unsigned long long offset, unsigned long long length, unsigned int flags, char*)
{
    if (path.startsWith(kBeatportPrefix)) {
        bool ok = false;
        const int trackId = path.mid(kBeatportPrefix.size()).toInt(&ok, 10);
        if (ok)
            return openBeatport(trackId, flags);
    }

    if (auto* cache = TrackLoadManager::instance()) {
        const auto file = cache->getTrackLoaderForPath(path, -1);
        if (file && file->loaded.load(std::memory_order_acquire) && file->size > 0)
            return BASS_StreamCreateFileUser(
                STREAMFILE_NOBUFFER, flags, &ramfile::kProcs, ramfile::fromTrackFile(file));
    }

    if (mode != 0) {
        auto bytes = sourceBytes(path);
        if (!bytes || bytes->isEmpty())
            return 0;
        // The stream owns its copy and frees it with itself; it starts at offset, as the
        // library reads a memory file.
        if (offset >= uint64_t(bytes->size()))
            return 0;
        return BASS_StreamCreateFileUser(
            STREAMFILE_NOBUFFER, flags, &ramfile::kProcs, ramfile::fromBytes(bytes->mid(qsizetype(offset))));
    }

    const QByteArray utf8 = path.toUtf8();
    return BASS_StreamCreateFile(FALSE, utf8.constData(), offset, length, flags & 0x7FFFFFFFu);
}

} // namespace dj::audio
