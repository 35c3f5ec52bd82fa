/*
 * Builds small packs on disk and reads archives and folders back into memory, so that tests can
 * compare them byte for byte. readArchive goes through libarchive directly instead of the
 * program's own unpacking, which makes it an independent check on what was packed. snapshot relies
 * on readAll for the file contents.
 */
#include "PackFixture.h"

#include "support/WavFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

namespace packtest {

dj::AUDIOPackInfo makePack(const QString& folder, int samples, const QString& title)
{
    QDir().mkpath(folder);
    dj::AUDIOPackInfo pack;
    pack.mode = dj::SAMPLE_PACK_SAVE_EXPORT;
    pack.pack.title = title;
    pack.pack.artist = QStringLiteral("Someone");
    pack.quantizationSize = 2.0f;
    QList<dj::SampleInfo> page;
    for (int i = 0; i < samples; ++i) {
        dj::SampleInfo sample;
        sample.title = QStringLiteral("Sample %1").arg(i + 1);
        sample.file = folder + QStringLiteral("/s%1.wav").arg(i + 1);
        sample.bpm = 120.0f;
        sample.length = 1.0f;
        // Each file gets its own tone (220, 440, 660, 880 Hz), so contents differ and a swapped
        // sample shows in a comparison.
        quvara::test::writeSine(sample.file, 220.0 * (i + 1), 1.0);
        page.append(sample);
    }
    // Short pages are padded to four cells: two samples leave cells[0][2] and cells[0][3] empty
    // but present, so tests may assign to them.
    while (page.size() < 4)
        page.append(dj::SampleInfo {});
    pack.cells.append(page);
    return pack;
}

QList<Entry> readArchive(const QString& path, bool* complete)
{
    QList<Entry> entries;
    bool whole = false;
    archive* a = archive_read_new();
    archive_read_support_filter_all(a);
    archive_read_support_format_all(a);
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 10240) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        int header = ARCHIVE_OK;
        bool dataWhole = true;
        // The loop stops on the archive's end and on errors alike; the last header value tells
        // them apart below.
        while ((header = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
            Entry e;
            e.name = QString::fromUtf8(archive_entry_pathname_utf8(entry));
            e.perm = int(archive_entry_perm(entry));
            e.regular = archive_entry_filetype(entry) == AE_IFREG;
            char block[8192];
            la_ssize_t n = 0;
            while ((n = archive_read_data(a, block, sizeof block)) > 0)
                e.data.append(block, int(n));
            // Zero means the entry's data ended properly, a negative value that reading failed.
            // One failure keeps the flag false for good, though the entry is still added with what
            // was read.
            dataWhole = dataWhole && n == 0;
            entries.append(e);
        }
        whole = header == ARCHIVE_EOF && dataWhole;
    }
    archive_read_free(a);
    if (complete)
        *complete = whole;
    return entries;
}

QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden files are included so that leftovers show; empty folders leave no trace in the map.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readAll(path));
    }
    return files;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace packtest
