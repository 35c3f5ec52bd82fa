// Seeded mutation run over the readers of mapping files, keyboard maps and the catalogue.
// Registered by CMake as its own test with the label "fuzz".
#include "midi/MappingAction.h"
#include "midi/MidiDeviceFile.h"
#include "midi/MidiFinderThread.h"
#include "midi/keyboard/KeyboardMap.h"

#include "core/global_settings.h"
#include "support/TestHome.h"
#include "MappingMutator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace dj;

constexpr int kMutantsPerFormat = 2000;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// GoogleTest skips a test with the DISABLED_ prefix unless it is run with
// --gtest_also_run_disabled_tests. A refused mutant is a normal result. What fails is an accepted
// file that cannot be saved, a saved mapping that does not load again, or a stray file.
TEST(MidiMutation, DISABLED_ReadersSurviveMutants)
{
    const QString home = quvara::test::testHome();
    const QString factory = QStringLiteral(QUVARA_MIDI_FACTORY);
    // The order counts, since the mapping loop picks index 0 as the factory file and index 1 as
    // the inline fixture.
    const QList<QByteArray> mappings {readFile(factory + "/Generic MIDI.djm"),
        R"(<!DOCTYPE MidiML><midi name="A|B" vid="12AB" pid="0001" sysex="F0 7E ?? 06 02 F7" hid="1" decks="3,4" default="1"><soundcard channels="2" volume="true"/><colors-list><color name="Red" on="1" off="0"/></colors-list><onstart>F0 F7</onstart><master value="true"/><midi-device><control name="J"><input type="interval" incremental="yes" min="0" max="ff" rid="1" report-length="8" bit-offset="8" message-length="8"/><output type="color" rid="2" values="1;2;" note="yes" name="x"/></control></midi-device><midi-map><map name="J" action="chann=1 action=seek value=&quot;auto&quot; conditions=5 takeover=&quot;1&quot; takeover-buddy=&quot;a;b&quot;"/></midi-map></midi>)"};
    const QList<QByteArray> keyboards {readFile(factory + "/keyboard.xml")};
    const QList<QByteArray> catalogues {readFile(QStringLiteral(":/midi/mapping/mappingActions.xml"))};
    // readFile gives an empty array for a file it cannot open, so a wrong factory path or an
    // unlinked Qt resource stops the test here instead of mutating nothing.
    for (const auto& seed : mappings + keyboards + catalogues)
        ASSERT_FALSE(seed.isEmpty());

    // One mutator with a fixed seed feeds the three loops in turn, so adding or moving a mutate
    // call can change the mutants that come after it.
    quvara::midi::test::Mutator mutator(20261218);
    const QString work = home + "/work";
    QDir().mkpath(work);
    const QString mappingPath = work + "/m.djm";
    // WriteOnly truncates, so a short mutant keeps no tail of a longer one written to the same
    // path before.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    };

    int accepted = 0;
    int refused = 0;
    MidiFinderThread finder;
    for (int i = 0; i < kMutantsPerFormat; ++i) {
        // The large factory file a quarter of the time, the small hostile fixture otherwise.
        write(mappingPath, mutator.mutate(mappings[i % 4 == 0 ? 0 : 1]));
        MidiDeviceMapping mapping;
        // The factory file comes up at even i, so it is loaded with hid false. The fixture gets
        // both: 1000 runs with hid set and 500 without.
        mapping.id.hid = i % 2;
        finder.get_mapping_from_path(mappingPath);
        if (!mapping.load(mappingPath)) {
            ++refused;
            continue;
        }
        ++accepted;
        // This must stop the test, because the load below would otherwise read the copy left by an
        // earlier mutant.
        ASSERT_TRUE(mapping.save(work + "/copy.djm"));
        MidiDeviceMapping again;
        again.id = mapping.id;
        EXPECT_TRUE(again.load(work + "/copy.djm"));
    }
    std::printf("mapping mutants: %d accepted, %d refused\n", accepted, refused);

    accepted = refused = 0;
    for (int i = 0; i < kMutantsPerFormat; ++i) {
        write(work + "/k.xml", mutator.mutate(keyboards[0]));
        // The shortcuts are global state. Emptying them first keeps one mutant's keys out of the
        // next one's load and save.
        global_settings.keyboard_shortcuts.set({});
        if (keyboard::load(work + "/k.xml")) {
            ++accepted;
            ASSERT_TRUE(keyboard::save(work + "/k2.xml"));
        } else {
            ++refused;
        }
    }
    global_settings.keyboard_shortcuts.set({});
    std::printf("keyboard mutants: %d accepted, %d refused\n", accepted, refused);

    accepted = refused = 0;
    for (int i = 0; i < kMutantsPerFormat; ++i) {
        // An empty result counts as refused here, as the reader's list is the one sign of success
        // used.
        write(work + "/a.xml", mutator.mutate(catalogues[0]));
        (readMappingActions(work + "/a.xml").isEmpty() ? refused : accepted)++;
    }
    std::printf("catalogue mutants: %d accepted, %d refused\n", accepted, refused);

    // Nothing was written outside the work folder.
    QDirIterator files(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        EXPECT_TRUE(path.startsWith(work) || path.contains(QStringLiteral("/."))
            || path.contains(QStringLiteral("/runtime/")) || path.contains(QStringLiteral("/Documents/Quvara/")))
            << path.toStdString();
    }
}

} // namespace
