#pragma once

// The program's small wrapper over the archive library: write a 7-Zip archive from a list
// of files, extract an archive of any readable format, each with progress in percent.
// Extraction treats every archive as hostile (see ArchiveLimits).
#include <QString>
#include <string>
#include <vector>

struct CompressOperation
{
    std::string sourcePath; // local 8-bit encoding
    std::string archivePath; // UTF-8
    long long size = 0; // bytes, as planned
};

// Limits against hostile archives, in one place so tests can lower them.
struct ArchiveLimits
{
    long long maxEntries = 4096;
    long long maxEntryBytes = 1LL << 30;
    long long maxTotalBytes = 4LL << 30;
    int maxPathBytes = 1023; // destination plus entry path
    int maxComponentBytes = 255;

    // The limits in force (tests assign to it and restore the defaults).
    static ArchiveLimits& current();
};

class LibarchiveUtil
{
public:
    using ProgressFunction = void (*)(float percent, void* context);

    LibarchiveUtil(ProgressFunction progress, void* context);
    ~LibarchiveUtil();

    // Writes the archive under a temporary name beside the target and renames it over
    // the target only when complete: on failure nothing is left and an earlier file of
    // that name stays as it was. `totalSize` (bytes) is the 100 % mark.
    bool compress(const char* archivePath, std::vector<CompressOperation> operations, long long totalSize);
    // Extracts every entry below the prefix (a UTF-8 folder path ending with "/"). Only
    // regular files and folders inside the prefix are written; success only when the end
    // of the archive is reached. `archiveSize` (bytes) is the 100 % mark.
    bool extractUtf8(char* archivePath, char* destinationPrefix, long long archiveSize);
    // Reports the bytes read from the archive so far; the context is the extraction's record.
    static void progress_func(void* context);

    // Why the last operation failed (names the file or the entry).
    QString lastError() const { return m_error; }

    // Test seam: writes into archives fail once this many bytes were written (-1: never).
    static void setWriteFailureAfterBytes(long long bytes);

private:
    bool fail(const QString& reason);

    ProgressFunction m_progress = nullptr;
    void* m_context = nullptr;
    QString m_error;
};
