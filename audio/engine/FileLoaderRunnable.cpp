#include "audio/engine/FileLoaderRunnable.h"

#include "audio/engine/ITagWriter.h"
#include "core/sched.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <sys/mman.h>

namespace dj::audio {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;

// A buffer that free() releases. Large ones are aligned to and advised for huge pages:
// faulting in a 100 MB track page by page costs several times the read itself.
char* allocateBuffer(int64_t size)
{
    const size_t bytes = size_t(std::max<int64_t>(size, 1)); // an empty file still gets a buffer
    if (bytes < kHugePage)
        return static_cast<char*>(std::malloc(bytes));
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* data = std::aligned_alloc(kHugePage, rounded);
    if (data)
        ::madvise(data, rounded, MADV_HUGEPAGE);
    return static_cast<char*>(data);
}
} // namespace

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
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        message = tr("File could not be open");
        return false;
    }
    const int64_t size = file.size();
    char* data = size < m_sizeLimit ? allocateBuffer(size) : nullptr;
    if (!data) {
        message = tr("File to big to be loaded in RAM");
        return false;
    }
    m_file->data = data;
    m_file->size = size;

    const int64_t chunk = std::max<int64_t>(size / kChunks, 1);
    int64_t total = 0;
    while (total < size && !m_file->cancelled.load(std::memory_order_relaxed)) {
        const int64_t got = file.read(data + total, std::min(chunk, size - total));
        if (got <= 0)
            break;
        total += got;
        emit progress(m_path, float(double(total) / double(size)));
    }
    // A file that shrank while it was read would leave the buffer's tail undefined.
    if (total < size && !m_file->cancelled.load()) {
        message = tr("File could not be open");
        return false;
    }
    return true;
}

} // namespace dj::audio
