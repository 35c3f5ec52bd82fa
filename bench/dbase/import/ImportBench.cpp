// The foreign-collection readers against bare passes over the same data, in the same run:
// `ratio` is the reader's time over the bare pass's. Inputs are generated here, in a
// temporary folder; the tracks' files are absent, except for the export's.
#include "BenchSupport.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/import/ITunesImporter.h"
#include "dbase/import/RekordboxThread.h"
#include "dbase/import/SeratoCrateThread.h"
#include "../LibraryGenerator.h"
#include "tests/dbase/import/SeratoFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <vector>

namespace {

// HOME is private before anything reads it.
const bool g_headless = !quvara::bench::privateHome().path().isEmpty();

QCoreApplication& app()
{
    return quvara::bench::coreApplication("quvara_dbase_import_bench");
}

// A collection of `tracks` tracks (four cues and one tempo each) and 200 playlists of 500
// entries, half by TrackID and half by location.
QString rekordboxCollection(int tracks)
{
    const QString path = quvara::bench::privateHome().path() + QStringLiteral("/collection-%1.xml").arg(tracks);
    if (QFile::exists(path))
        return path;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    const auto location = [](int i) {
        return QByteArray("file://localhost") + quvara::bench::privateHome().path().toUtf8() + "/music/Artist%20" + QByteArray::number(i % 997)
            + "/Track%20" + QByteArray::number(i) + ".mp3";
    };
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DJ_PLAYLISTS Version=\"1.0.0\"><PRODUCT Name=\"x\"/>\n"
            "<COLLECTION Entries=\"" + QByteArray::number(tracks) + "\">\n");
    for (int i = 0; i < tracks; ++i) {
        QByteArray t = "<TRACK TrackID=\"" + QByteArray::number(i + 1) + "\" Name=\"Track " + QByteArray::number(i)
            + "\" Artist=\"Artist " + QByteArray::number(i % 997) + "\" Album=\"Album " + QByteArray::number(i % 5000)
            + "\" Kind=\"MP3 File\" TotalTime=\"245\" AverageBpm=\"124.00\" SampleRate=\"44100\" Rating=\"153\" "
              "Tonality=\"8A\" Location=\"" + location(i) + "\">\n";
        for (int c = 0; c < 4; ++c)
            t += "  <POSITION_MARK Name=\"\" Type=\"0\" Start=\"" + QByteArray::number(10 + 30 * c) + ".250\" Num=\""
                + QByteArray::number(c) + "\" Red=\"230\" Green=\"40\" Blue=\"40\"/>\n";
        t += "  <TEMPO Inizio=\"0.025\" Bpm=\"124.00\" Metro=\"4/4\" Battito=\"1\"/>\n</TRACK>\n";
        f.write(t);
    }
    f.write("</COLLECTION>\n<PLAYLISTS><NODE Type=\"0\" Name=\"ROOT\">\n");
    for (int p = 0; p < 200; ++p) {
        const bool byPath = p % 2 == 1;
        f.write("<NODE Type=\"1\" Name=\"List " + QByteArray::number(p) + "\" KeyType=\"" + (byPath ? "1" : "0")
            + "\" Entries=\"500\">");
        for (int e = 0; e < 500; ++e) {
            const int i = (p * 500 + e) % tracks;
            f.write("<TRACK Key=\"" + (byPath ? location(i) : QByteArray::number(i + 1)) + "\"/>");
        }
        f.write("</NODE>\n");
    }
    f.write("</NODE></PLAYLISTS>\n</DJ_PLAYLISTS>\n");
    return path;
}

// Reads to the end touching every attribute, building nothing.
int64_t barePass(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&f);
    int64_t touched = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            for (const QXmlStreamAttribute& a : reader.attributes())
                touched += a.value().size();
        }
    }
    return touched;
}

// Each iteration: `bare`, then `prepare` (untimed), then `import` (true when it succeeded),
// timed apart; the import's time is the benchmark's. `ratio` is the quotient of the medians
// of the wall-clock times, `cpu_ratio` that of the process's CPU seconds (the main thread
// waits idle while a reader thread works), which a busy machine disturbs less. Memory, from
// the resident size before the import (free memory handed back first): `peak_MB` is the rise
// of the resident peak during it, `kept_MB` what it left behind (the records it handed on),
// and `above_kept_MB` the difference, what the import needed beyond its records.
template<typename Bare, typename Import, typename Prepare>
void compareWithBarePass(benchmark::State& state, Bare&& bare, Import&& import, Prepare&& prepare)
{
    std::vector<double> bareSeconds, importSeconds, bareCpu, importCpu;
    long peakKb = 0;
    long keptKb = 0;
    long aboveKeptKb = 0;
    bool peakReset = true;
    for (auto _ : state) {
        double cpu = quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        bareSeconds.push_back(quvara::bench::secondsOf(bare));
        bareCpu.push_back(quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu);
        prepare();
        malloc_trim(0);
        peakReset = quvara::bench::resetPeakResident() && peakReset;
        const long before = quvara::bench::residentKiB();
        bool ok = false;
        cpu = quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        importSeconds.push_back(quvara::bench::secondsOf([&] { ok = import(); }));
        importCpu.push_back(quvara::bench::cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu);
        const long peak = quvara::bench::peakResidentKiB();
        malloc_trim(0);
        const long after = quvara::bench::residentKiB();
        peakKb = std::max(peakKb, peak - before);
        keptKb = std::max(keptKb, after - before);
        aboveKeptKb = std::max(aboveKeptKb, peak - std::max(after, before));
        state.SetIterationTime(importSeconds.back());
        if (!ok)
            state.SkipWithError("the import failed");
    }
    using quvara::bench::median;
    state.counters["bare_s"] = median(bareSeconds);
    state.counters["import_s"] = median(importSeconds);
    state.counters["ratio"] = median(importSeconds) / std::max(median(bareSeconds), 1e-9);
    state.counters["cpu_ratio"] = median(importCpu) / std::max(median(bareCpu), 1e-9);
    state.counters["bare_cpu_s"] = median(bareCpu);
    state.counters["import_cpu_s"] = median(importCpu);
    if (peakReset) {
        state.counters["peak_MB"] = double(peakKb) / 1024.0;
        state.counters["kept_MB"] = double(keptKb) / 1024.0;
        state.counters["above_kept_MB"] = double(aboveKeptKb) / 1024.0;
    }
}

template<typename Bare, typename Import> void compareWithBarePass(benchmark::State& state, Bare&& bare, Import&& import)
{
    compareWithBarePass(state, std::forward<Bare>(bare), std::forward<Import>(import), [] {});
}

// One rekordbox job to its end: true when it succeeded.
bool runRekordbox(const QString& path, bool exportMode)
{
    dj::dbase::RekordboxThread thread(nullptr, path, exportMode);
    bool ok = false;
    QObject::connect(&thread, &dj::dbase::RekordboxThread::jobFinished, [&](bool done, QString) { ok = done; });
    thread.start();
    thread.wait();
    QCoreApplication::processEvents();
    return ok;
}

void BM_RekordboxImport(benchmark::State& state)
{
    app();
    dj::dbase::FPlaylistDatabase::getInstance();
    const QString path = rekordboxCollection(int(state.range(0)));
    auto* library = dj::dbase::FPlaylistDatabase::getInstance();
    // The collection the last import handed on goes first: each run reads as the first import
    // of a session does, and its peak holds one collection, not two.
    compareWithBarePass(
        state, [&] { benchmark::DoNotOptimize(barePass(path)); }, [&] { return runRekordbox(path, false); },
        [&] { library->setRb({}, {}); });
    state.counters["ratio_bound"] = 3;
    state.counters["above_kept_MB_bound"] = 64;
}
BENCHMARK(BM_RekordboxImport)->Arg(100000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// A library plist of `tracks` tracks and 100 playlists of 1,000 entries.
QString itunesLibrary(int tracks)
{
    const QString path = quvara::bench::privateHome().path() + QStringLiteral("/library-%1.xml").arg(tracks);
    if (QFile::exists(path))
        return path;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            "<key>Major Version</key><integer>1</integer>\n<key>Tracks</key>\n<dict>\n");
    for (int i = 1; i <= tracks; ++i) {
        const QByteArray id = QByteArray::number(i);
        f.write("<key>" + id + "</key>\n<dict>\n<key>Track ID</key><integer>" + id
            + "</integer>\n<key>Name</key><string>Track " + id + "</string>\n<key>Artist</key><string>Artist "
            + QByteArray::number(i % 997) + "</string>\n<key>Album</key><string>Album " + QByteArray::number(i % 5000)
            + "</string>\n<key>Genre</key><string>House</string>\n<key>Kind</key><string>MPEG audio file</string>\n"
              "<key>Total Time</key><integer>245000</integer>\n<key>BPM</key><integer>124</integer>\n"
              "<key>Rating</key><integer>80</integer>\n<key>Persistent ID</key><string>"
            + QByteArray::number(0x1000000000LL + i, 16).toUpper() + "</string>\n<key>Location</key><string>file://"
            + quvara::bench::privateHome().path().toUtf8() + "/music/Track%20" + id + ".mp3</string>\n</dict>\n");
    }
    f.write("</dict>\n<key>Playlists</key>\n<array>\n");
    for (int p = 0; p < 100; ++p) {
        f.write("<dict>\n<key>Name</key><string>List " + QByteArray::number(p) + "</string>\n<key>Playlist ID</key><integer>"
            + QByteArray::number(100000 + p) + "</integer>\n<key>Playlist Persistent ID</key><string>"
            + QByteArray::number(0x2000000000LL + p, 16).toUpper() + "</string>\n<key>Playlist Items</key>\n<array>\n");
        for (int e = 0; e < 1000; ++e)
            f.write("<dict><key>Track ID</key><integer>" + QByteArray::number((p * 1000 + e) % tracks + 1)
                + "</integer></dict>\n");
        f.write("</array>\n</dict>\n");
    }
    f.write("</array>\n</dict>\n</plist>\n");
    return path;
}

void BM_ITunesImport(benchmark::State& state)
{
    app();
    const QString path = itunesLibrary(int(state.range(0)));
    compareWithBarePass(state, [&] { benchmark::DoNotOptimize(barePass(path)); }, [&] {
        dj::dbase::ITunesImporter importer;
        QEventLoop loop;
        bool ok = false;
        QObject::connect(&importer, &dj::dbase::ITunesImporter::importSucceeded, &loop, [&] {
            ok = true;
            loop.quit();
        });
        QObject::connect(&importer, &dj::dbase::ITunesImporter::importFailed, &loop, &QEventLoop::quit);
        importer.setPath(path);
        importer.startImporting();
        if (importer.importing())
            loop.exec();
        return ok;
    });
    state.counters["ratio_bound"] = 3;
}
BENCHMARK(BM_ITunesImport)->Arg(100000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// A generated library of `tracks` tracks whose files exist (empty), loaded, with `playlists`
// playlists of 500 tracks: the export writes only tracks whose file is there.
void loadLibraryWithFiles(int tracks, int playlists)
{
    const QString root = quvara::bench::privateHome().path() + QStringLiteral("/export-music/");
    // The loader reads the library file in the user folder.
    const QString file = dj::get_user_directory() + QStringLiteral("/Quvara.db");
    QDir().mkpath(dj::get_user_directory());
    quvara::bench::generateLibrary(file, tracks);
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("export-paths"));
        db.setDatabaseName(file);
        db.open();
        // The generated tracks' folder moves under root, in the tracks and in what refers to them.
        for (const char* sql : {"UPDATE tracks SET filepath = :root, absolutepath = :root || filename",
                 "UPDATE trackBeats SET trackId = :root || substr(trackId, length(:from) + 1)",
                 "UPDATE trackCues SET trackId = :root || substr(trackId, length(:from) + 1)"}) {
            QSqlQuery query(db);
            query.prepare(QString::fromLatin1(sql));
            query.bindValue(QStringLiteral(":root"), root);
            if (QString::fromLatin1(sql).contains(QLatin1String(":from")))
                query.bindValue(QStringLiteral(":from"), QStringLiteral("/home/dj/Music/Album/"));
            query.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("export-paths"));
    QDir().mkpath(root);
    for (int i = 0; i < tracks; ++i)
        QFile(root + QStringLiteral("Track %1.mp3").arg(i)).open(QIODevice::WriteOnly);
    auto* library = dj::dbase::FPlaylistDatabase::getInstance();
    library->LoadTracksFromDb(nullptr, nullptr);
    for (int p = 0; p < playlists; ++p) {
        auto list = dj::dbase::InternalPlaylistPtr::create(
            dj::dbase::PLAYLIST_TYPE_PLAYLIST, QStringLiteral("#"), QStringLiteral("List %1").arg(p), QString());
        for (int e = 0; e < 500; ++e)
            list->AppendTrack(library->m_allTracksValue(root + QStringLiteral("Track %1.mp3").arg((p * 500 + e) % tracks)));
        library->SaveInternalPlayListToDb(list);
    }
}

// A written document as prepared strings: element and attribute names by index, the values
// in order, and for each collection track the path to stat.
struct PreparedDocument
{
    QList<QString> names;
    // Per element: its name, its attribute count, then name indexes; -1 closes an element.
    QList<int> ops;
    QList<QString> values;
    QList<QString> trackFiles;
};

PreparedDocument prepare(const QString& path)
{
    PreparedDocument document;
    QHash<QString, int> index;
    const auto nameOf = [&](QStringView name) {
        const QString text = name.toString();
        const auto it = index.constFind(text);
        if (it != index.cend())
            return *it;
        document.names.append(text);
        return *index.insert(text, int(document.names.size() - 1));
    };
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&file);
    bool inCollection = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes attributes = xml.attributes();
            document.ops << nameOf(xml.name()) << int(attributes.size());
            for (const QXmlStreamAttribute& a : attributes) {
                document.ops << nameOf(a.name());
                document.values << a.value().toString();
            }
            if (xml.name() == QLatin1String("COLLECTION"))
                inCollection = true;
            if (inCollection && xml.name() == QLatin1String("TRACK"))
                document.trackFiles << QUrl::fromPercentEncoding(
                    attributes.value(QLatin1String("Location")).mid(16).toUtf8());
        } else if (token == QXmlStreamReader::EndElement) {
            document.ops << -1;
            if (xml.name() == QLatin1String("COLLECTION"))
                inCollection = false;
        }
    }
    return document;
}

// Writes the prepared document as the export writes its own, with one stat per track.
void bareWrite(const QString& path, const PreparedDocument& document)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("<?xml version=\"1.0\"?>\n");
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    qint64 present = 0;
    for (const QString& track : document.trackFiles)
        present += QFileInfo(track).isFile() ? 1 : 0;
    benchmark::DoNotOptimize(present);
    qsizetype value = 0;
    for (qsizetype at = 0; at < document.ops.size();) {
        const int op = document.ops[at++];
        if (op < 0) {
            xml.writeEndElement();
            continue;
        }
        xml.writeStartElement(document.names[op]);
        for (int n = document.ops[at++]; n > 0; --n)
            xml.writeAttribute(document.names[document.ops[at++]], document.values[value++]);
    }
    xml.writeEndDocument();
}

void BM_RekordboxExport(benchmark::State& state)
{
    app();
    const int tracks = int(state.range(0));
    loadLibraryWithFiles(tracks, 50);
    const QString bare = quvara::bench::privateHome().path() + QStringLiteral("/bare-export.xml");
    const QString target = quvara::bench::privateHome().path() + QStringLiteral("/export.xml");
    // The bare writer's strings are the export's own, taken from a first export.
    if (!runRekordbox(target, true)) {
        state.SkipWithError("the first export failed");
        return;
    }
    const PreparedDocument document = prepare(target);
    compareWithBarePass(state, [&] { bareWrite(bare, document); }, [&] {
        QFile::remove(target);
        return runRekordbox(target, true);
    });
    state.counters["MB_written"] = double(QFileInfo(target).size()) / 1e6;
    state.counters["bare_MB"] = double(QFileInfo(bare).size()) / 1e6;
    state.counters["tracks"] = double(document.trackFiles.size());
    state.counters["ratio_bound"] = 2;
    state.counters["peak_MB_bound"] = 64;
}
BENCHMARK(BM_RekordboxExport)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// `crates` crates of `entries` entries over crates × entries distinct MP3 files of about
// 200 kB (a tag with a marker frame of four cues, then sparse audio), in the crate folder
// under the music folder as the other program keeps it. Returns the crate folder.
QString seratoLibrary(int crates, int entries, QStringList& trackFiles)
{
    const QString home = quvara::bench::privateHome().path();
    const QString folder = home + QStringLiteral("/Music/_Serato_/Subcrates");
    QDir().mkpath(folder);
    QList<quvara::test::SeratoCue> cues;
    for (int c = 0; c < 4; ++c)
        cues.append({c, quint32(10000 + 30000 * c), QByteArray("\xCC\x00\x00", 3), "Cue " + QByteArray::number(c)});
    const QByteArray tag = quvara::test::markersFile(cues, 4);
    for (int c = 0; c < crates; ++c) {
        QStringList paths;
        for (int e = 0; e < entries; ++e) {
            const int i = c * entries + e;
            const QString file = home + QStringLiteral("/serato-music/Artist %1/Track %2.mp3").arg(i % 97).arg(i);
            QDir().mkpath(QFileInfo(file).path());
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            out.write(tag);
            out.resize(200 * 1024);
            trackFiles << file;
            paths << file.mid(1);
        }
        quvara::test::writeBytes(folder + QStringLiteral("/Crate %1.crate").arg(c), quvara::test::crateFile(paths));
    }
    return folder;
}

// Each file's ID3 tag read bare: open, the 10-byte header, the tag body. The bytes read.
qint64 bareTags(const QStringList& files)
{
    qint64 read = 0;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray header = file.read(10);
        if (header.size() < 10)
            continue;
        const auto* h = reinterpret_cast<const uchar*>(header.constData());
        const qint64 size = (qint64(h[6]) << 21) | (qint64(h[7]) << 14) | (qint64(h[8]) << 7) | qint64(h[9]);
        read += file.read(size).size();
    }
    return read;
}

// The whole crate import, crates, marker tags and the library's changes, against the bare
// tag reads above.
void BM_SeratoCrates(benchmark::State& state)
{
    app();
    auto* library = dj::dbase::FPlaylistDatabase::getInstance();
    QStringList trackFiles;
    const QString folder = seratoLibrary(int(state.range(0)), int(state.range(1)), trackFiles);
    qint64 tracks = 0;
    qint64 cued = 0;
    compareWithBarePass(
        state, [&] { benchmark::DoNotOptimize(bareTags(trackFiles)); },
        [&] {
            dj::dbase::SeratoCrateThread thread(nullptr, folder, false);
            bool ok = false;
            QObject::connect(&thread, &dj::dbase::SeratoCrateThread::jobFinished, [&](bool done, QString) { ok = done; });
            thread.start();
            thread.wait();
            QCoreApplication::processEvents();
            tracks = library->lastSeratoCrate().first.size();
            cued = 0;
            for (const QString& file : std::as_const(trackFiles)) {
                const dj::dbase::TrackPtr track = library->m_allTracksValue(file);
                cued += track && track->getTrackCuePoints().size() == 4 ? 1 : 0;
            }
            return ok;
        },
        // Each run meets the library as the first import does: none of the crates' tracks known.
        [&] {
            library->setSeratoCrate({}, {});
            for (const QString& file : std::as_const(trackFiles))
                library->m_allTracksRemove(file);
        });
    state.counters["tracks"] = double(tracks);
    state.counters["tracks_with_cues"] = double(cued);
    state.counters["ratio_bound"] = 2;
}
BENCHMARK(BM_SeratoCrates)->Args({20, 500})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
