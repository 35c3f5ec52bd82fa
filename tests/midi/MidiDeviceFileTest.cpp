/*
 * Checks reading, writing and finding mapping files on a real file system under a test home
 * folder. A sample mapping is written to disk, loaded and compared field by field, then saved and
 * loaded again to show that nothing in use is lost. Further tests cover damaged input, saves that
 * fail, and the rules that pick an existing file or name a new one. The folder lookup depends on
 * an environment variable that its test sets and must clear again.
 */
#include "midi/MidiDeviceFile.h"
#include "midi/MidiController.h"

#include "core/global_settings.h"
#include "core/paths.h"
#include "support/TestHome.h"
#include "FullDisk.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace dj;

// Creates the missing folders, replaces any earlier content and returns the path, so a call can
// stand directly inside load(). The file is closed on return, which makes the bytes visible to the
// next reader.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// A file that cannot be opened reads as empty, so comparing with known bytes also detects a lost
// file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using Mapping = MidiDeviceMapping;

// A mapping with many small variations on purpose: lower-case hex with spaces, flags spelt "yes",
// "true", "1" and "TRUE", a trailing separator, a control that no map uses, and a map whose
// control name has the wrong case. The deck pair 3,4 stands in for channels 1 and 2 of the maps.
const char* kSmallMapping = R"(<!DOCTYPE MidiML>
<midi sysex="f0 7e ?? 06 02 f7" hw-in-mix-on="b0 01 7f" default="1" map-name="Pad" description="Two decks" version="2" decks="3,4">
 <picture>pad.png</picture>
 <help-url url="https://example.org/help"/>
 <soundcard channels="4" volume="yes" master="true" headphones="false" cue2mix="TRUE" gain="true"/>
 <colors-list><color name="Red" on="01" off="00"/></colors-list>
 <onstart>F0 00 F7</onstart>
 <onexit>B0 00 00</onexit>
 <master value="true"/>
 <midi-device>
  <control name="Play1"><input type="toggle" message="90 0B {value}" repeat-interval="250"/><output type="toggle" message="90 0B 00" note="yes" name="led" values="7f;01;"/></control>
  <control name="Browse"><input type="interval" message="B0 40 {value}" incremental="yes"/></control>
  <control name="Pitch"><input type="interval" message="E0 {value} {value}" inverted="yes"/><lsbit-input type="interval" message="B0 21 {value}" min="0" max="7f"/></control>
  <control name="Fader2"><input type="pad_interval" message="B1 07 {value}" velocity="yes" send-ratio="50"/></control>
  <control name="Unused"><input message="B0 77 {value}"/></control>
 </midi-device>
 <midi-map>
  <map name="Play1" action="chann=1  action=play_pause value=&quot;0&quot;"/>
  <map name="Fader2" action="chann=2 action=level value=&quot;auto&quot;" output-disabled="1"/>
  <map name="play1" action="chann=1 action=cue_stop value=&quot;auto temporary&quot;"/>
  <map name="Browse" action="chann=default action=browser_up_down value=&quot;auto&quot;"/>
  <map name="Pitch" action="chann=active action=pitch value=&quot;auto&quot; condition1=&quot;0&quot;"/>
 </midi-map>
</midi>
)";

TEST(MidiDeviceFile, ReadsEveryPartOfAMapping)
{
    const QString path = writeFile(quvara::test::testHome() + "/in/pad.djm", kSmallMapping);
    Mapping m;
    ASSERT_TRUE(m.load(path));
    EXPECT_EQ(m.identityReply, QStringLiteral("F07E??0602F7"));
    EXPECT_EQ(m.id.hwInMixOn, QStringLiteral("B0017F"));
    EXPECT_TRUE(m.id.isDefault);
    EXPECT_TRUE(m.id.identityReply.isEmpty()); // the identity's own fields stay the caller's
    EXPECT_EQ(m.id.soundcardChannels, 4);
    EXPECT_TRUE(m.id.soundcardVolume);
    EXPECT_TRUE(m.id.soundcardMaster);
    // Flag words are matched by case: "yes" and "true" count, "TRUE" does not.
    EXPECT_FALSE(m.id.soundcardCue2mix);
    EXPECT_EQ(m.id.firstDeck, 3);
    EXPECT_EQ(m.id.secondDeck, 4);
    EXPECT_EQ(m.header.mapName, QStringLiteral("Pad"));
    EXPECT_EQ(m.header.filePath, path);
    EXPECT_EQ(m.picture, QStringLiteral("pad.png"));
    EXPECT_EQ(m.helpUrl, QStringLiteral("https://example.org/help"));
    EXPECT_TRUE(m.master);
    EXPECT_EQ(m.onstart, QStringList {QStringLiteral("F0 00 F7")});
    // Colours are filed under lower-case names, so "Red" is found as "red".
    ASSERT_TRUE(m.colors.contains(QStringLiteral("red")));
    EXPECT_EQ(m.controls.size(), 5);

    const InputConsoleMessage browse = m.controls.value(QStringLiteral("Browse")).input.value(0);
    EXPECT_TRUE(browse.incremental);
    // The file gives this encoder no range, so it gets the defaults for a 7-bit relative value: 7F
    // down to 40 turns back, 01 up to 3F turns forward.
    EXPECT_EQ(browse.decrementRange, (ConsoleRange {0x7F, 0x40}));
    EXPECT_EQ(browse.incrementRange, (ConsoleRange {0x01, 0x3F}));
    const ConsoleControl play = m.controls.value(QStringLiteral("Play1"));
    EXPECT_EQ(play.input.value(0).repeatInterval, 250);
    // The text "7f;01;" ends with a separator, which adds no third value.
    EXPECT_EQ(play.outputs.value(0).values, (QList<uint32_t> {0x7F, 0x01}));
    EXPECT_TRUE(play.outputs.value(0).note);
    EXPECT_TRUE(m.controls.value(QStringLiteral("Pitch")).input.value(0).inverted);
    EXPECT_EQ(m.controls.value(QStringLiteral("Pitch")).lsbInput.size(), 1);
    EXPECT_TRUE(m.controls.value(QStringLiteral("Fader2")).input.value(0).velocity);
    EXPECT_EQ(m.controls.value(QStringLiteral("Fader2")).input.value(0).sendRatio, 50);

    // The map spelt "play1" names no control and is skipped.
    ASSERT_EQ(m.actions.size(), 4);
    // chann=1 is translated through the file's deck pair to deck 3, while fileChannel keeps the 1
    // that a later save writes back. In the same way chann=2 becomes deck 4.
    EXPECT_EQ(m.actions[0].channel, 3);
    EXPECT_EQ(m.actions[0].fileChannel, 1);
    EXPECT_EQ(m.actions[0].control.name, QStringLiteral("Play1"));
    EXPECT_EQ(m.actions[1].channel, 4);
    EXPECT_FALSE(m.actions[1].outputEnabled);
    // "active" is kept as -1 and not translated. This is the Pitch action, fourth because the
    // skipped map takes no place in the list.
    EXPECT_EQ(m.actions[3].channel, -1);
    EXPECT_EQ(m.actions[3].conditions[0], 0);

    // A caller's deck pair wins over the file's.
    Mapping paired;
    // With the pair 2,1 passed in, chann=1 becomes deck 2 instead of 3.
    ASSERT_TRUE(paired.load(path, 2, 1));
    EXPECT_EQ(paired.actions[0].channel, 2);
}

TEST(MidiDeviceFile, SaveAndLoadAgainKeepsEverything)
{
    const QString home = quvara::test::testHome();
    Mapping first;
    ASSERT_TRUE(first.load(writeFile(home + "/in/pad.djm", kSmallMapping)));
    // An action whose control differs only in case keeps its map.
    ConsoleAction lower = first.actions[0];
    lower.control.name = QStringLiteral("PLAY1");
    lower.action = UIActionEnum::sync;
    // Clears the channel number copied along from the first action's map.
    lower.fileChannel = 0;
    first.actions.append(lower);

    QDir().mkpath(home + "/out");
    const QString out1 = home + "/out/one.djm";
    const QString out2 = home + "/out/two.djm";
    ASSERT_TRUE(first.save(out1));
    Mapping second;
    ASSERT_TRUE(second.load(out1));
    ASSERT_TRUE(second.save(out2));
    // Saving what was loaded from a save gives the same bytes, so repeated saving does not make a
    // mapping drift.
    EXPECT_EQ(readFile(out1), readFile(out2));

    EXPECT_EQ(second.identityReply, first.identityReply);
    EXPECT_EQ(second.colors, first.colors);
    EXPECT_EQ(second.onstart, first.onstart);
    EXPECT_EQ(second.onexit, first.onexit);
    EXPECT_EQ(second.master, first.master);
    EXPECT_EQ(second.header.mapName, first.header.mapName);
    EXPECT_EQ(second.id.firstDeck, 3);
    EXPECT_EQ(second.id.decks, first.id.decks);
    // The unused control is not written; every other one comes back equal.
    EXPECT_EQ(second.controls.size(), 4);
    for (const auto& control : second.controls)
        EXPECT_EQ(control, first.controls.value(control.name)) << control.name.toStdString();
    ASSERT_EQ(second.actions.size(), first.actions.size());
    // Saving writes the actions in sorted order, so the original list is sorted before the two are
    // compared by index. The sort is stable to leave equal actions in the order they were added.
    auto sortedFirst = first.actions;
    std::stable_sort(sortedFirst.begin(), sortedFirst.end());
    for (int i = 0; i < sortedFirst.size(); ++i) {
        EXPECT_EQ(second.actions[i].action, sortedFirst[i].action);
        EXPECT_EQ(second.actions[i].channel, sortedFirst[i].channel);
        EXPECT_EQ(second.actions[i].value, sortedFirst[i].value);
        EXPECT_EQ(second.actions[i].outputEnabled, sortedFirst[i].outputEnabled);
    }

    const QString text = QString::fromUtf8(readFile(out1));
    EXPECT_TRUE(text.startsWith(QStringLiteral("<!DOCTYPE MidiML>\n<midi ")));
    // An encoder's two ranges share the min and max attributes: the backward range 7f-40 goes into
    // min and the forward range 1-3f into max.
    EXPECT_TRUE(text.contains(QStringLiteral("min=\"7f-40\" max=\"1-3f\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("decks=\"3,4\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("sysex=\"F07E??0602F7\"")));
    // The map holds the file's channel 1, not the translated deck 3; otherwise the next load would
    // start from a different number.
    EXPECT_TRUE(text.contains(QStringLiteral("action=\"chann=1  action=play_pause value=&quot;0&quot;\"")));
}

TEST(MidiDeviceFile, HidEncodersKeepTheirRanges)
{
    const QString home = quvara::test::testHome();
    // Jog gives one plain range, 0 to ff, which has to be split into two directions. Odd has a
    // report id that is not a number, and a large offset and length that must be carried through
    // unchanged.
    const QString path = writeFile(home + "/hid.djm", R"(<!DOCTYPE MidiML><midi hid="1"><midi-device>
  <control name="Jog"><input type="interval" incremental="yes" min="0" max="ff" rid="1" report-length="24" bit-offset="64" message-length="8"/></control>
  <control name="Odd"><input rid="x" bit-offset="9000" message-length="65"/></control>
 </midi-device><midi-map><map name="Jog" action="chann=1 action=seek value=&quot;auto&quot;"/><map name="Odd" action="action=play_pause"/></midi-map></midi>)");
    Mapping m;
    // The caller sets this flag before loading, here and again for the second load.
    m.id.hid = true;
    ASSERT_TRUE(m.load(path));
    // The same expectations serve both the original and the saved copy, so a range lost in writing
    // shows up in the second call.
    const auto check = [](const Mapping& mapping) {
        const InputConsoleMessage jog = mapping.controls.value(QStringLiteral("Jog")).input.value(0);
        // An 8-bit range is halved for a relative control: 255 down to 128 turns back, 1 up to 127
        // turns forward.
        EXPECT_EQ(jog.decrementRange, (ConsoleRange {255, 128}));
        EXPECT_EQ(jog.incrementRange, (ConsoleRange {1, 127}));
        EXPECT_EQ(jog.hidMessage.getBitOffeset(), 64);
        EXPECT_TRUE(jog.hidMessage.isValid());
        const HidMessage odd = mapping.controls.value(QStringLiteral("Odd")).input.value(0).hidMessage;
        // The unreadable id becomes -1, while 9000 and 65 are kept as given.
        EXPECT_EQ(odd.getReportID(), -1);
        EXPECT_EQ(odd.getBitOffeset(), 9000);
        EXPECT_EQ(odd.getBitLength(), 65);
    };
    check(m);
    ASSERT_TRUE(m.save(home + "/hid2.djm"));
    Mapping again;
    again.id.hid = true;
    ASSERT_TRUE(again.load(home + "/hid2.djm"));
    check(again);
}

TEST(MidiDeviceFile, BrokenFilesAreRefusedAfterWhatCouldBeRead)
{
    const QString home = quvara::test::testHome();
    Mapping noMaps;
    // There is no midi-map element, so load() reports failure, yet everything it could read is
    // left in the object for the caller.
    EXPECT_FALSE(noMaps.load(writeFile(home + "/nomap.djm",
        R"(<midi hw-in-mix-off="b0 02 00" map-name="Half"><soundcard channels="2"/><colors-list><color name="BLUE" on="1" off="0"/></colors-list><onstart>F0 F7</onstart><midi-device><control name="A"/></midi-device></midi>)")));
    EXPECT_EQ(noMaps.id.hwInMixOff, QStringLiteral("B00200"));
    EXPECT_EQ(noMaps.id.soundcardChannels, 2);
    EXPECT_TRUE(noMaps.colors.contains(QStringLiteral("blue")));
    EXPECT_EQ(noMaps.onstart.size(), 1);
    EXPECT_EQ(noMaps.header.mapName, QStringLiteral("Half"));
    EXPECT_EQ(noMaps.controls.size(), 1);
    EXPECT_TRUE(noMaps.actions.isEmpty());

    // Entity a is ten letters and each following one repeats its predecessor ten times. After nine
    // rounds j would expand to 10^10 characters, which is why the file has to be refused and not
    // expanded.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE midi [<!ENTITY a \"aaaaaaaaaa\">";
    for (int i = 1; i < 10; ++i)
        laughs += QStringLiteral("<!ENTITY %1 \"&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;\">")
                      .arg(QChar('a' + i))
                      .arg(QChar('a' + i - 1))
                      .toLatin1();
    laughs += "]><midi><picture>&j;</picture><midi-device/><midi-map/></midi>";
    // The entity refers to a local file whose content must not end up in the picture field.
    const QByteArray external = R"(<!DOCTYPE midi [<!ENTITY x SYSTEM "file:///etc/passwd">]><midi><picture>&x;</picture><midi-device/><midi-map/></midi>)";
    // Well formed apart from its size: the blanks alone reach the limit and the tags go beyond it.
    QByteArray huge = "<midi><midi-device/><midi-map/>";
    huge += QByteArray(int(kMaxMappingFileBytes), ' ') + "</midi>";

    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"not xml", "this is not a mapping"},
        {"empty", ""},
        {"truncated", QByteArray(kSmallMapping).left(300)},
        {"laughs", laughs},
        {"huge", huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mapping m;
        // Set beforehand to show that these failures leave the flag as it was; the missing file
        // further down resets it.
        m.master = true;
        EXPECT_FALSE(m.load(writeFile(home + "/bad.djm", c.bytes)));
        EXPECT_TRUE(m.controls.isEmpty());
        EXPECT_TRUE(m.master); // only an unreadable file clears it
    }
    Mapping ext;
    ext.load(writeFile(home + "/ext.djm", external));
    // The result of load() is left open here; what counts is that no text from the referenced file
    // has been read in.
    EXPECT_FALSE(ext.picture.contains(QStringLiteral("root:")));

    Mapping missing;
    missing.master = true;
    EXPECT_FALSE(missing.load(home + "/none.djm"));
    EXPECT_FALSE(missing.master);
    // An empty path is refused in the same way as a missing file.
    EXPECT_FALSE(missing.load(QString()));
}

TEST(MidiDeviceFile, FailedSavesKeepTheOldFile)
{
    const QString home = quvara::test::testHome();
    Mapping m;
    ASSERT_TRUE(m.load(writeFile(home + "/in/pad.djm", kSmallMapping)));
    const QString folder = home + "/locked";
    // Known content in the target, so that a failed save which damaged it would be noticed.
    const QString target = writeFile(folder + "/pad.djm", "old bytes");

    // A folder that cannot be written (permissions do not hold for root).
    if (::geteuid() != 0) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_FALSE(m.save(target));
        // Write permission returns before the next steps, since the full-disk case saves to the
        // same folder.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(readFile(target), QByteArray("old bytes"));
    }
    // Saving does not create a missing folder; it fails.
    EXPECT_FALSE(m.save(home + "/no such folder/pad.djm"));

    // A full disk: the write fails part-way.
    bool saved = true;
    {
        // The simulated full disk ends with this block, before the old content is read back. The
        // result starts as true so that the check passes only when save() really reported the
        // failure.
        quvara::test::FullDisk full;
        saved = m.save(target);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(target), QByteArray("old bytes"));
}

TEST(MidiDeviceFile, FindsTheRightFileAndNamesNewOnesInsideTheUserFolder)
{
    const QString home = quvara::test::testHome();
    // Moves the factory folder under the test home, so that lookups do not depend on files
    // installed on the machine.
    qputenv("QUVARA_RESOURCE_ROOT", (home + "/factory").toUtf8());
    const QString user = userMidiFolder();
    const QString factory = factoryMidiFolder();
    // Produces the smallest mapping that declares a controller name, with room for further
    // attributes such as default.
    const auto named = [](const char* port, const char* extra = "") {
        return QStringLiteral("<midi name=\"%1\" %2><midi-device/><midi-map/></midi>")
            .arg(QLatin1String(port), QLatin1String(extra))
            .toUtf8();
    };
    console_id pad;
    pad.portNames = {QStringLiteral("Pad")};

    writeFile(factory + "/pad.djm", named("Pad"));
    // With nothing in the user folder the factory file is found, though its case differs from
    // nothing but the declared name: the match is made on the name inside the file.
    EXPECT_EQ(get_midi_device_file_path(pad, false), QFileInfo(factory + "/pad.djm").canonicalFilePath());
    writeFile(user + "/a.djm", named("Pad"));
    writeFile(user + "/B.xml", named("Pad"));
    writeFile(user + "/c.txt", named("Pad"));
    writeFile(user + "/broken.djm", "<midi");
    // A match in the user folder wins over the factory one. The .txt file and the broken one are
    // passed over, and of the two remaining matches B.xml is taken.
    EXPECT_EQ(get_midi_device_file_path(pad, false), QFileInfo(user + "/B.xml").canonicalFilePath());
    // A file marked as default wins over the other matches.
    writeFile(user + "/0.djm", named("Pad", "default=\"1\""));
    EXPECT_EQ(get_midi_device_file_path(pad, false), QFileInfo(user + "/0.djm").canonicalFilePath());
    // A file read before is read again once it changes, whatever its size: a rewrite of the
    // same length declaring another controller, and a broken file mended.
    writeFile(user + "/0.djm", named("Pod", "default=\"1\""));
    EXPECT_EQ(get_midi_device_file_path(pad, false), QFileInfo(user + "/B.xml").canonicalFilePath());
    writeFile(user + "/broken.djm", named("Pad", "default=\"1\""));
    EXPECT_EQ(get_midi_device_file_path(pad, false), QFileInfo(user + "/broken.djm").canonicalFilePath());
    // Removing the mended file leaves 0.djm, rewritten below, as the one default for Pad.
    QFile::remove(user + "/broken.djm");
    writeFile(user + "/0.djm", named("Pad", "default=\"1\""));

    struct Case
    {
        QString port;
        bool hid;
        QString expected;
    };
    // An identity without any port name, for which the file name has to come from the identity's
    // own text form.
    console_id bare;
    bare.vid = 0x1234;
    // Shows how a port name becomes a file name. Slashes, colons and line breaks turn into
    // underscores and leading dots are dropped, so "../../x" goes through ".._.._x" to "_.._x". A
    // name with nothing left becomes "controller", long names are cut to 120 characters, and HID
    // devices get a suffix.
    const Case cases[] = {
        {QStringLiteral("DJ Pad MK2"), false, QStringLiteral("DJ Pad MK2.djm")},
        {QStringLiteral("DJ Pad MK2"), true, QStringLiteral("DJ Pad MK2 HID.djm")},
        {QStringLiteral("../../x"), false, QStringLiteral("_.._x.djm")},
        {QStringLiteral("a/b"), false, QStringLiteral("a_b.djm")},
        {QStringLiteral("..."), false, QStringLiteral("controller.djm")},
        {QStringLiteral("x\ny:z"), false, QStringLiteral("x_y_z.djm")},
        {QString(200, u'n'), false, QString(120, u'n') + QStringLiteral(".djm")},
        {QString(), false, get_string_from_console_id(bare) + QStringLiteral(".djm")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port.toStdString());
        console_id id = c.port.isEmpty() ? bare : console_id();
        if (!c.port.isEmpty())
            id.portNames = {c.port};
        id.hid = c.hid;
        // Passing true asks for a path even when no file matches.
        const QString path = get_midi_device_file_path(id, true);
        EXPECT_EQ(QFileInfo(path).fileName(), c.expected);
        // Whatever the port is called, the new file must lie directly in the user folder.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(user).canonicalFilePath());
    }
    // Without that permission an identity that matches no file gives an empty path.
    EXPECT_TRUE(get_midi_device_file_path(bare, false).isEmpty());
    EXPECT_FALSE(dj::midi::MidiController::exists()) << "the lookup reads files only, it starts no runtime";
    // The variable is process-wide and would otherwise redirect the factory folder for later
    // tests.
    qunsetenv("QUVARA_RESOURCE_ROOT");
}

TEST(MidiDeviceFile, ReadsTheDeclaredIdentity)
{
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QByteArray(
        R"(<midi name="A||B" vid="abcd" pid="x" sysex="F0 ??" default="1" hid="2" hw-in-mix-on="b0 01"/>)")));
    const console_id id = load_midi_id_from_xml(document.documentElement());
    // Several port names are separated by "||". The vendor id is read as hexadecimal, and a
    // product id that is not a number becomes 0.
    EXPECT_EQ(id.portNames, (QStringList {QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(id.vid, 0xABCD);
    EXPECT_EQ(id.pid, 0);
    // Here the message texts stay as written, blanks and lower case included, unlike the compacted
    // forms a full load stores.
    EXPECT_EQ(id.identityReply, QStringLiteral("F0 ??"));
    EXPECT_TRUE(id.isDefault);
    // The attribute is "2": it need not be exactly 1 to count as set.
    EXPECT_TRUE(id.hid);
    EXPECT_EQ(id.hwInMixOn, QStringLiteral("b0 01"));
}

} // namespace
