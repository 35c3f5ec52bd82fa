/*
 * Checks that the shipped mapping and keyboard files load, and that saving what was loaded gives
 * the same bytes again. Each test reads a shipped file, inspects the entries, writes them to the
 * test home and compares the two files. When they differ, the written bytes are kept in the
 * temporary directory for comparison. The action catalogue and the keyboard shortcuts are
 * process-wide, so the tests empty them after use.
 */
#include "midi/MappingAction.h"
#include "midi/MappingNames.h"
#include "midi/MidiDeviceFile.h"
#include "midi/keyboard/KeyboardMap.h"

#include "core/global_settings.h"
#include "support/TestHome.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using namespace dj;

const QString kFactory = QStringLiteral(QUVARA_MIDI_FACTORY);

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing shipped file appears as a
    // difference from a written one that has content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps what the writer made, for a person to compare when the shipped file differs.
void keepActual(const QString& name, const QByteArray& bytes)
{
    QFile out(QDir::tempPath() + "/" + name + ".actual");
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes);
    // ADD_FAILURE marks the test as failed but lets it run on, so the cleanup after a comparison
    // still happens.
    ADD_FAILURE() << name.toStdString() << " differs from what the writer makes: " << out.fileName().toStdString();
}

TEST(FactoryFiles, GenericMappingIsWhatTheWriterMakes)
{
    const QString shipped = kFactory + "/Generic MIDI.djm";
    QString help, picture, reply, unused;
    QStringList onstart, onexit;
    ConsoleColorTable colors;
    ConsoleControlTable controls;
    QList<ConsoleAction> actions;
    ConsoleMapping header;
    bool master = false;
    console_id id;
    // What is loaded into these variables is handed to save_midi_device below, so a detail lost in
    // either direction shows up in the byte comparison.
    ASSERT_TRUE(load_midi_device(help, picture, reply, onstart, onexit, colors, controls, actions, header, master, id,
        shipped, true, unused));
    EXPECT_EQ(header.mapName, QStringLiteral("Generic MIDI"));
    EXPECT_EQ(header.version, QStringLiteral("1"));
    EXPECT_TRUE(id.portNames.isEmpty());
    EXPECT_GE(actions.size(), 30);

    // Every mapped action is a catalogue entry, so the editors name it.
    globalMappingActionList = readMappingActions(QStringLiteral(":/midi/mapping/mappingActions.xml"));
    for (const ConsoleAction& action : actions) {
        SCOPED_TRACE(action.control.name.toStdString());
        // The two names must differ: getActionName has to find a catalogue text and not just give
        // the plain name of the action.
        EXPECT_NE(getActionName(action), get_action_name(action.action));
    }
    globalMappingActionList.clear();

    header.filePath = quvara::test::testHome() + "/generic.djm";
    ASSERT_TRUE(save_midi_device(
        help, picture, reply, onstart, onexit, colors, controls, actions, master, id, QString(), &header));
    const QByteArray written = readFile(header.filePath);
    if (written != readFile(shipped))
        keepActual(QStringLiteral("Generic MIDI.djm"), written);
}

TEST(FactoryFiles, KeyboardMapParsesAndKeepsClearOfReservedKeys)
{
    const QString shipped = kFactory + "/keyboard.xml";
    global_settings.keyboard_shortcuts.set({});
    ASSERT_TRUE(keyboard::load(shipped));
    const QList<KeyboardShorcut> list = global_settings.keyboard_shortcuts.get();
    QDomDocument document;
    ASSERT_TRUE(document.setContent(readFile(shipped)));
    EXPECT_EQ(list.size(), document.documentElement().childNodes().count() + 1); // every entry parsed, and Undo

    const QStringList reserved {"Esc", "F11", "Del", "Return", "Enter", "Ctrl+Z"};
    QSet<QString> seen;
    // Stops before the last entry, the Undo that loading adds. Its Ctrl+Z is in the reserved list
    // and would fail the check.
    for (int i = 0; i + 1 < list.size(); ++i) {
        const QString key = list[i].key.toString(QKeySequence::PortableText);
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(key.isEmpty());
        EXPECT_FALSE(reserved.contains(key));
        EXPECT_FALSE(seen.contains(key));
        seen.insert(key);
    }
    // The defaults are all there: adding them changes nothing.
    keyboard::addDefaults();
    EXPECT_EQ(global_settings.keyboard_shortcuts.get().size(), list.size());

    const QString copy = quvara::test::testHome() + "/keyboard.xml";
    ASSERT_TRUE(keyboard::save(copy));
    if (readFile(copy) != readFile(shipped))
        keepActual(QStringLiteral("keyboard.xml"), readFile(copy));
    global_settings.keyboard_shortcuts.set({});
}

} // namespace
