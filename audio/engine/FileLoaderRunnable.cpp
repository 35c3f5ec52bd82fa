#include "audio/engine/FileLoaderRunnable.h"

#include "audio/engine/ITagWriter.h"
#include "audio/engine/TrackBufferPool.h"
#include "core/sched.h"

#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace dj::audio {

namespace {
// Below this size one thread reads the whole file; above it starting helpers pays off.
constexpr int64_t kParallelFrom = int64_t(16) << 20;
constexpr int kMaxReaders = 4;

// Bytes [at, at + length) of the file into the same offsets of `data`; false when the file
// ended early or could not be read.
bool readRange(int fd, char* data, int64_t at, int64_t length)
{
    while (length > 0) {
        const ssize_t got = ::pread(fd, data + at, size_t(length), off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        length -= got;
    }
    return true;
}
} // namespace

// What the readers of one file share: the chunking, how many chunks landed, whether one
// failed. `events` counts landed chunks and finished helpers, for the reporting thread to
// wait on.
struct FileLoaderRunnable::ReadState
{
    ReadState(TrackFile& file, int64_t size)
        : file(file)
        , size(size)
        , chunk(std::max<int64_t>(size / kChunks, 1))
        , chunks(int((size + chunk - 1) / chunk))
    { }

    // Chunks [first, last) from `fd`, each followed by `afterChunk`; stops at a failed read
    // or once the file is cancelled.
    template<typename AfterChunk> void readChunks(int fd, int first, int last, AfterChunk afterChunk)
    {
        if (first < last)
            ::posix_fadvise(
                fd, off_t(first * chunk), off_t(std::min(last * chunk, size) - first * chunk), POSIX_FADV_SEQUENTIAL);
        for (int c = first; c < last && !file.cancelled.load(std::memory_order_relaxed) && !failed.load(); ++c) {
            const int64_t at = c * chunk;
            if (!readRange(fd, file.data, at, std::min(chunk, size - at))) {
                failed.store(true);
                break;
            }
            chunksDone.fetch_add(1);
            events.release();
            afterChunk();
        }
    }

    TrackFile& file;
    const int64_t size;
    const int64_t chunk;
    const int chunks;
    std::atomic<int> chunksDone {0};
    QSemaphore events;
    std::atomic<int> helpersDone {0};
    std::atomic<bool> failed {false};
};

FileLoaderRunnable::FileLoaderRunnable(QSharedPointer<TrackFile> file, QString path, int64_t sizeLimit)
    : m_file(std::move(file))
    , m_path(std::move(path))
    , m_sizeLimit(sizeLimit)
{
    setAutoDelete(true);
}

void FileLoaderRunnable::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_USER_INITIATED);
    // Tags must not be written into the file while it is read.
    if (auto* tags = ITagWriter::installed())
        tags->setFileInUse(m_path, true);

    QString message;
    if (readInto(message)) {
        emit progress(m_path, 1.0f);
        m_file->loaded.store(!m_file->cancelled.load(), std::memory_order_release);
        emit done(m_path, true, QString());
    } else {
        m_file->failed.store(true, std::memory_order_release);
        emit done(m_path, false, message);
    }

    if (auto* tags = ITagWriter::installed()) {
        tags->setFileInUse(m_path, false);
        tags->writeAllTags(false);
    }
}

bool FileLoaderRunnable::readInto(QString& message)
{
    QFile file(m_path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        message = tr("File could not be open");
        return false;
    }
    const int64_t size = file.size();
    char* data = size < m_sizeLimit ? TrackBufferPool::allocate(size) : nullptr;
    if (!data) {
        message = tr("File to big to be loaded in RAM");
        return false;
    }
    m_file->data = data;
    m_file->size = size;

    // The chunks go to consecutive ranges of readers: this thread takes the first range and,
    // for a large file, helpers take the others. One thread alone copies at a fraction of
    // what the memory can take, as it must first fault in and clear every page it fills.
    ReadState state(*m_file, size);
    const int readers = size >= kParallelFrom ? std::clamp(QThread::idealThreadCount() / 2, 1, kMaxReaders) : 1;
    std::vector<std::unique_ptr<QThread>> helpers;
    for (int r = 1; r < readers; ++r) {
        const int first = int(int64_t(state.chunks) * r / readers);
        const int last = int(int64_t(state.chunks) * (r + 1) / readers);
        const QString path = m_path;
        helpers.emplace_back(QThread::create([&state, path, first, last] {
            quvara::sched::setThreadRole(quvara::sched::ROLE_USER_INITIATED);
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                state.failed.store(true);
            else
                state.readChunks(fd, first, last, [] {});
            if (fd >= 0)
                ::close(fd);
            state.helpersDone.fetch_add(1);
            state.events.release();
        }));
        quvara::sched::startThread(helpers.back().get());
    }

    int reported = 0;
    auto reportProgress = [&] {
        // One report per chunk read, by whichever reader: the fractions rise as they would
        // with the chunks read one after the other.
        for (const int done = state.chunksDone.load(); reported < done;) {
            ++reported;
            emit progress(m_path, float(double(std::min(int64_t(reported) * state.chunk, size)) / double(size)));
        }
    };
    state.readChunks(file.handle(), 0, int(int64_t(state.chunks) / readers), reportProgress);
    // The helpers' chunks are reported as they land.
    while (state.helpersDone.load() < int(helpers.size())) {
        state.events.acquire();
        reportProgress();
    }
    for (auto& helper : helpers)
        helper->wait();
    reportProgress();

    // A file that shrank while it was read would leave the buffer's tail undefined.
    if ((state.failed.load() || state.chunksDone.load() < state.chunks) && !m_file->cancelled.load()) {
        message = tr("File could not be open");
        return false;
    }
    return true;
}

} // namespace dj::audio
