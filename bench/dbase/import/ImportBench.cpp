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

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtEndian>
#include <benchmark/benchmark.h>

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

// Each iteration: `bare`, then `import` (true when it succeeded), timed apart; the import's
// time is the benchmark's.
template<typename Bare, typename Import> void compareWithBarePass(benchmark::State& state, Bare&& bare, Import&& import)
{
    double bareSeconds = 0.0;
    double importSeconds = 0.0;
    long peakKb = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bare();
        bareSeconds += double(timer.nsecsElapsed()) / 1e9;
        const long before = quvara::bench::residentKiB();
        timer.restart();
        const bool ok = import();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        importSeconds += seconds;
        peakKb = std::max(peakKb, quvara::bench::residentKiB() - before);
        state.SetIterationTime(seconds);
        if (!ok)
            state.SkipWithError("the import failed");
    }
    const double n = double(state.iterations());
    state.counters["bare_s"] = bareSeconds / n;
    state.counters["import_s"] = importSeconds / n;
    state.counters["ratio"] = importSeconds / std::max(bareSeconds, 1e-9);
    state.counters["resident_MB"] = double(peakKb) / 1024.0; // records included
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
    compareWithBarePass(state, [&] { benchmark::DoNotOptimize(barePass(path)); }, [&] {
        return runRekordbox(path, false);
    });
    state.counters["ratio_bound"] = 3;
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

// A generated library of `tracks` tracks whose files exist (empty), loaded: the export
// writes only tracks whose file is there.
void loadLibraryWithFiles(int tracks)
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
}

// Writes `tracks` elements shaped as the export's (20 attributes, four cues and a tempo
// each), reading nothing from the library.
void bareWrite(const QString& path, int tracks)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartElement("DJ_PLAYLISTS");
    xml.writeStartElement("COLLECTION");
    for (int i = 0; i < tracks; ++i) {
        xml.writeStartElement("TRACK");
        for (int a = 0; a < 20; ++a)
            xml.writeAttribute(QStringLiteral("A%1").arg(a), QStringLiteral("value %1 of %2").arg(a).arg(i));
        for (int c = 0; c < 4; ++c) {
            xml.writeEmptyElement("POSITION_MARK");
            for (const char* name : {"Name", "Type", "Start", "Num", "Red", "Green", "Blue"})
                xml.writeAttribute(name, QString::number(c * 30 + i % 7));
        }
        xml.writeEmptyElement("TEMPO");
        for (const char* name : {"Inizio", "Bpm", "Metro", "Battito"})
            xml.writeAttribute(name, QString::number(i % 120));
        xml.writeEndElement();
    }
    xml.writeEndDocument();
}

void BM_RekordboxExport(benchmark::State& state)
{
    app();
    const int tracks = int(state.range(0));
    loadLibraryWithFiles(tracks);
    const QString bare = quvara::bench::privateHome().path() + QStringLiteral("/bare-export.xml");
    const QString target = quvara::bench::privateHome().path() + QStringLiteral("/export.xml");
    compareWithBarePass(state, [&] { bareWrite(bare, tracks); }, [&] {
        QFile::remove(target);
        return runRekordbox(target, true);
    });
    state.counters["MB_written"] = double(QFileInfo(target).size()) / 1e6;
    state.counters["bare_MB"] = double(QFileInfo(bare).size()) / 1e6;
    state.counters["tracks"] = double(dj::dbase::FPlaylistDatabase::getInstance()->m_allTracksSize());
}
BENCHMARK(BM_RekordboxExport)->Arg(20000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// `crates` crate files of `entries` track paths each, as the Serato folder holds them.
QStringList seratoCrates(int crates, int entries)
{
    const QString folder = quvara::bench::privateHome().path() + QStringLiteral("/Subcrates/");
    QDir().mkpath(folder);
    const auto field = [](const char* tag, const QByteArray& payload) {
        QByteArray out(tag, 4);
        char size[4];
        qToBigEndian<quint32>(quint32(payload.size()), size);
        return out + QByteArray(size, 4) + payload;
    };
    const auto utf16 = [](const QString& text) {
        QByteArray out;
        for (const QChar c : text) {
            out += char(c.unicode() >> 8);
            out += char(c.unicode() & 0xFF);
        }
        return out;
    };
    QStringList files;
    for (int c = 0; c < crates; ++c) {
        QByteArray crate = field("vrsn", utf16(QStringLiteral("1.0/Serato ScratchLive Crate")));
        for (int e = 0; e < entries; ++e)
            crate += field("otrk", field("ptrk", utf16(QStringLiteral("Music/Artist %1/Track %2.mp3").arg(e % 997).arg(c * entries + e))));
        const QString path = folder + QStringLiteral("Crate %1.crate").arg(c);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(crate);
        files << path;
    }
    return files;
}

// Each file read whole and every track path decoded, with no checks: the paths found.
qint64 bareCrates(const QStringList& files)
{
    qint64 found = 0;
    for (const QString& path : files) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        for (qsizetype at = 0; at + 8 <= bytes.size();) {
            const qsizetype size = qFromBigEndian<quint32>(bytes.constData() + at + 4);
            if (bytes.sliced(at, 4) == "otrk" && size >= 8) {
                QStringDecoder decode(QStringDecoder::Utf16BE);
                const QString text = decode(bytes.sliced(at + 16, size - 8));
                found += text.isEmpty() ? 0 : 1;
            }
            at += 8 + size;
        }
    }
    return found;
}

// The crate reader over every crate against the bare reader above. The markers of
// the tracks' files are not read here: those files are absent.
void BM_SeratoCrates(benchmark::State& state)
{
    app();
    const QStringList files = seratoCrates(int(state.range(0)), 2000);
    qint64 paths = 0;
    compareWithBarePass(state, [&] { benchmark::DoNotOptimize(bareCrates(files)); }, [&] {
        paths = 0;
        for (const QString& path : files) {
            QList<QString> read;
            QString error;
            if (!dj::dbase::SeratoCrateThread::readCrate(path, read, error))
                return false;
            paths += read.size();
        }
        return true;
    });
    state.counters["paths"] = double(paths);
    state.counters["crates"] = double(files.size());
}
BENCHMARK(BM_SeratoCrates)->Arg(100)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
