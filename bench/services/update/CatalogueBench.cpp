// Reading a 1 MiB catalogue against a bare XML pass over the same bytes, and what the
// checker and the usage reporters add to a start with the defaults. Each benchmark prints
// its bounds beside its figures.
#include "BenchSupport.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "services/update/updateChecker.h"
#include "services/usage/UsageReporting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// 2,000 releases, 300 news items, 50 controllers and 20 notification targets, padded to 1 MiB.
QByteArray bigCatalogue()
{
    QByteArray xml = "<?xml version=\"1.0\"?><catalogue><versions>";
    for (int i = 0; i < 2000; ++i) {
        xml += QStringLiteral("<version soft=\"quvara\" os=\"%1\"><number>6.%2.%3</number><file>https://example.org/f%2"
                              "</file><url>https://example.org/p%2</url><size>123456</size><hash>0123456789abcdef"
                              "</hash><changelogUrl>https://example.org/c%2</changelogUrl><imgURL>https://example.org/"
                              "i%2.png</imgURL><date>May %3, 2027</date></version>")
                   .arg(i % 3 ? "MAC" : "LINUX_X64")
                   .arg(i)
                   .arg(i % 28)
                   .toUtf8();
    }
    xml += "</versions>";
    for (int i = 0; i < 300; ++i)
        xml += QStringLiteral("<news_v2 id=\"%1\" language=\"%2\" version=\"6.8.1\"/>").arg(i + 1).arg(i % 2 ? "de" : "default").toUtf8();
    xml += "<firmwares>";
    for (int i = 0; i < 50; ++i)
        xml += QStringLiteral("<controller name=\"DJ-%1\"><firmware>1.%1</firmware><webURL>https://example.org/w%1</webURL>"
                              "<downloadURL>https://example.org/d%1</downloadURL></controller>")
                   .arg(i)
                   .toUtf8();
    xml += "</firmwares><notifications>";
    for (int i = 0; i < 20; ++i)
        xml += QStringLiteral("<target name=\"help\" id=\"%1\"><text>help text number %1</text></target>").arg(i).toUtf8();
    xml += "</notifications>";
    while (xml.size() < (1 << 20) - 64)
        xml += "<!-- padding padding padding padding padding padding padding -->";
    return xml + "</catalogue>";
}

// Counts the elements, building nothing.
int barePass(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    int elements = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            ++elements;
    }
    return elements;
}

// The checker's parse and the bare pass in turn within each iteration, so load from
// elsewhere meets both alike; the time column is the parse's.
void BM_CatalogueParse1MiB(benchmark::State& state)
{
    const QByteArray xml = bigCatalogue();
    dj::common::updateChecker checker;
    std::vector<double> parse, bare;
    for (auto _ : state) {
        bare.push_back(quvara::bench::secondsOf([&] { benchmark::DoNotOptimize(barePass(xml)); }));
        parse.push_back(quvara::bench::secondsOf([&] { benchmark::DoNotOptimize(checker.parseXml(xml, false)); }));
        state.SetIterationTime(parse.back());
    }
    const double parseMedian = quvara::bench::median(parse);
    const double bareMedian = quvara::bench::median(bare);
    state.counters["MiB"] = double(xml.size()) / (1 << 20);
    state.counters["versions"] = double(checker.versions().size());
    state.counters["parse_ms"] = parseMedian * 1e3;
    state.counters["bare_ms"] = bareMedian * 1e3;
    state.counters["ms_bound"] = 30;
    state.counters["ratio"] = parseMedian / std::max(bareMedian, 1e-12);
    state.counters["ratio_bound"] = 3;
}
BENCHMARK(BM_CatalogueParse1MiB)->UseManualTime()->Unit(benchmark::kMillisecond);

// The checker and both reporters at a start with the defaults: nothing configured, nobody
// opted in, no socket.
void BM_StartWithDefaults(benchmark::State& state)
{
    static QTemporaryDir home;
    dj::setUserDirectoryOverride(home.path());
    dj::settings_manager::instance();
    for (auto _ : state) {
        auto* checker = new dj::common::updateChecker;
        checker->setLanguage("en_US");
        checker->getUpdateFile(false);
        checker->GetLastNews();
        checker->checkForNews(-1);
        checker->checkForUpdate();
        dj::usage::installReporters();
        state.PauseTiming();
        dj::usage::uninstallReporters();
        delete checker;
        state.ResumeTiming();
    }
    state.counters["us_bound"] = 2000;
    dj::settings_manager::release();
}
BENCHMARK(BM_StartWithDefaults)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion("6.8.1 build 7279384ac");
    qputenv("QT_LOGGING_RULES", "*.info=false;*.warning=false");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
