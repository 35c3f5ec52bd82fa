// Mapping files, the probe, message patterns and the catalogue, each beside the bare Qt work
// it stands on (a DOM parse and walk, a toString and write), run in the same process.
#include "core/MidiMessageParser.h"
#include "midi/MappingAction.h"
#include "midi/MidiDeviceFile.h"
#include "midi/MidiFinderThread.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace dj;

// A mapping of 1,000 controls and 2,000 maps.
const QString& bigMapping()
{
    // Declared before path, because the initializer below writes into this directory. Both are
    // static, so the file is generated on the first call and later calls return the same path. The
    // benchmarks that save put their results beside it, and the directory removes them all when
    // the process ends.
    static QTemporaryDir dir;
    static const QString path = [] {
        QByteArray text = "<!DOCTYPE MidiML>\n<midi map-name=\"Big\">\n <midi-device>\n";
        // Channel and number both derive from i: control 200 has channel digit 8 and number 72,
        // giving "B8 48 {value}" and "98 48 {value}". Addresses repeat every 128 controls, while
        // the names stay unique. One arg() call fills both places where %2 or %3 stands.
        for (int i = 0; i < 1000; ++i)
            text += QStringLiteral("  <control name=\"c%1\">\n   <input type=\"interval\" message=\"B%2 %3 {value}\" "
                                   "min=\"0\" max=\"7f\"/>\n   <output type=\"toggle\" message=\"9%2 %3 {value}\" "
                                   "min=\"0\" max=\"7f\" note=\"yes\"/>\n  </control>\n")
                        .arg(i)
                        .arg(i % 16, 1, 16)
                        .arg(i % 128, 2, 16, QLatin1Char('0'))
                        .toUtf8();
        text += " </midi-device>\n <midi-map>\n";
        // Each control gets two consecutive maps, one per channel: i = 7 maps c3 with chann=2.
        for (int i = 0; i < 2000; ++i)
            text += QStringLiteral("  <map name=\"c%1\" action=\"chann=%2  action=level value=&quot;auto&quot;\"/>\n")
                        .arg(i / 2)
                        .arg(i % 2 + 1)
                        .toUtf8();
        text += " </midi-map>\n</midi>\n";
        const QString file = dir.path() + "/big.djm";
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(text);
        // Returning destroys the QFile, which flushes and closes it before a caller can open the
        // path.
        return file;
    }();
    return path;
}

void BM_LoadMapping(benchmark::State& state)
{
    for (auto _ : state) {
        MidiDeviceMapping mapping;
        benchmark::DoNotOptimize(mapping.load(bigMapping()));
    }
}
BENCHMARK(BM_LoadMapping)->Unit(benchmark::kMillisecond);

void BM_BareDomParseAndWalk(benchmark::State& state)
{
    for (auto _ : state) {
        QFile file(bigMapping());
        file.open(QIODevice::ReadOnly);
        QDomDocument document;
        document.setContent(file.readAll());
        int attributes = 0;
        // The outer loop visits the two sections and the inner one their controls or maps. A
        // control adds its name and the four attributes of its input, a map its own two, so the
        // sum is 1000 * 5 + 2000 * 2 = 9000. A map has no child element, and the null element
        // counts zero.
        for (QDomElement e = document.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
                attributes += c.attributes().count() + c.firstChildElement().attributes().count();
        benchmark::DoNotOptimize(attributes);
    }
}
BENCHMARK(BM_BareDomParseAndWalk)->Unit(benchmark::kMillisecond);

void BM_SaveMapping(benchmark::State& state)
{
    MidiDeviceMapping mapping;
    // Loaded once outside the loop, so saving alone is timed. The result goes to another path,
    // which leaves the shared source file unchanged for the other benchmarks.
    mapping.load(bigMapping());
    for (auto _ : state)
        benchmark::DoNotOptimize(mapping.save(bigMapping() + ".out"));
}
BENCHMARK(BM_SaveMapping)->Unit(benchmark::kMillisecond);

void BM_BareToStringAndWrite(benchmark::State& state)
{
    QFile file(bigMapping());
    file.open(QIODevice::ReadOnly);
    QDomDocument document;
    document.setContent(file.readAll());
    for (auto _ : state) {
        // Opening for writing truncates the previous iteration's result, and the destructor closes
        // the file within the timed iteration.
        QFile out(bigMapping() + ".bare");
        out.open(QIODevice::WriteOnly);
        out.write(document.toString(1).toUtf8());
    }
}
BENCHMARK(BM_BareToStringAndWrite)->Unit(benchmark::kMillisecond);

// 300 mapping files of about 100 KB.
const QStringList& probeFiles()
{
    static QTemporaryDir dir;
    static const QStringList files = [] {
        QStringList list;
        QByteArray filler;
        // Whole elements are appended until the size is reached, so the XML stays well formed and
        // overshoots by less than one line. All 300 files share this filler and differ in their
        // port and map names; together they take about 30 MB.
        while (filler.size() < 100 * 1024)
            filler += "  <control name=\"x\"><input type=\"toggle\" message=\"90 01 {value}\"/></control>\n";
        for (int i = 0; i < 300; ++i) {
            const QString path = dir.path() + QStringLiteral("/m%1.djm").arg(i);
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            out.write(QStringLiteral("<midi name=\"Port %1\" map-name=\"M%1\"><midi-device>\n").arg(i).toUtf8() + filler
                + "</midi-device></midi>\n");
            list.append(path);
        }
        return list;
    }();
    return files;
}

void BM_ProbeFirstPass(benchmark::State& state)
{
    for (auto _ : state) {
        // A new finder for each pass, where BM_ProbeCachedPass keeps one finder across passes. One
        // iteration covers all 300 files.
        MidiFinderThread finder;
        for (const QString& path : probeFiles())
            benchmark::DoNotOptimize(finder.get_mapping_from_path(path));
    }
}
BENCHMARK(BM_ProbeFirstPass)->Unit(benchmark::kMillisecond);

void BM_BareParseOfProbeFiles(benchmark::State& state)
{
    for (auto _ : state) {
        // Reads and parses the same files in full, as the floor for BM_ProbeFirstPass.
        for (const QString& path : probeFiles()) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            QDomDocument document;
            benchmark::DoNotOptimize(document.setContent(file.readAll()));
        }
    }
}
BENCHMARK(BM_BareParseOfProbeFiles)->Unit(benchmark::kMillisecond);

void BM_ProbeCachedPass(benchmark::State& state)
{
    MidiFinderThread finder;
    // This untimed pass shows the finder every path once, so the timed loop asks only for paths it
    // has already seen.
    for (const QString& path : probeFiles())
        finder.get_mapping_from_path(path);
    for (auto _ : state)
        for (const QString& path : probeFiles())
            benchmark::DoNotOptimize(finder.get_mapping_from_path(path));
}
BENCHMARK(BM_ProbeCachedPass)->Unit(benchmark::kMillisecond);

void BM_PatternMatch(benchmark::State& state)
{
    const MidiMessageParser pattern(QStringLiteral("B{channel2} 10 {value}"));
    int code = 0x4010B2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pattern.match(code, 1));
        // Flips the lowest bit of the value byte, so the value alternates between 40 and 41 hex
        // and consecutive calls get different input while status and control stay the same.
        code ^= 0x010000;
    }
}
BENCHMARK(BM_PatternMatch);

void BM_PatternParse(benchmark::State& state)
{
    const QString text = QStringLiteral("B{channel2} 10 {value}");
    for (auto _ : state) {
        MidiMessageParser pattern;
        // The assignment from text does the parsing, so it belongs inside the loop.
        pattern = text;
        benchmark::DoNotOptimize(pattern.valid);
    }
}
BENCHMARK(BM_PatternParse);

void BM_LoadCatalogue(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(readMappingActions(QStringLiteral(":/midi/mapping/mappingActions.xml")));
    // A fixed figure printed beside the timing; nothing here compares the two.
    state.counters["ms_bound"] = 5;
}
BENCHMARK(BM_LoadCatalogue)->Unit(benchmark::kMillisecond);

} // namespace
