/*
 * Checks the keyboard map from the text of a single action up to whole files: parsing, defaults,
 * loading, choosing the path and saving. Loading and addDefaults change the shortcut list in
 * global_settings, and save writes that list out, so the fixture empties it around each test.
 * QUVARA_RESOURCE_ROOT points into the test home, which lets a test decide whether a factory file
 * exists. Tests therefore run in one process and share both the environment and the user
 * directory.
 */
#include "midi/keyboard/KeyboardMap.h"

#include "core/global_settings.h"
#include "core/paths.h"
#include "FullDisk.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace dj;

class KeyboardMap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        global_settings.keyboard_shortcuts.set({});
        qputenv("QUVARA_RESOURCE_ROOT", (quvara::test::testHome() + "/factory").toUtf8());
    }
    void TearDown() override
    {
        global_settings.keyboard_shortcuts.set({});
        qunsetenv("QUVARA_RESOURCE_ROOT");
    }

    static QString write(const QString& path, const QByteArray& bytes)
    {
        // Creates the parent directories first, because QFile does not make them and opening would
        // fail.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QList<KeyboardShorcut> list() { return global_settings.keyboard_shortcuts.get(); }
    static QStringList keys()
    {
        QStringList out;
        for (const auto& entry : list())
            out.append(entry.key.toString(QKeySequence::PortableText));
        return out;
    }
};

TEST_F(KeyboardMap, ActionTexts)
{
    struct Case
    {
        const char* text;
        bool ok;
        UIActionEnum action;
        int channel;
    };
    // Order and spacing of the parts do not matter, but chann, action and value must all be there.
    // Action and channel are compared in failing rows as well: with no_such the channel is still
    // 1, and with chann=x the action is still sync. The word active gives channel -1 and default
    // gives 0.
    const Case cases[] = {
        {R"(chann=1  action=play_pause value="0")", true, UIActionEnum::play_pause, 1},
        {R"(value="0" action=play_pause chann=1)", true, UIActionEnum::play_pause, 1},
        {R"(action=play_pause value="0" chann=active)", true, UIActionEnum::play_pause, -1},
        {R"(chann=1 action=play_pause)", false, UIActionEnum::play_pause, 1},
        {R"(chann=1 action=no_such value="0")", false, UIActionEnum(0), 1},
        {R"(chann=1 action=nothing value="0")", true, UIActionEnum(0), 1},
        {R"(chann=x action=sync value="0")", false, UIActionEnum::sync, 0},
        {R"(chann=default action=sync value="0")", true, UIActionEnum::sync, 0},
        {R"(action=sync value="0")", false, UIActionEnum::sync, 0},
        {R"(chann=0 action=sync value="range:x")", false, UIActionEnum::sync, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        UIActionEnum action {};
        // Starts at a value that no row expects, so a channel the parser leaves untouched is
        // noticed.
        int channel = 9;
        control_value value;
        EXPECT_EQ(get_keyboard_action_from_string(QString::fromLatin1(c.text), action, channel, value), c.ok);
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(channel, c.channel);
    }
    KeyboardShorcut shortcut {UIActionEnum::browser_load_deck, 1, control_value(CONTROL_AUTO, 0), {}};
    EXPECT_EQ(keyboardActionText(shortcut), QStringLiteral("chann=1  action=browser_load_deck value=\"auto\""));
    shortcut.value = control_value::string(QStringLiteral("my song.mp3"));
    UIActionEnum action {};
    int channel = 0;
    control_value value;
    // The blank inside my song.mp3 must survive writing and reading, which the quotes around the
    // value make possible.
    ASSERT_TRUE(get_keyboard_action_from_string(keyboardActionText(shortcut), action, channel, value));
    EXPECT_EQ(value, shortcut.value);
}

TEST_F(KeyboardMap, FactoryDefaultsGoInFrontInReverseOrder)
{
    keyboard::addDefaults();
    // Defaults are put in front one after another, so the one added first, Space, ends up last and
    // Undo comes first.
    EXPECT_EQ(keys(), (QStringList {"Ctrl+Z", "-", "+", "Shift+Right", "Shift+Left", "Shift+S", "Right", "Left",
                          "Down", "Up", "Space"}));
    EXPECT_EQ(list().first().action, UIActionEnum::Undo);
    EXPECT_EQ(list()[4].channel, 1);

    // Space already bound to the same action and channel with another value stays alone.
    global_settings.keyboard_shortcuts.set(
        {{UIActionEnum::BPM_tap, 0, control_value(CONTROL_SET, 5), QKeySequence(Qt::Key_Space)}});
    keyboard::addDefaults();
    // The entry is matched by key, action and channel, not by value. One existing entry plus ten
    // added defaults makes 11.
    EXPECT_EQ(keys().count(QStringLiteral("Space")), 1);
    EXPECT_EQ(list().size(), 11);
}

TEST_F(KeyboardMap, LoadSkipsBadEntriesAndAppendsUndo)
{
    const QString home = quvara::test::testHome();
    EXPECT_TRUE(keyboard::load(write(home + "/empty.xml", "<!DOCTYPE KeyboardML><keyboard/>")));
    ASSERT_EQ(list().size(), 1);
    EXPECT_EQ(list().first(), keyboard::undoEntry());

    global_settings.keyboard_shortcuts.set({});
    const QString path = write(home + "/k.xml", R"(<keyboard>
 <map name="S" action="chann=default  action=scratch_mode value=&quot;0&quot;"/>
 <map name="Ctrl+Z" action="chann=default  action=Undo value=&quot;auto&quot;"/>
 <map name="Q" action="chann=1 action=play_pause"/>
 <map action="chann=2 action=sync value=&quot;0&quot;"/>
 <other name="F2" action="chann=1 action=cue_stop value=&quot;auto temporary&quot;"/>
 text
</keyboard>)");
    ASSERT_TRUE(keyboard::load(path));
    // A capital S alone is read as Shift+S. The entry without a value is dropped, the one without
    // a name stays with an empty key, and an element with another tag is accepted. Undo is
    // appended even though the file has its own, so Ctrl+Z appears twice.
    EXPECT_EQ(keys(), (QStringList {"Shift+S", "Ctrl+Z", "", "F2", "Ctrl+Z"}));
    EXPECT_TRUE(list()[3].value.temporary);

    // Undo is never written while it is the default; the next load has one.
    const QString saved = home + "/saved.xml";
    ASSERT_TRUE(keyboard::save(saved));
    EXPECT_FALSE(read(saved).contains("Undo"));
    global_settings.keyboard_shortcuts.set({});
    ASSERT_TRUE(keyboard::load(saved));
    // Both Undo entries were left out of the saved file, so loading it brings back exactly one.
    EXPECT_EQ(keys(), (QStringList {"Shift+S", "", "F2", "Ctrl+Z"}));

    const QList<KeyboardShorcut> before = list();
    QString why;
    EXPECT_FALSE(keyboard::load(write(home + "/bad.xml", "<keyboard><map"), &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(keyboard::load(home + "/missing.xml"));
    // The blanks alone reach the limit, so the surrounding tags push the file just over it.
    QByteArray huge = "<keyboard>" + QByteArray(int(kMaxKeyboardFileBytes), ' ') + "</keyboard>";
    EXPECT_FALSE(keyboard::load(write(home + "/huge.xml", huge)));
    // Broken, missing and oversized files must each leave the current list as it was.
    EXPECT_EQ(list(), before);
}

TEST_F(KeyboardMap, PathsAndSaving)
{
    const QString user = get_user_directory() + "/keyboard/keyboard.xml";
    // With neither file present the user path is returned. Once the factory file exists it is
    // chosen, unless the argument is true, which gives the user path in any case.
    EXPECT_EQ(get_keyboard_map_path(false), user);
    const QString factory = write(quvara::test::testHome() + "/factory/keyboard/keyboard.xml", "<keyboard/>");
    EXPECT_EQ(get_keyboard_map_path(false), factory);
    EXPECT_EQ(get_keyboard_map_path(true), user);

    // An empty list leaves the file alone.
    write(user, "old");
    EXPECT_TRUE(keyboard::save(QString()));
    EXPECT_EQ(read(user), QByteArray("old"));
    // The user file exists by now and takes precedence over the factory file.
    EXPECT_EQ(get_keyboard_map_path(false), user);

    keyboard::addDefaults();
    ASSERT_TRUE(keyboard::save(QString()));
    // Undo is first in the list but is not written, so the file starts with the second entry, the
    // minus key.
    EXPECT_TRUE(read(user).startsWith("<!DOCTYPE KeyboardML>\n<keyboard>\n <map name=\"-\" action=\"chann=default  action=zoom value=&quot;+1&quot;\"/>"));

    // A write that fails keeps the old file and says why: a full disk.
    const QByteArray old = read(user);
    // Makes the list differ from the file on disk, so that a save which went through by mistake
    // would change the bytes.
    global_settings.keyboard_shortcuts.update([](auto& list) { list.removeFirst(); });
    QString why;
    {
        // The inner scope lifts the size limit as soon as the save has failed, before anything
        // else has to write.
        quvara::test::FullDisk full;
        EXPECT_FALSE(keyboard::save(QString(), &why));
    }
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(read(user), old);
}

} // namespace
