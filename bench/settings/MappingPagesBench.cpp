// The mapping page and the in-app mapping editor, offscreen, each figure printed beside its
// bound:
// - listing one controller's files from a warm header cache, 300 files in the two folders,
//   from the page's showing to the rows on screen;
// - the header warm-up at construction against a bare read of the same files' root elements;
// - the in-app editor on a 1,000-command mapping: starting, showing a command, highlighting a
//   message and sorting by each column.
#include "BenchSupport.h"
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "midi/MappingAction.h"
#include "midi/MappingData.h"
#include "midi/MidiDeviceFile.h"
#include "midi/MidiFinderThread.h"
#include "core/MidiMessageParser.h"
#include "settings/controllers/mapping/Ui_midiMappingWidget2.h"
#include "settings/controllers/mapping/midi_mapping_item_model2.h"
#include "settings/controllers/mapping/midi_mapping_widget2.h"
#include "settings/controllers/settings_mapping.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

// Times the mapping page's listing, the reading of file headers and the work of the in-app editor.
// Each benchmark calls app() first for the process's single QApplication. The two file benchmarks
// share folders that are written once, at first use, while the editor works on a mapping built in
// memory. Bounds are reported as counters next to the measurements; nothing here compares the two
// or fails on them.
constexpr int kFilesPerFolder = 150;
const char* const kPad = "Bench Pad";

QApplication& app()
{
    quvara::bench::privateHome();
    // QApplication keeps a reference to argc and uses argv for its whole life, so both are static
    // rather than locals.
    static int argc = 1;
    static char name[] = "quvara_mapping_pages_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new QApplication(argc, argv);
        dj::registerCoreMetaTypes();
        return made;
    }();
    return *instance;
}

// 150 mapping files in a resource root of the bench's own and 150 in the user folder; one in
// ten is for the bench's controller, the others for other controllers.
const QTemporaryDir& mappingFolders()
{
    // Static, because QTemporaryDir deletes its folder when destroyed, while the environment
    // variable set below keeps naming that path.
    static QTemporaryDir resources;
    static const bool made = [] {
        qputenv("QUVARA_RESOURCE_ROOT", resources.path().toUtf8());
        const QString factory = resources.path() + QStringLiteral("/midi");
        const QString user = dj::userMidiFolder();
        QDir().mkpath(factory);
        QDir().mkpath(user);
        for (const QString& folder : {factory, user}) {
            for (int i = 0; i < kFilesPerFolder; ++i) {
                // Numbers are padded to three digits, so i = 7 gives "map 007.djm". Both folders
                // use the same file names.
                QFile file(QStringLiteral("%1/map %2.djm").arg(folder).arg(i, 3, 10, QLatin1Char('0')));
                if (!file.open(QIODevice::WriteOnly))
                    return false;
                // Indices 0, 10, ... 140 carry the bench pad's name: 15 files per folder, 30 in
                // all. Index 13 becomes "Other 13".
                const QString device = i % 10 == 0 ? QString::fromLatin1(kPad) : QStringLiteral("Other %1").arg(i);
                // A root with its header and a body the size of a real mapping's.
                QByteArray text = QStringLiteral("<midi name=\"%1\" map-name=\"Map %2\" description=\"Bench mapping\" "
                                                 "version=\"1\"><midi-device>")
                                      .arg(device)
                                      .arg(i)
                                      .toUtf8();
                for (int c = 0; c < 200; ++c)
                    text += "<control name=\"c" + QByteArray::number(c) + "\" input=\"90 " + QByteArray::number(c, 16)
                        + "\"/>";
                text += "</midi-device></midi>";
                file.write(text);
            }
        }
        return true;
    }();
    (void)made;
    return resources;
}

dj::console_id benchPad()
{
    dj::console_id id;
    // The same constant as the name attribute in every tenth mapping file; the two have to stay
    // equal for the pad to have files of its own.
    id.portNames = QStringList {QString::fromLatin1(kPad)};
    return id;
}

void BM_MappingPageListsAControllersFiles(benchmark::State& state)
{
    app();
    mappingFolders();
    dj::global_settings.controllers.set({benchPad()});
    dj::settings_mapping page(nullptr);
    page.resize(900, 1200);
    int rows = 0;
    bool listed = true;
    double showMs = 0;
    for (auto _ : state) {
        // The spy exists before show(), so a listing that finishes inside show() is still counted.
        QSignalSpy done(&page, &dj::settings_mapping::mappingsListed);
        // Showing a visible widget does nothing, so the page is hidden first to make each round a
        // real showing.
        page.hide();
        QElapsedTimer clock;
        clock.start();
        page.show();
        showMs = double(clock.nsecsElapsed()) / 1e6;
        // The count is checked first because wait() only notices a new emission and would sit out
        // its 10 seconds if the signal had already come. One timeout keeps listed false for the
        // remaining rounds.
        listed = listed && (done.count() > 0 || done.wait(10000));
        QCoreApplication::processEvents();
        rows = page.mappingTable()->rowCount();
    }
    // Covers the show() call alone, in the last round; the benchmark's own time also includes the
    // wait for the listing.
    state.counters["show_ms"] = showMs;
    state.counters["rows"] = rows;
    state.counters["listed"] = listed;
    state.counters["ms_bound"] = 30;
    // The controller list is global, so it is emptied again for whatever runs next.
    dj::global_settings.controllers.set({});
}
BENCHMARK(BM_MappingPageListsAControllersFiles)->Unit(benchmark::kMillisecond);

// The root element's attributes of one file, read bare.
int bareRootAttributes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        // Stops at the first start element, leaving the 200 controls after it unparsed. A file
        // without a root element ends the loop and yields 0, since atEnd() is also true after a
        // parse error.
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return int(reader.attributes().size());
    }
    return 0;
}

void BM_HeaderWarmUpAgainstABareRead(benchmark::State& state)
{
    app();
    mappingFolders();
    double ratio = 0;
    double warmMs = 0;
    for (auto _ : state) {
        dj::MidiFinderThread lister;
        // Listed outside both timed lambdas, so each side is charged only for reading, and over
        // the same files.
        const QStringList files = lister.mappingFiles();
        // A new finder each round: its cache starts empty, as at the page's construction.
        const double warm = quvara::bench::fastestMilliseconds(
            [&] {
                dj::MidiFinderThread finder;
                for (const QString& file : files)
                    benchmark::DoNotOptimize(finder.get_mapping_from_path(file));
            },
            5);
        const double bare = quvara::bench::fastestMilliseconds(
            [&] {
                int n = 0;
                for (const QString& file : files)
                    n += bareRootAttributes(file);
                benchmark::DoNotOptimize(n);
            },
            5);
        warmMs = warm;
        // The floor avoids a division by zero. With 12 ms warm and 10 ms bare the ratio is 1.2,
        // under the 1.3 bound.
        ratio = warm / std::max(bare, 1e-9);
    }
    state.counters["warm_up_ms"] = warmMs;
    state.counters["ratio"] = ratio;
    state.counters["ratio_bound"] = 1.3;
}
BENCHMARK(BM_HeaderWarmUpAgainstABareRead)->Iterations(1)->Unit(benchmark::kMillisecond);

// A mapping of 1,000 commands over as many controls, named in shuffled order, each sending
// its own note.
dj::MappingData thousandCommands()
{
    dj::MappingData data;
    data.console = benchPad();
    std::vector<int> order(1000);
    for (int i = 0; i < 1000; ++i)
        order[size_t(i)] = i;
    // The fixed seed gives the same order on every run, so sort times stay comparable between
    // runs.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    const QList<dj::MappingAction> catalogue = dj::globalMappingActionList;
    for (int i = 0; i < 1000; ++i) {
        dj::ConsoleAction a;
        // Four-digit padding makes text order equal number order: "control 0042" sorts before
        // "control 0100". The order is a permutation, so names are unique and no insert into
        // controls replaces an earlier one.
        a.control.name = QStringLiteral("control %1").arg(order[size_t(i)], 4, 10, QLatin1Char('0'));
        dj::InputConsoleMessage input;
        // For i = 200 the value before reversal is 0x984800: 200 % 16 = 8 goes into the low half
        // of the first byte and 200 % 128 = 72 (0x48) into the second. Values repeat every 128
        // commands.
        input.message = int(dj::midi_endian_reverse(uint32_t(0x900000 | ((i % 16) << 16) | ((i % 128) << 8))));
        a.control.input.append(input);
        // Also guards the modulo below, which would divide by zero on an empty catalogue.
        if (!catalogue.isEmpty())
            a.action = catalogue.at(i % catalogue.size()).action;
        data.controls.insert(a.control.name, a.control);
        data.actions.append(a);
    }
    return data;
}

struct EditorTimes
{
    // All in milliseconds; sortWorst is the slowest column's figure.
    double start = 0, display = 0, highlight = 0, sortWorst = 0;
};

void BM_InAppEditorOnAThousandCommands(benchmark::State& state)
{
    app();
    // Must come before thousandCommands(), which takes its actions from this list.
    if (dj::globalMappingActionList.isEmpty())
        dj::loadMappingActions();
    EditorTimes t;
    for (auto _ : state) {
        // Declared before the editor, which receives its address: locals are destroyed in reverse
        // order, so the mapping outlives the editor.
        dj::MappingData data = thousandCommands();
        dj::midi_mapping_widget2 editor;
        editor.resize(1200, 800);
        QElapsedTimer clock;
        clock.start();
        editor.startMapping(&data);
        editor.show();
        // grab() renders synchronously, which puts the painting inside the start time without
        // waiting for the event loop.
        editor.grab(); // the first paint
        t.start = double(clock.nsecsElapsed()) / 1e6;

        QTableView* list = editor.form()->commandList;
        int row = 0;
        t.display = quvara::bench::fastestMilliseconds(
            [&] {
                // Moves to another row on each call, since selecting the current row again would
                // change nothing. The events are then run so that queued work counts too.
                list->selectRow(++row % 1000);
                QCoreApplication::processEvents();
            },
            20);
        int note = 0;
        t.highlight = quvara::bench::fastestMilliseconds(
            [&] { benchmark::DoNotOptimize(editor.model()->highlightMessage(0x9000 | (++note % 128))); }, 50);
        t.sortWorst = 0;
        for (int column = 0; column < editor.model()->columnCount(); ++column) {
            Qt::SortOrder order = Qt::AscendingOrder;
            t.sortWorst = std::max(t.sortWorst, quvara::bench::fastestMilliseconds(
                                                    [&] {
                                                        editor.model()->sort(column, order);
                                                        // Flipping the direction means a repeat does not get
                                                        // rows already in the requested order. Each column
                                                        // starts again at ascending.
                                                        order = order == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                            : Qt::AscendingOrder;
                                                    },
                                                    5));
        }
        editor.close();
    }
    state.counters["start_ms"] = t.start;
    state.counters["start_bound"] = 100;
    state.counters["display_ms"] = t.display;
    state.counters["display_bound"] = 5;
    state.counters["highlight_ms"] = t.highlight;
    state.counters["highlight_bound"] = 0.2;
    state.counters["sort_worst_ms"] = t.sortWorst;
    state.counters["sort_bound"] = 10;
}
BENCHMARK(BM_InAppEditorOnAThousandCommands)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
