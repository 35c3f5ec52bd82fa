// Seeded mutation run over the readers of mapping files, keyboard maps and the catalogue.
// Registered by CMake as its own test with the label "fuzz".
#include "midi/MappingAction.h"
#include "midi/MidiDeviceFile.h"
#include "midi/MidiFinderThread.h"
#include "midi/keyboard/KeyboardMap.h"

#include "core/global_settings.h"
#include "support/TestHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <random>

namespace {

using namespace dj;

constexpr int kMutantsPerFormat = 2000;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Mutator
{
public:
    explicit Mutator(uint32_t seed)
        : m_random(seed)
    { }

    QByteArray mutate(QByteArray bytes)
    {
        const int rounds = 1 + pick(3);
        for (int i = 0; i < rounds && !bytes.isEmpty(); ++i) {
            switch (pick(6)) {
            case 0: // bit flip
                bytes[pick(int(bytes.size()))] ^= char(1 << pick(8));
                break;
            case 1: // truncation
                bytes.truncate(pick(int(bytes.size())));
                break;
            case 2: // an element or attribute twice
            case 3: { // ... or gone
                const qsizetype start = bytes.indexOf(pick(2) ? '<' : ' ', pick(int(bytes.size())));
                if (start < 0)
                    break;
                qsizetype end = bytes.indexOf(pick(2) ? '>' : '"', start + 1);
                end = end < 0 ? bytes.size() : end + 1;
                const QByteArray part = bytes.mid(start, end - start);
                if (pick(2))
                    bytes.insert(end, part);
                else
                    bytes.remove(start, end - start);
                break;
            }
            default: { // a random attribute value
                const qsizetype quote = bytes.indexOf('"', pick(int(bytes.size())));
                if (quote < 0)
                    break;
                static const QByteArray values[] = {"", "-1", "2147483648", "ffffffffffff", "1...99999", "../../x",
                    "a/b", "\x01\x02", "{channel}", "{value}{value}{value}", "yes", "0x", "1/0", "nan", "\xff\xfe"};
                bytes.insert(quote + 1, values[pick(int(std::size(values)))]);
                break;
            }
            }
        }
        return bytes;
    }

private:
    int pick(int n) { return n <= 1 ? 0 : int(m_random() % uint32_t(n)); }
    std::mt19937 m_random;
};

TEST(MidiMutation, DISABLED_ReadersSurviveMutants)
{
    const QString home = quvara::test::testHome();
    const QString factory = QStringLiteral(QUVARA_MIDI_FACTORY);
    const QList<QByteArray> mappings {readFile(factory + "/Generic MIDI.djm"),
        R"(<!DOCTYPE MidiML><midi name="A|B" vid="12AB" pid="0001" sysex="F0 7E ?? 06 02 F7" hid="1" decks="3,4" default="1"><soundcard channels="2" volume="true"/><colors-list><color name="Red" on="1" off="0"/></colors-list><onstart>F0 F7</onstart><master value="true"/><midi-device><control name="J"><input type="interval" incremental="yes" min="0" max="ff" rid="1" report-length="8" bit-offset="8" message-length="8"/><output type="color" rid="2" values="1;2;" note="yes" name="x"/></control></midi-device><midi-map><map name="J" action="chann=1 action=seek value=&quot;auto&quot; conditions=5 takeover=&quot;1&quot; takeover-buddy=&quot;a;b&quot;"/></midi-map></midi>)"};
    const QList<QByteArray> keyboards {readFile(factory + "/keyboard.xml")};
    const QList<QByteArray> catalogues {readFile(QStringLiteral(":/midi/mapping/mappingActions.xml"))};
    for (const auto& seed : mappings + keyboards + catalogues)
        ASSERT_FALSE(seed.isEmpty());

    Mutator mutator(20261218);
    const QString work = home + "/work";
    QDir().mkpath(work);
    const QString mappingPath = work + "/m.djm";
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    };

    int accepted = 0;
    int refused = 0;
    MidiFinderThread finder;
    for (int i = 0; i < kMutantsPerFormat; ++i) {
        write(mappingPath, mutator.mutate(mappings[i % mappings.size()]));
        QString help, picture, reply, unused;
        QStringList onstart, onexit;
        ConsoleColorTable colors;
        ConsoleControlTable controls;
        QList<ConsoleAction> actions;
        ConsoleMapping header;
        bool master = false;
        console_id id;
        id.hid = i % 2;
        finder.get_mapping_from_path(mappingPath);
        if (!load_midi_device(help, picture, reply, onstart, onexit, colors, controls, actions, header, master, id,
                mappingPath, true, unused)) {
            ++refused;
            continue;
        }
        ++accepted;
        header.filePath = work + "/copy.djm";
        ASSERT_TRUE(save_midi_device(help, picture, reply, onstart, onexit, colors, controls, actions, master, id,
            QString(), &header));
        QList<ConsoleAction> again;
        ConsoleControlTable againControls;
        EXPECT_TRUE(load_midi_device(help, picture, reply, onstart, onexit, colors, againControls, again, header,
            master, id, header.filePath, false, unused));
    }
    std::printf("mapping mutants: %d accepted, %d refused\n", accepted, refused);

    accepted = refused = 0;
    for (int i = 0; i < kMutantsPerFormat; ++i) {
        write(work + "/k.xml", mutator.mutate(keyboards[0]));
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
