/*
 * Packs files into a 7-Zip archive and unpacks archives into an existing folder, block by block
 * through libarchive. compress() fills a temporary file beside the target and renames it into
 * place at the end, so a failed run leaves an older archive of that name untouched. extractUtf8()
 * checks each entry's type, path and size before writing it and counts the real bytes as they
 * arrive; if it fails midway, what was already written stays in the folder. Both clear m_error
 * first and leave through fail(), which stores the reason and returns false.
 */
#include "tools/samplepack/LibarchiveUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <archive.h>
#include <archive_entry.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kWriteBlockBytes = 8192;
constexpr size_t kReadBlockBytes = 10240;
// Extracted data is copied in blocks of this size: small enough to count against the limits
// within one block, large enough that the per-block calls and progress reports cost nothing.
constexpr size_t kCopyBlockBytes = 64 * 1024;

// Byte count after which archive writing is made to fail; negative means no such limit. It is
// shared by all instances in the process, hence atomic.
std::atomic<long long> g_writeFailureAfter {-1};

// What writeCallback gets as its client data. The descriptor is borrowed from the temporary file
// and is not closed through this struct.
struct WriteTarget
{
    int fd = -1;
    long long written = 0;
};

// Hands libarchive's output to the descriptor. It reports either the full length or -1, since
// short writes are completed in the loop.
la_ssize_t writeCallback(struct archive*, void* clientData, const void* buffer, size_t length)
{
    auto* target = static_cast<WriteTarget*>(clientData);
    const long long limit = g_writeFailureAfter.load();
    // Tested before writing, so a refused block leaves no bytes behind. With a limit of 10000 and
    // 8192 bytes written, a block of 4096 would reach 12288 and fails as if the disk were full.
    if (limit >= 0 && target->written + (long long)length > limit) {
        errno = ENOSPC;
        return -1;
    }
    const char* data = static_cast<const char*>(buffer);
    size_t left = length;
    while (left > 0) {
        const ssize_t n = ::write(target->fd, data, left);
        if (n < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR)
                continue;
            return -1;
        }
        data += n;
        left -= size_t(n);
    }
    target->written += (long long)length;
    return la_ssize_t(length);
}

// Serves both the 7-Zip writer and the writer that puts extracted files on disk.
struct ArchiveWriteDeleter
{
    void operator()(archive* a) const { archive_write_free(a); }
};
struct ArchiveReadDeleter
{
    void operator()(archive* a) const { archive_read_free(a); }
};
// Only for entries created here. The entry that archive_read_next_header hands out belongs to the
// reader and must not be freed.
struct EntryDeleter
{
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using WriteHandle = std::unique_ptr<archive, ArchiveWriteDeleter>;
using ReadHandle = std::unique_ptr<archive, ArchiveReadDeleter>;

// Everything progress_func needs, passed through its single pointer. The pointers are borrowed and
// hold only during one extractUtf8 call.
struct ExtractProgress
{
    archive* handle = nullptr;
    long long archiveSize = 0;
    LibarchiveUtil* wrapper = nullptr;
    LibarchiveUtil::ProgressFunction function = nullptr;
    void* context = nullptr;
};

// The entry's path split into components; empty when it is absolute, climbs with "..",
// or has an empty or over-long component.
QStringList safeComponents(const QByteArray& utf8, int maxComponentBytes, QString* reason)
{
    if (utf8.isEmpty()) {
        *reason = QStringLiteral("an entry has no name");
        return {};
    }
    // A backslash is refused anywhere in the name, not just at its start.
    if (utf8.startsWith('/') || utf8.contains('\\')) {
        *reason = QStringLiteral("the entry \"%1\" has an absolute or foreign path").arg(QString::fromUtf8(utf8));
        return {};
    }
    QStringList parts;
    for (const QByteArray& part : utf8.split('/')) {
        // Skipped, not refused: "kits//./kick.wav" yields "kits" and "kick.wav", and the trailing
        // slash of a folder entry does no harm.
        if (part.isEmpty() || part == ".")
            continue;
        // Refused even where the path would end up inside again, as in "a/../b".
        if (part == "..") {
            *reason = QStringLiteral("the entry \"%1\" leaves its folder").arg(QString::fromUtf8(utf8));
            return {};
        }
        // Counts UTF-8 bytes, not characters: an "é" stored as one code point takes two.
        if (part.size() > maxComponentBytes) {
            *reason = QStringLiteral("an entry name is longer than %1 bytes").arg(maxComponentBytes);
            return {};
        }
        parts << QString::fromUtf8(part);
    }
    // Reached by names such as "./". The caller takes an empty list as a refusal and shows the
    // reason, so one must be set.
    if (parts.isEmpty())
        *reason = QStringLiteral("the entry \"%1\" has no name").arg(QString::fromUtf8(utf8));
    return parts;
}

// Compares text only, so both paths must already be canonical. The added slash keeps
// "/music/kits2" from counting as inside "/music/kit" or "/music/kits".
bool isInside(const QString& canonicalFolder, const QString& path)
{
    return path == canonicalFolder || path.startsWith(canonicalFolder + QLatin1Char('/'));
}

} // namespace

// Hands out the one shared object by reference, so a change made through it applies to extractions
// started later.
ArchiveLimits& ArchiveLimits::current()
{
    static ArchiveLimits limits;
    return limits;
}

LibarchiveUtil::LibarchiveUtil(ProgressFunction progress, void* context)
    : m_progress(progress)
    , m_context(context)
{
}

LibarchiveUtil::~LibarchiveUtil() = default;

void LibarchiveUtil::setWriteFailureAfterBytes(long long bytes)
{
    g_writeFailureAfter = bytes;
}

bool LibarchiveUtil::fail(const QString& reason)
{
    m_error = reason;
    return false;
}

// Each operation's size must equal the file's real length, or packing fails. totalSize is used
// only for the progress percentage.
bool LibarchiveUtil::compress(const char* archivePath, std::vector<CompressOperation> operations, long long totalSize)
{
    m_error.clear();
    const QString target = QString::fromUtf8(archivePath);
    const QFileInfo targetInfo(target);
    if (target.isEmpty() || targetInfo.fileName().isEmpty())
        return fail(QStringLiteral("no archive name"));

    // Lies in the target's folder so that the final rename stays on one file system. For "kit.7z"
    // the name is ".kit.7z." plus six generated characters. Until auto-removal is switched off at
    // the end, each early return deletes it.
    QTemporaryFile partial(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName()
        + QStringLiteral(".XXXXXX"));
    if (!partial.open())
        return fail(QStringLiteral("cannot write into %1").arg(QDir::toNativeSeparators(targetInfo.absolutePath())));

    // Declared before the handle: freeing an unfinished handle still writes through it.
    WriteTarget sink {partial.handle(), 0};
    WriteHandle handle(archive_write_new());
    if (!handle)
        return fail(QStringLiteral("out of memory"));
    if (archive_write_set_format_7zip(handle.get()) != ARCHIVE_OK
        || archive_write_open(handle.get(), &sink, nullptr, &writeCallback, nullptr) != ARCHIVE_OK)
        return fail(QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(target)));

    long long written = 0;
    std::vector<char> block(kWriteBlockBytes);
    for (const CompressOperation& op : operations) {
        const QString sourceName = QString::fromLocal8Bit(op.sourcePath.c_str());
        FILE* source = std::fopen(op.sourcePath.c_str(), "rb");
        if (!source)
            return fail(QStringLiteral("cannot read %1").arg(QDir::toNativeSeparators(sourceName)));
        // Takes over the file at once, so that each return below closes it.
        std::unique_ptr<FILE, int (*)(FILE*)> closer(source, &std::fclose);

        std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
        archive_entry_update_pathname_utf8(entry.get(), op.archivePath.c_str());
        // The size goes into the header before any data is read, which is why the loop below holds
        // the file to exactly this many bytes.
        archive_entry_set_size(entry.get(), op.size);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        if (archive_write_header(handle.get(), entry.get()) != ARCHIVE_OK)
            return fail(QStringLiteral("cannot add %1").arg(QDir::toNativeSeparators(sourceName)));

        long long fileBytes = 0;
        for (;;) {
            const size_t n = std::fread(block.data(), 1, block.size(), source);
            if (n > 0) {
                // Catches a file that grew. With a size of 10000 the reads give 8192 and 1808; one
                // extra byte makes the second read 1809, and 10001 is refused before it is
                // written.
                if (fileBytes + (long long)n > op.size)
                    return fail(QStringLiteral("%1 changed while packing").arg(QDir::toNativeSeparators(sourceName)));
                if (archive_write_data(handle.get(), block.data(), n) != la_ssize_t(n))
                    return fail(QStringLiteral("cannot write %1").arg(QDir::toNativeSeparators(target)));
                fileBytes += (long long)n;
                written += (long long)n;
                // Counts over all files together: 8192 of 32768 bytes reports 25. A total of zero
                // gives no reports and so no division by zero.
                if (m_progress && totalSize > 0)
                    m_progress(float(double(written) / double(totalSize) * 100.0), m_context);
            }
            // A short read means either the end or an error, and ferror() below tells them apart.
            // A file of exactly 8192 bytes needs a second read, which returns 0.
            if (n < block.size())
                break;
        }
        if (std::ferror(source))
            return fail(QStringLiteral("cannot read %1").arg(QDir::toNativeSeparators(sourceName)));
        // Catches a file that shrank, which the test inside the loop cannot see.
        if (fileBytes != op.size)
            return fail(QStringLiteral("%1 changed while packing").arg(QDir::toNativeSeparators(sourceName)));
        if (archive_write_finish_entry(handle.get()) != ARCHIVE_OK)
            return fail(QStringLiteral("cannot write %1").arg(QDir::toNativeSeparators(target)));
    }
    // Closing writes out what libarchive still holds, including the archive's table of entries, so
    // its result counts as much as that of the data writes. The sync comes before the rename so
    // that the final name is not given to data that has not reached the disk.
    if (archive_write_close(handle.get()) != ARCHIVE_OK || ::fsync(partial.handle()) != 0)
        return fail(QStringLiteral("cannot write %1").arg(QDir::toNativeSeparators(target)));
    handle.reset();

    // A QTemporaryFile starts out accessible to its owner only; this gives the archive ordinary
    // read permissions.
    partial.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray partialName = QFile::encodeName(partial.fileName());
    // Replaces an existing archive of that name in one step.
    if (::rename(partialName.constData(), QFile::encodeName(targetInfo.absoluteFilePath()).constData()) != 0)
        return fail(QStringLiteral("cannot write %1").arg(QDir::toNativeSeparators(target)));
    partial.setAutoRemove(false);
    return true;
}

// Measures progress by the packed bytes read from the archive file, not by the unpacked output, so
// archiveSize must be the size of the archive itself: 5000 bytes read of 20000 gives 25. Without a
// function or a positive size it does nothing.
void LibarchiveUtil::progress_func(void* context)
{
    auto* record = static_cast<ExtractProgress*>(context);
    if (!record || !record->wrapper || !record->function || record->archiveSize <= 0)
        return;
    const long long bytes = archive_filter_bytes(record->handle, -1);
    record->function(float(double(bytes) / (double(record->archiveSize) / 100.0)), record->context);
}

bool LibarchiveUtil::extractUtf8(char* archivePath, char* destinationPrefix, long long archiveSize)
{
    m_error.clear();
    // A copy, so that one extraction keeps the same limits from start to end.
    const ArchiveLimits limits = ArchiveLimits::current();
    const QString archiveName = QDir::toNativeSeparators(QString::fromUtf8(archivePath));
    const QString prefix = QString::fromUtf8(destinationPrefix);
    // The canonical path is empty when the folder does not exist, so a missing destination is
    // refused below, not created. The prefix must also end with a slash.
    const QString folder = QFileInfo(prefix).canonicalFilePath();
    if (!prefix.endsWith(QLatin1Char('/')) || folder.isEmpty() || !QFileInfo(folder).isDir())
        return fail(QStringLiteral("the destination folder is missing"));

    // Opened without blocking so a FIFO cannot hold the thread, then checked to be a file.
    const int fd = ::open(QFile::encodeName(QString::fromUtf8(archivePath)).constData(),
        O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("cannot open %1").arg(archiveName));
    struct stat info {};
    // Asks about the open descriptor rather than the path, so the file tested is the very one that
    // is read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("%1 is not a file").arg(archiveName));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // archive_read_open_fd does not close the descriptor, so this does. Being declared before the
    // reader, it is destroyed after it, and the descriptor outlives its user.
    std::unique_ptr<int, void (*)(int*)> fdCloser(new int(fd), [](int* p) {
        ::close(*p);
        delete p;
    });

    ReadHandle reader(archive_read_new());
    if (!reader)
        return fail(QStringLiteral("out of memory"));
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    if (archive_read_open_fd(reader.get(), fd, kReadBlockBytes) != ARCHIVE_OK)
        return fail(QStringLiteral("%1 is not a readable archive").arg(archiveName));

    WriteHandle writer(archive_write_disk_new());
    if (!writer)
        return fail(QStringLiteral("out of memory"));
    // No owners, permissions or times are restored. Absolute entry names are refused below:
    // the writer's own absolute-path check would also refuse the destination prefix, which is
    // canonical (no links) so the symbolic-link check holds along the whole target path.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);

    ExtractProgress record {reader.get(), archiveSize, this, m_progress, m_context};
    const QByteArray folderUtf8 = (folder + QLatin1Char('/')).toUtf8();
    std::vector<char> block(kCopyBlockBytes);
    long long entries = 0;
    long long total = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int header = archive_read_next_header(reader.get(), &entry);
        if (header == ARCHIVE_EOF)
            break;
        // A warning still delivers a usable entry, so extraction goes on.
        if (header != ARCHIVE_OK && header != ARCHIVE_WARN)
            return fail(QStringLiteral("%1 is damaged: %2")
                    .arg(archiveName, QString::fromUtf8(archive_error_string(reader.get()))));
        // Folders count too. With a limit of 3 the third entry passes and the fourth fails.
        if (++entries > limits.maxEntries)
            return fail(QStringLiteral("%1 holds more than %2 entries").arg(archiveName).arg(limits.maxEntries));

        const char* utf8 = archive_entry_pathname_utf8(entry);
        // Falls back to the raw name when there is no UTF-8 form. With neither, the array is empty
        // and safeComponents refuses it.
        const QByteArray name = utf8 ? QByteArray(utf8) : QByteArray(archive_entry_pathname(entry));
        const mode_t type = archive_entry_filetype(entry);
        // Links are refused because a later entry could be written through one to a place outside
        // the folder; devices, pipes and sockets fail the type test.
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) || (type != AE_IFREG && type != AE_IFDIR))
            return fail(QStringLiteral("the entry \"%1\" is not a plain file").arg(QString::fromUtf8(name)));
        QString reason;
        const QStringList parts = safeComponents(name, limits.maxComponentBytes, &reason);
        if (parts.isEmpty())
            return fail(reason);
        // Rebuilt from the checked components, never from the raw name. The limit below covers the
        // whole path, destination folder included.
        const QByteArray targetUtf8 = folderUtf8 + parts.join(QLatin1Char('/')).toUtf8();
        if (targetUtf8.size() > limits.maxPathBytes)
            return fail(QStringLiteral("the entry \"%1\" has a path longer than %2 bytes")
                    .arg(QString::fromUtf8(name))
                    .arg(limits.maxPathBytes));
        // Refuses early on the declared size, which may be absent or untrue; the loop below
        // therefore counts the real bytes as well.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.maxEntryBytes)
            return fail(QStringLiteral("the entry \"%1\" is too large").arg(QString::fromUtf8(name)));

        // Replaces the entry's own path, which is why the messages below use the copy taken in
        // name.
        archive_entry_copy_pathname(entry, targetUtf8.constData());
        // Fixed modes take the place of whatever the archive stores, so execute or set-user-ID
        // bits are not carried over.
        archive_entry_set_perm(entry, type == AE_IFDIR ? 0755 : 0644);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return fail(QStringLiteral("cannot write \"%1\": %2")
                    .arg(QString::fromUtf8(name), QString::fromUtf8(archive_error_string(writer.get()))));
        // The folders the disk writer made on the way must still lie inside.
        const QString target = QString::fromUtf8(targetUtf8);
        const QString parent = QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath();
        // Can only be tested after the header is written, since that creates the missing parent
        // folders. A parent that does not resolve is refused too.
        if (parent.isEmpty() || !isInside(folder, parent))
            return fail(QStringLiteral("the entry \"%1\" leaves its folder").arg(QString::fromUtf8(name)));

        long long entryBytes = 0;
        for (;;) {
            // Returns 0 at the end of the entry, which for a folder or an empty file is the first
            // call.
            const la_ssize_t n = archive_read_data(reader.get(), block.data(), block.size());
            if (n == 0)
                break;
            if (n < 0)
                return fail(QStringLiteral("%1 is damaged: %2")
                        .arg(archiveName, QString::fromUtf8(archive_error_string(reader.get()))));
            // Both limits are tested before the block is written. With an entry limit of 100000, a
            // block of 65536 passes and a following one of 34465 would make 100001 and fails.
            if (entryBytes + n > limits.maxEntryBytes)
                return fail(QStringLiteral("the entry \"%1\" is too large").arg(QString::fromUtf8(name)));
            if (total + n > limits.maxTotalBytes)
                return fail(QStringLiteral("%1 unpacks to more than %2 bytes").arg(archiveName).arg(limits.maxTotalBytes));
            if (archive_write_data(writer.get(), block.data(), size_t(n)) != n)
                return fail(QStringLiteral("cannot write \"%1\": %2")
                        .arg(QString::fromUtf8(name), QString::fromUtf8(archive_error_string(writer.get()))));
            entryBytes += n;
            total += n;
            // Runs once per copied block, so folders and empty files bring no report.
            progress_func(&record);
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return fail(QStringLiteral("cannot write \"%1\": %2")
                    .arg(QString::fromUtf8(name), QString::fromUtf8(archive_error_string(writer.get()))));
    }
    // An archive that opens but holds no entries counts as a failure, not as an extraction with
    // nothing to do.
    if (entries == 0)
        return fail(QStringLiteral("%1 is empty").arg(archiveName));
    // The disk writer may put off some work, such as folder modes, until it is closed, so success
    // is known only after this.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return fail(QStringLiteral("cannot finish writing the files"));
    return true;
}
