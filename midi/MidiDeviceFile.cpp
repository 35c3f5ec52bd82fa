/*
 * Reads, writes and finds the XML files that map a controller's messages to actions. Loading
 * parses a file into a DOM and fills the caller's objects in a fixed order, because the actions
 * look up controls that must already be in the table. Saving streams the same structure into
 * memory and hands over the finished bytes at the end. Readers and writers come in pairs: a writer
 * leaves out values its reader assumes by default, so the two must change together. Lookup
 * compares a controller's identity with those declared in the user folder, then the factory
 * folder, through a cache shared between threads.
 */
#include "midi/MidiDeviceFile.h"

#include "core/FileUtils.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "midi/MidiActionText.h"
#include "midi/SaveFile.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QXmlStreamWriter>
#include <algorithm>
#include <climits>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace dj {

namespace {

// Counted in UTF-16 units of the base name; " HID" and ".djm" are added after the cut, so a
// complete name can reach 128.
constexpr int kMaxFileNameChars = 120;

// Surrounding blanks are ignored, so " 7F " gives 127. Empty text or text that is not a hex number
// gives the fallback.
int readHex(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 16);
    return ok ? value : fallback;
}

int readDecimal(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : fallback;
}

// The fallback stands in for a missing attribute, not for an empty one: a control without max
// reads as 7F, but max="" reaches the number parser as empty text and takes that parser's own
// fallback.
QString attribute(const QDomElement& element, const QString& name, const QString& fallback = {})
{
    return element.attribute(name, fallback);
}

// Each half of "7f-40" read as hex; false unless there are exactly two parts.
bool readRange(const QString& text, ConsoleRange& range)
{
    // Splitting an absent attribute's empty text yields one part, so the caller learns that it
    // must apply its default range.
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 2)
        return false;
    // A half that is not hex counts as 0, and the cast keeps the low 8 bits. The range is written
    // only once both parts are known to exist, so a false result leaves it as it was.
    range.first = uint8_t(readHex(parts[0], 0));
    range.last = uint8_t(readHex(parts[1], 0));
    return true;
}

// Attributes that are missing or not decimal leave the slice's own default in place, which is why
// ok is tested for each one before its setter runs.
void readHidSlice(const QDomElement& element, HidMessage& slice)
{
    bool ok = false;
    if (const int v = element.attribute(QStringLiteral("rid")).toInt(&ok); ok)
        slice.setReportID(v);
    if (const int v = element.attribute(QStringLiteral("report-length")).toInt(&ok); ok)
        slice.setReportLength(v);
    if (const int v = element.attribute(QStringLiteral("bit-offset")).toInt(&ok); ok)
        slice.setBitOffeset(v);
    if (const int v = element.attribute(QStringLiteral("message-length")).toInt(&ok); ok)
        slice.setBitLength(v);
}

// What min and max mean depends on the kind of input: a pair of ranges for a MIDI encoder, two
// plain hex bounds for everything else. HID encoders take the plain branch first and get their
// ranges from those bounds further down.
InputConsoleMessage readInput(const QDomElement& element, bool hid)
{
    InputConsoleMessage input;
    input.incremental = attribute(element, QStringLiteral("incremental")).trimmed() == QLatin1String("yes");
    if (input.incremental && !hid) {
        if (!readRange(attribute(element, QStringLiteral("min")), input.decrementRange))
            input.decrementRange = {0x7F, 0x40};
        if (!readRange(attribute(element, QStringLiteral("max")), input.incrementRange))
            input.incrementRange = {0x01, 0x3F};
        // A missing attribute means 128 steps, while one that is present but unreadable gives 0.
        input.stepsPerTurn = readDecimal(attribute(element, QStringLiteral("steps-per-turn"), QStringLiteral("128")), 0);
    } else {
        input.min = readHex(attribute(element, QStringLiteral("min"), QStringLiteral("00")), 0);
        input.max = readHex(attribute(element, QStringLiteral("max"), QStringLiteral("7F")), 0);
    }
    // An absent send-ratio arrives as empty text and becomes 100, the value for which writeInput
    // leaves the attribute out.
    input.sendRatio = readDecimal(attribute(element, QStringLiteral("send-ratio")), 100);

    // An unrecognised type keeps the default the message was constructed with. It has to be
    // settled here, since the options read below depend on it.
    const QString type = attribute(element, QStringLiteral("type")).trimmed();
    if (type == QLatin1String("pad_interval"))
        input.type = CONSOLE_MESSAGE_PAD_INTERVAL;
    else if (type == QLatin1String("interval"))
        input.type = CONSOLE_MESSAGE_INTERVAL;
    const auto yes = [&](const char* name) {
        return attribute(element, QLatin1String(name)).trimmed() == QLatin1String("yes");
    };
    // An inverted attribute on another type of input is ignored, so it is also dropped when the
    // mapping is saved.
    if (input.type == CONSOLE_MESSAGE_INTERVAL || input.type == CONSOLE_MESSAGE_PAD_INTERVAL)
        input.inverted = yes("inverted");
    if (input.type == CONSOLE_MESSAGE_PAD_INTERVAL)
        input.velocity = yes("velocity");
    if (input.type == CONSOLE_MESSAGE_TOGGLE)
        input.repeatInterval = readDecimal(attribute(element, QStringLiteral("repeat-interval"), QStringLiteral("0")), 0);

    // The message comes from the report slice for HID and from the text pattern for MIDI; the
    // other source is not read.
    if (hid) {
        readHidSlice(element, input.hidMessage);
        if (input.incremental) {
            // Splits the bounds in two halves, upper for decrement and lower for increment,
            // leaving out min itself. With min 00 and max 7F the middle is 3F, so decrement
            // becomes 7F-40 and increment 01-3F, the same ranges a MIDI encoder gets by default.
            // This needs min and max to have been read already.
            const int middle = input.min + (input.max - input.min) / 2;
            input.decrementRange = {uint8_t(input.max), uint8_t(middle + 1)};
            input.incrementRange = {uint8_t(input.min + 1), uint8_t(middle)};
            input.stepsPerTurn = readDecimal(attribute(element, QStringLiteral("steps-per-turn"), QStringLiteral("128")), 0);
        }
    } else {
        input.message = attribute(element, QStringLiteral("message"));
    }
    return input;
}

// Reads the second input a MIDI control may have, using the same default bounds of 00 and 7F as
// the main one. Interval is the one type recognised here; other text leaves the default type.
ConsoleMessage readLsbInput(const QDomElement& element)
{
    ConsoleMessage lsb;
    if (attribute(element, QStringLiteral("type")).trimmed() == QLatin1String("interval"))
        lsb.type = CONSOLE_MESSAGE_INTERVAL;
    lsb.message = attribute(element, QStringLiteral("message"));
    lsb.min = readHex(attribute(element, QStringLiteral("min"), QStringLiteral("00")), 0);
    lsb.max = readHex(attribute(element, QStringLiteral("max"), QStringLiteral("7F")), 0);
    return lsb;
}

// Unlike inputs, outputs also know the set and color types. Text that matches none of the three
// leaves the default type.
OutputConsoleMessage readOutput(const QDomElement& element, bool hid)
{
    OutputConsoleMessage output;
    const QString type = attribute(element, QStringLiteral("type")).trimmed();
    if (type == QLatin1String("interval"))
        output.type = CONSOLE_MESSAGE_INTERVAL;
    else if (type == QLatin1String("set"))
        output.type = CONSOLE_MESSAGE_SET;
    else if (type == QLatin1String("color"))
        output.type = CONSOLE_MESSAGE_COLOR;
    if (hid)
        readHidSlice(element, output.hidMessage);
    else
        output.message = attribute(element, QStringLiteral("message"));
    output.min = readHex(attribute(element, QStringLiteral("min"), QStringLiteral("00")), 0);
    output.max = readHex(attribute(element, QStringLiteral("max"), QStringLiteral("7F")), 0);
    output.note = attribute(element, QStringLiteral("note")) == QLatin1String("yes");
    output.name = attribute(element, QStringLiteral("name"));
    // Hex numbers separated by semicolons. Empty parts are skipped, so the trailing semicolon that
    // writeOutput adds does no harm.
    const QStringList values = attribute(element, QStringLiteral("values")).trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& part : values) {
        bool ok = false;
        const uint32_t value = part.trimmed().toUInt(&ok, 16);
        // Unreadable parts are dropped without failing the output: "1;zz;7f" gives the values 1
        // and 127.
        if (ok)
            output.values.append(value);
    }
    return output;
}

// Gathers one control from its child elements. A control without an input is valid and simply has
// an empty input list, which writers must test before taking the first entry.
ConsoleControl readControl(const QDomElement& element, bool hid)
{
    ConsoleControl control;
    control.name = attribute(element, QStringLiteral("name"));
    // One input element is taken, so the list holds at most one entry; further input elements are
    // ignored.
    if (const QDomElement input = element.firstChildElement(QStringLiteral("input")); !input.isNull())
        control.input.append(readInput(input, hid));
    if (!hid) {
        if (const QDomElement lsb = element.firstChildElement(QStringLiteral("lsbit-input")); !lsb.isNull())
            control.lsbInput.append(readLsbInput(lsb));
    }
    // Outputs may repeat, and their document order is kept in the list and again on saving.
    for (QDomElement output = element.firstChildElement(QStringLiteral("output")); !output.isNull();
         output = output.nextSiblingElement(QStringLiteral("output")))
        control.outputs.append(readOutput(output, hid));
    return control;
}

// Unsigned decimal that fits a deck number; 0 otherwise.
int readDeckNumber(const QString& text)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    // The limit is checked in 64 bits before narrowing. 4294967297 therefore gives 0 instead of
    // wrapping round to deck 1.
    return ok && value <= qulonglong(INT_MAX) ? int(value) : 0;
}

// The optional opened flag separates a file that cannot be opened from one that is too large or
// not valid XML; the return value is false for all of these.
bool readDocument(const QString& path, QDomDocument& document, bool* opened = nullptr)
{
    QFile file(path);
    if (opened)
        *opened = false;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (opened)
        *opened = true;
    // Tested before readAll, so an oversized file is refused without being brought into memory.
    if (file.size() > kMaxMappingFileBytes)
        return false;
    return bool(document.setContent(file.readAll()));
}

QString hex(int value)
{
    return QString::number(value, 16);
}

// Pads to four digits: 0x1A2 becomes "01A2".
QString upperHex4(uint16_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

// Returns string literals, so the pointer stays valid for the caller. The loader compares the text
// with "true" exactly, case included.
const char* trueFalse(bool value)
{
    return value ? "true" : "false";
}

// A DOM keeps attributes in hash order; name order keeps the bytes stable.
void writeDomElement(QXmlStreamWriter& out, const QDomElement& element)
{
    out.writeStartElement(element.tagName());
    const QDomNamedNodeMap attributes = element.attributes();
    // The map sorts the attributes by name as they are inserted.
    QMap<QString, QString> sorted;
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr a = attributes.item(i).toAttr();
        sorted.insert(a.name(), a.value());
    }
    for (auto it = sorted.cbegin(); it != sorted.cend(); ++it)
        out.writeAttribute(it.key(), it.value());
    // Children keep their document order and elements recurse. Nodes that are neither element nor
    // text, such as comments, are left out.
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement())
            writeDomElement(out, child.toElement());
        else if (child.isText())
            out.writeCharacters(child.toText().data());
    }
    out.writeEndElement();
}

// Uses the attribute names and decimal form that readHidSlice expects, and writes the four values
// even when they are defaults.
void writeHidSlice(QXmlStreamWriter& out, const HidMessage& slice)
{
    out.writeAttribute(QStringLiteral("rid"), QString::number(slice.getReportID()));
    out.writeAttribute(QStringLiteral("report-length"), QString::number(slice.getReportLength()));
    out.writeAttribute(QStringLiteral("bit-offset"), QString::number(slice.getBitOffeset()));
    out.writeAttribute(QStringLiteral("message-length"), QString::number(slice.getBitLength()));
}

// The element, its kind, and where the message is: a HID slice or a MIDI pattern.
void writeMessageStart(QXmlStreamWriter& out, const QString& element, const ConsoleMessage& message, bool hid)
{
    // The element is left open on return so that the caller can add its own attributes; the caller
    // must then close it with writeEndElement.
    out.writeStartElement(element);
    out.writeAttribute(QStringLiteral("type"), consoleMessageTypeText(message.type));
    if (hid)
        writeHidSlice(out, message.hidMessage);
    else
        out.writeAttribute(QStringLiteral("message"), message.message.text);
}

// Mirrors readInput, including its two meanings of min and max.
void writeInput(QXmlStreamWriter& out, const InputConsoleMessage& input, bool hid)
{
    writeMessageStart(out, QStringLiteral("input"), input, hid);
    if (input.incremental && !hid) {
        // Gives text such as "7f-40", first value before the dash, which readRange splits again.
        out.writeAttribute(QStringLiteral("min"), hex(input.decrementRange.first) + u'-' + hex(input.decrementRange.last));
        out.writeAttribute(QStringLiteral("max"), hex(input.incrementRange.first) + u'-' + hex(input.incrementRange.last));
    } else {
        // HID encoders keep min and max too: the reader derives both ranges from them.
        out.writeAttribute(QStringLiteral("min"), hex(input.min));
        out.writeAttribute(QStringLiteral("max"), hex(input.max));
    }
    if (input.incremental) {
        out.writeAttribute(QStringLiteral("steps-per-turn"), QString::number(input.stepsPerTurn));
        out.writeAttribute(QStringLiteral("incremental"), QStringLiteral("yes"));
    }
    // From here on attributes appear only when they differ from what the reader assumes: absent
    // means not inverted, no velocity, a repeat interval of 0 and a send ratio of 100.
    if (input.inverted)
        out.writeAttribute(QStringLiteral("inverted"), QStringLiteral("yes"));
    if (input.velocity)
        out.writeAttribute(QStringLiteral("velocity"), QStringLiteral("yes"));
    if (input.repeatInterval != 0)
        out.writeAttribute(QStringLiteral("repeat-interval"), QString::number(input.repeatInterval));
    if (input.sendRatio != 100)
        out.writeAttribute(QStringLiteral("send-ratio"), QString::number(input.sendRatio));
    out.writeEndElement();
}

void writeLsbInput(QXmlStreamWriter& out, const ConsoleMessage& lsb)
{
    // Passes false for hid because this element is read and written for MIDI mappings alone.
    writeMessageStart(out, QStringLiteral("lsbit-input"), lsb, false);
    out.writeAttribute(QStringLiteral("min"), hex(lsb.min));
    out.writeAttribute(QStringLiteral("max"), hex(lsb.max));
    out.writeEndElement();
}

void writeOutput(QXmlStreamWriter& out, const OutputConsoleMessage& output, bool hid)
{
    writeMessageStart(out, QStringLiteral("output"), output, hid);
    out.writeAttribute(QStringLiteral("min"), hex(output.min));
    out.writeAttribute(QStringLiteral("max"), hex(output.max));
    if (output.note)
        out.writeAttribute(QStringLiteral("note"), QStringLiteral("yes"));
    if (!output.name.isEmpty())
        out.writeAttribute(QStringLiteral("name"), output.name);
    // An empty list writes no attribute, which reads back as an empty list.
    if (!output.values.isEmpty()) {
        QString values;
        for (uint32_t value : output.values)
            values += QString::number(value, 16) + u';';
        out.writeAttribute(QStringLiteral("values"), values);
    }
    out.writeEndElement();
}

// Names that differ only in case are ordered by a second, case-sensitive comparison. Without that
// tie-break they would count as equal, and std::sort could leave them in either order.
bool lessWithoutCase(const QString& a, const QString& b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

} // namespace

// Hands the members to load_midi_device by reference, so a false result can still leave some of
// them changed. The output member fills a parameter which that function ignores.
bool MidiDeviceMapping::load(const QString& path, int firstDeck, int secondDeck, bool fillHeader)
{
    return load_midi_device(helpUrl, picture, identityReply, onstart, onexit, colors, controls, actions, header, master,
        id, path, fillHeader, output, firstDeck, secondDeck);
}

bool MidiDeviceMapping::save(const QString& path) const
{
    // save_midi_device takes its target from the header, so the copy must carry the new path;
    // otherwise the data would go to the file named in the stored header. Copying also lets this
    // method stay const.
    ConsoleMapping target = header;
    target.filePath = path;
    return save_midi_device(
        helpUrl, picture, identityReply, onstart, onexit, colors, controls, actions, master, id, path, &target);
}

QString userMidiFolder()
{
    // The lookup searches this folder before the factory one, so a user's mapping takes precedence
    // for the same controller.
    return get_user_directory() + QStringLiteral("/midi");
}

QString factoryMidiFolder()
{
    return FileUtils::getResourceRoot() + QStringLiteral("/midi");
}

// The caller must set id.hid beforehand, because the hid attribute is not read here and it decides
// how controls are parsed. Scalars and message lists are replaced, while colors, controls and
// actions are added to the containers passed in. A missing midi-device or midi-map section returns
// false after the earlier parts have been filled.
bool load_midi_device(QString& helpUrl, QString& picture, QString& identityReply, QStringList& onstart,
    QStringList& onexit, ConsoleColorTable& colors, ConsoleControlTable& controls, QList<ConsoleAction>& actions,
    ConsoleMapping& header, bool& master, console_id& id, const QString& path, bool fillHeader, QString& unused,
    int firstDeck, int secondDeck)
{
    Q_UNUSED(unused)
    if (path.isEmpty())
        return false;
    QDomDocument document;
    bool opened = false;
    if (!readDocument(path, document, &opened)) {
        // A file that cannot be opened clears master; one that opens but is too large or does not
        // parse leaves it as the caller had it.
        if (!opened)
            master = false;
        return false;
    }
    const QDomElement root = document.documentElement();

    bool ok = false;
    const int isDefault = root.attribute(QStringLiteral("default")).toInt(&ok, 10);
    id.isDefault = ok && isDefault == 1;
    // Removes spaces and raises the case, so "f0 7e" and "F07E" end up as the same text.
    const auto compact = [](QString text) { return text.remove(QLatin1Char(' ')).toUpper(); };
    id.hwInMixOff = compact(root.attribute(QStringLiteral("hw-in-mix-off")));
    id.hwInMixOn = compact(root.attribute(QStringLiteral("hw-in-mix-on")));
    identityReply = compact(root.attribute(QStringLiteral("sysex")));

    // With no soundcard element this is a null element whose attributes are empty, which gives 0
    // channels and false for the flags.
    const QDomElement soundcard = root.firstChildElement(QStringLiteral("soundcard"));
    const QString channels = soundcard.attribute(QStringLiteral("channels"));
    id.soundcardChannels = (channels.isEmpty() || channels == QLatin1String("0")) ? 0 : readDecimal(channels, 0);
    const QString volume = soundcard.attribute(QStringLiteral("volume"));
    // Volume counts as on for any non-empty text except "false", while the flags below need
    // exactly "true".
    id.soundcardVolume = !volume.isEmpty() && volume != QLatin1String("false");
    const auto isTrue = [&](const char* name) { return soundcard.attribute(QLatin1String(name)) == QLatin1String("true"); };
    id.soundcardMaster = isTrue("master");
    id.soundcardHeadphones = isTrue("headphones");
    id.soundcardCue2mix = isTrue("cue2mix");
    id.soundcardGain = isTrue("gain");
    id.decks.LoadDecks(root.firstChildElement(QStringLiteral("decks")));

    ConsoleMapping read;
    read.filePath = path;
    // The caller's decks win when both are nonzero. Otherwise the file's "decks" text is used, so
    // "3,4" gives first deck 3 and second deck 4; text without exactly two parts leaves the id's
    // decks alone.
    if (firstDeck != 0 && secondDeck != 0) {
        id.firstDeck = firstDeck;
        id.secondDeck = secondDeck;
    } else if (const QString decks = root.attribute(QStringLiteral("decks")); !decks.isEmpty()) {
        const QStringList parts = decks.split(QLatin1Char(','));
        if (parts.size() == 2) {
            id.firstDeck = readDeckNumber(parts[0]);
            id.secondDeck = readDeckNumber(parts[1]);
        }
    }
    // Copied after the decks are settled, because saving takes the decks attribute from the
    // header's id.
    read.id = id;
    if (const QString text = root.attribute(QStringLiteral("map-name")); !text.isEmpty())
        read.mapName = text;
    if (const QString text = root.attribute(QStringLiteral("description")); !text.isEmpty())
        read.description = text;
    if (const QString text = root.attribute(QStringLiteral("version")); !text.isEmpty())
        read.version = text;
    if (fillHeader)
        header = read;

    if (const QDomNodeList pictures = root.elementsByTagName(QStringLiteral("picture")); !pictures.isEmpty())
        picture = pictures.item(0).toElement().text();
    if (const QDomNodeList help = root.elementsByTagName(QStringLiteral("help-url")); !help.isEmpty())
        helpUrl = help.item(0).toElement().attribute(QStringLiteral("url"));
    // No master element means false and the value "true" means true; another value leaves the
    // caller's setting.
    const QDomNodeList masters = root.elementsByTagName(QStringLiteral("master"));
    if (masters.isEmpty())
        master = false;
    else if (masters.item(0).toElement().attribute(QStringLiteral("value")) == QLatin1String("true"))
        master = true;
    // Cleared first, so the start and exit lists hold this file's messages alone, in document
    // order.
    onstart.clear();
    const QDomNodeList starts = root.elementsByTagName(QStringLiteral("onstart"));
    for (int i = 0; i < starts.count(); ++i)
        onstart.append(starts.item(i).toElement().text());
    onexit.clear();
    const QDomNodeList exits = root.elementsByTagName(QStringLiteral("onexit"));
    for (int i = 0; i < exits.count(); ++i)
        onexit.append(exits.item(i).toElement().text());

    const QDomElement colorList = root.firstChildElement(QStringLiteral("colors-list"));
    const QDomNodeList colorElements = colorList.elementsByTagName(QStringLiteral("color"));
    for (int i = 0; i < colorElements.count(); ++i) {
        const QDomElement e = colorElements.item(i).toElement();
        // The lowered name is also the table key, so color names that differ in case share one
        // key.
        ConsoleColor color {e.attribute(QStringLiteral("name")).toLower(), e.attribute(QStringLiteral("on")),
            e.attribute(QStringLiteral("off"))};
        colors.insert(color.name, color);
    }

    // Controls are read before the maps because each map entry is resolved against the table
    // filled here.
    const QDomNodeList devices = document.elementsByTagName(QStringLiteral("midi-device"));
    if (devices.isEmpty())
        return false;
    // Child elements are taken by position, whatever their tag name.
    for (QDomElement e = devices.item(0).firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        ConsoleControl control = readControl(e, id.hid);
        controls.insert(control.name, control);
    }

    const QDomNodeList maps = document.elementsByTagName(QStringLiteral("midi-map"));
    if (maps.isEmpty())
        return false;
    for (QDomElement e = maps.item(0).firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const auto control = controls.constFind(e.attribute(QStringLiteral("name")));
        // A map that names an unknown control is skipped, and the rest of the file still loads.
        if (control == controls.cend())
            continue;
        ConsoleAction action;
        int channel = 0;
        get_midi_action_from_string(e.attribute(QStringLiteral("action")), action.action, channel, action.value,
            action.conditions.data(), action.takeover, action.takeoverBuddies);
        // Channels 1 and 2 in the file stand for the mapping's first and second deck. With decks
        // "3,4", channel 2 plays on deck 4 while fileChannel keeps the 2 from the file. Other
        // channels, or a deck of 0, pass through unchanged.
        if (channel == 2 && id.secondDeck != 0) {
            action.channel = id.secondDeck;
            action.fileChannel = 2;
        } else if (channel == 1 && id.firstDeck != 0) {
            action.channel = id.firstDeck;
            action.fileChannel = 1;
        } else {
            action.channel = channel;
        }
        // The action holds its own copy of the control; saving goes back to the control table by
        // name instead of using this copy.
        action.control = *control;
        // A missing or unreadable attribute counts as 0 and keeps the output enabled; 1 or more
        // disables it.
        action.outputEnabled = readDecimal(e.attribute(QStringLiteral("output-disabled")), 0) < 1;
        actions.append(action);
    }
    return true;
}

bool save_midi_device(const QString& helpUrl, const QString& picture, const QString& identityReply,
    const QStringList& onstart, const QStringList& onexit, const ConsoleColorTable& colors,
    const ConsoleControlTable& controls, const QList<ConsoleAction>& actions, const bool& master, console_id id,
    QString path, const ConsoleMapping* header)
{
    // The header to describe the mapping: the one handed over, else the settings' entry.
    std::optional<ConsoleMapping> described;
    // If neither source supplies a header, described stays empty and the name, description,
    // version and decks attributes are left out.
    if (header) {
        described = *header;
    } else {
        const ControllerLists lists = global_settings.controllerLists.get();
        for (const auto& entry : lists.mappingHeaders) {
            if (entry.first == id) {
                described = entry.second;
                break;
            }
        }
    }

    // A header's path takes precedence over the path argument, even when it is empty, and then the
    // save fails. Without either, the lookup finds the controller's existing file or proposes a
    // new name.
    QString target = header ? header->filePath : (!path.isEmpty() ? path : get_midi_device_file_path(id, true));
    if (target.isEmpty())
        return false;

    // Each action's map takes the spelling of the control written for it, so every map
    // is read back.
    QList<ConsoleAction> sorted = actions;
    // Sorts a copy, since the caller's list is const. The stable sort keeps the given order of
    // actions that compare equal.
    std::stable_sort(sorted.begin(), sorted.end());
    QStringList mapNames;
    // Points into the controls table, which must stay unchanged until writing ends. Filled from
    // the actions, it leaves out controls that no action refers to, and a control used by several
    // actions appears once.
    QMap<QString, const ConsoleControl*> written; // keyed for a stable order
    // Lower case comes first for grouping, then the exact name after a zero character, so "Play"
    // and "PLAY" sit side by side but remain two keys.
    const auto orderKey = [](const QString& name) { return name.toLower() + QChar(0) + name; };
    for (const ConsoleAction& action : sorted) {
        QString mapName = action.control.name;
        auto exact = controls.constFind(action.control.name);
        if (exact != controls.cend()) {
            written.insert(orderKey(exact.key()), &exact.value());
        } else {
            // With no exact match, the spellings that differ only in case are all written, and the
            // map takes the first of them in order. An action on "play" with "Play" and "PLAY" in
            // the table is saved under "PLAY".
            const ConsoleControl* chosen = nullptr;
            for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
                if (it.key().compare(action.control.name, Qt::CaseInsensitive) != 0)
                    continue;
                written.insert(orderKey(it.key()), &it.value());
                if (!chosen || lessWithoutCase(it.key(), chosen->name))
                    chosen = &it.value();
            }
            if (chosen)
                mapName = chosen->name;
        }
        // Appended once per action, so mapNames[i] belongs to sorted[i] when the maps are written.
        mapNames.append(mapName);
    }

    // The document is built in memory, so the target is not touched until the XML is complete.
    QByteArray bytes;
    QXmlStreamWriter out(&bytes);
    beginXmlFile(out, QStringLiteral("MidiML"));
    out.writeStartElement(QStringLiteral("midi"));
    // Port names are joined with the separator that load_midi_id_from_xml splits on.
    if (!id.portNames.isEmpty())
        out.writeAttribute(QStringLiteral("name"), id.portNames.join(QLatin1Char('|')));
    if (id.vid != 0)
        out.writeAttribute(QStringLiteral("vid"), upperHex4(id.vid));
    if (id.pid != 0)
        out.writeAttribute(QStringLiteral("pid"), upperHex4(id.pid));
    // The reply passed in takes precedence; the id's own is the substitute when that one is empty.
    if (const QString reply = !identityReply.isEmpty() ? identityReply : id.identityReply; !reply.isEmpty())
        out.writeAttribute(QStringLiteral("sysex"), reply);
    out.writeAttribute(QStringLiteral("hw-in-mix-on"), id.hwInMixOn);
    out.writeAttribute(QStringLiteral("hw-in-mix-off"), id.hwInMixOff);
    if (id.isDefault)
        out.writeAttribute(QStringLiteral("default"), QStringLiteral("1"));
    if (id.hid)
        out.writeAttribute(QStringLiteral("hid"), QStringLiteral("1"));
    if (described) {
        out.writeAttribute(QStringLiteral("map-name"), described->mapName);
        out.writeAttribute(QStringLiteral("description"), described->description);
        out.writeAttribute(QStringLiteral("version"), described->version);
        // Decks are written as a pair or not at all, matching the loader's need for two parts.
        if (described->id.firstDeck != 0 && described->id.secondDeck != 0)
            out.writeAttribute(QStringLiteral("decks"),
                QStringLiteral("%1,%2").arg(described->id.firstDeck).arg(described->id.secondDeck));
    }

    out.writeTextElement(QStringLiteral("picture"), picture);
    out.writeStartElement(QStringLiteral("help-url"));
    out.writeAttribute(QStringLiteral("url"), helpUrl);
    out.writeEndElement();
    out.writeStartElement(QStringLiteral("soundcard"));
    out.writeAttribute(QStringLiteral("channels"), QString::number(id.soundcardChannels));
    out.writeAttribute(QStringLiteral("volume"), QLatin1String(trueFalse(id.soundcardVolume)));
    out.writeAttribute(QStringLiteral("master"), QLatin1String(trueFalse(id.soundcardMaster)));
    out.writeAttribute(QStringLiteral("headphones"), QLatin1String(trueFalse(id.soundcardHeadphones)));
    out.writeAttribute(QStringLiteral("cue2mix"), QLatin1String(trueFalse(id.soundcardCue2mix)));
    out.writeAttribute(QStringLiteral("gain"), QLatin1String(trueFalse(id.soundcardGain)));
    out.writeEndElement();
    // A mapping that declares no deck layout is not given one by being saved.
    if (id.decks.loaded) {
        // SaveDecks writes into a DOM while the rest is streamed, so it gets a throwaway document,
        // and the first element it adds to the holder is copied across.
        QDomDocument scratch;
        QDomElement holder = scratch.createElement(QStringLiteral("holder"));
        scratch.appendChild(holder);
        id.decks.SaveDecks(scratch, holder);
        const QDomElement decks = holder.firstChildElement();
        if (!decks.isNull())
            writeDomElement(out, decks);
    }
    out.writeStartElement(QStringLiteral("colors-list"));
    QList<ConsoleColor> colorList = colors.values();
    // Sorting makes the output independent of the table's own order, so saving the same colors
    // gives the same text.
    std::sort(colorList.begin(), colorList.end(),
        [](const ConsoleColor& a, const ConsoleColor& b) { return lessWithoutCase(a.name, b.name); });
    for (const ConsoleColor& color : colorList) {
        out.writeStartElement(QStringLiteral("color"));
        out.writeAttribute(QStringLiteral("name"), color.name);
        out.writeAttribute(QStringLiteral("on"), color.on);
        out.writeAttribute(QStringLiteral("off"), color.off);
        out.writeEndElement();
    }
    out.writeEndElement();
    for (const QString& message : onstart)
        out.writeTextElement(QStringLiteral("onstart"), message);
    for (const QString& message : onexit)
        out.writeTextElement(QStringLiteral("onexit"), message);
    // Written only when true, because the loader takes a missing element as false.
    if (master) {
        out.writeStartElement(QStringLiteral("master"));
        out.writeAttribute(QStringLiteral("value"), QStringLiteral("true"));
        out.writeEndElement();
    }

    out.writeStartElement(QStringLiteral("midi-device"));
    // Runs in the order of the lowered names used as keys.
    for (const ConsoleControl* control : std::as_const(written)) {
        out.writeStartElement(QStringLiteral("control"));
        out.writeAttribute(QStringLiteral("name"), control->name);
        // first() needs a non-empty list, and controls with outputs alone have no input.
        if (!control->input.isEmpty())
            writeInput(out, control->input.first(), id.hid);
        if (!id.hid && !control->lsbInput.isEmpty())
            writeLsbInput(out, control->lsbInput.first());
        for (const OutputConsoleMessage& output : control->outputs)
            writeOutput(out, output, id.hid);
        out.writeEndElement();
    }
    out.writeEndElement();
    out.writeStartElement(QStringLiteral("midi-map"));
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        out.writeStartElement(QStringLiteral("map"));
        out.writeAttribute(QStringLiteral("name"), mapNames[i]);
        out.writeAttribute(QStringLiteral("action"), get_string_from_midi_action(sorted[i]));
        // Enabled is the reader's default, so just the disabled state is recorded.
        if (!sorted[i].outputEnabled)
            out.writeAttribute(QStringLiteral("output-disabled"), QStringLiteral("1"));
        out.writeEndElement();
    }
    out.writeEndElement();
    out.writeEndElement();
    out.writeEndDocument();
    return saveUserFile(target, xmlFileBytes(bytes));
}

// Extracts the identity from the root attributes alone, so matching a file to a controller does
// not need its controls. Attributes that are absent or unreadable keep the id's defaults.
console_id load_midi_id_from_xml(const QDomElement& root)
{
    console_id id;
    id.portNames = root.attribute(QStringLiteral("name")).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    bool ok = false;
    // Values wider than 16 bits keep their low part: "12345" is stored as 0x2345.
    if (const uint value = root.attribute(QStringLiteral("vid")).toUInt(&ok, 16); ok)
        id.vid = uint16_t(value & 0xFFFF);
    if (const uint value = root.attribute(QStringLiteral("pid")).toUInt(&ok, 16); ok)
        id.pid = uint16_t(value & 0xFFFF);
    id.identityReply = root.attribute(QStringLiteral("sysex"));
    if (const int value = root.attribute(QStringLiteral("default")).toInt(&ok, 10); ok)
        id.isDefault = value == 1;
    id.hwInMixOff = root.attribute(QStringLiteral("hw-in-mix-off"));
    id.hwInMixOn = root.attribute(QStringLiteral("hw-in-mix-on"));
    const int hid = root.attribute(QStringLiteral("hid")).toInt(&ok, 10);
    // Here any number from 1 up counts as set, while default needs exactly 1.
    id.hid = ok && hid >= 1;
    return id;
}

namespace {

// The identity a mapping file declares, empty when the file does not parse. Kept per file
// until the file changes: every controller's lookup goes through the same folders, and
// parsing a whole mapping again for each of them made a refresh of four controllers read
// each file four times.
std::optional<console_id> fileIdentity(const QString& path)
{
    struct Known
    {
        // Modification time in nanoseconds. Together with the size it tells whether the cached
        // identity still describes the file.
        qint64 modified = 0;
        qint64 size = 0;
        std::optional<console_id> id;
    };
    // Guards the table below, which lives for the whole run and is shared by the threads that look
    // up mappings.
    static std::mutex lock;
    static QHash<QString, Known> known;
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    // Taken before the file is parsed. If the file is modified in between, the entry carries the
    // older stamp, so the next lookup sees a difference and parses again.
    const qint64 modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    const qint64 size = qint64(status.st_size);
    {
        const std::lock_guard guard(lock);
        // A hit may return an empty identity: a file that failed to parse is remembered too, and
        // is not tried again until its time or size changes.
        if (const auto it = known.constFind(path); it != known.cend() && it->modified == modified && it->size == size)
            return it->id;
    }
    // Parsed outside the lock: lookups on other threads are not held up by this one.
    Known entry {modified, size, std::nullopt};
    QDomDocument document;
    if (readDocument(path, document))
        entry.id = load_midi_id_from_xml(document.documentElement());
    // Two threads may have parsed the same file at once; both results are stored under the lock
    // and the later one stays.
    const std::lock_guard guard(lock);
    known.insert(path, entry);
    return entry.id;
}

} // namespace

// Finds the file in one folder whose declared identity equals id, or returns an empty path.
QString get_midi_device_file_path(const console_id& id, const QString& folder, bool unused)
{
    Q_UNUSED(unused)
    QDir dir(folder);
    // A missing folder is created as a side effect. The overload that proposes new names relies on
    // this, because its canonical folder path would be empty if the folder did not exist.
    if (!dir.exists() && !QDir().mkpath(folder))
        return {};
    QFileInfoList files = dir.entryInfoList({QStringLiteral("*.djm"), QStringLiteral("*.xml")},
        QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    // Descending by name without regard to case, which decides between equal matches: of a.djm,
    // m.djm and z.djm, z.djm is met first.
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return b.fileName().compare(a.fileName(), Qt::CaseInsensitive) < 0;
    });
    QString firstEqual;
    for (const QFileInfo& info : std::as_const(files)) {
        const std::optional<console_id> read = fileIdentity(info.absoluteFilePath());
        if (!read)
            continue;
        const console_id& fileId = *read;
        if (!(fileId == id))
            continue;
        // A file marked as default ends the search at once. If m.djm carries the mark it beats
        // z.djm; with no mark among the matches, the first match is returned after the loop.
        if (fileId.isDefault)
            return info.canonicalFilePath();
        if (firstEqual.isEmpty())
            firstEqual = info.canonicalFilePath();
    }
    return firstEqual;
}

// Turns a port name into a usable file name: "../Mix:1" first becomes ".._Mix_1" and then
// "_Mix_1".
QString mappingFileBaseName(const QString& portName)
{
    QString name;
    name.reserve(portName.size());
    for (const QChar c : portName)
        name += (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control) ? QChar(u'_') : c;
    // Leading dots go before the length cut and the empty test, so a name made of dots alone ends
    // up as "controller".
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    name.truncate(kMaxFileNameChars);
    return name.isEmpty() ? QStringLiteral("controller") : name;
}

// Tries the user folder, then the factory folder. With newName set it goes on to propose a path in
// the user folder, which it does not create; an empty result means that there is no usable path.
QString get_midi_device_file_path(const console_id& id, bool newName)
{
    const QString user = userMidiFolder();
    if (QString path = get_midi_device_file_path(id, user, false); !path.isEmpty())
        return path;
    if (QString path = get_midi_device_file_path(id, factoryMidiFolder(), false); !path.isEmpty())
        return path;
    if (!newName)
        return {};
    // Without port names, the text form of the id supplies the base. The HID suffix keeps the
    // proposed names of a HID and a MIDI mapping for one port apart.
    const QString base = id.portNames.isEmpty() ? get_string_from_console_id(id) : id.portNames.first();
    const QString name = mappingFileBaseName(base) + (id.hid ? QStringLiteral(" HID") : QString()) + QStringLiteral(".djm");
    // Made canonical so that it can be compared with the resolved target below, even if the user
    // folder itself is reached through a link.
    const QString folder = QFileInfo(user).canonicalFilePath();
    if (folder.isEmpty())
        return {};
    const QString target = QDir(folder).absoluteFilePath(name);
    const QFileInfo targetInfo(target);
    // A name that still resolves elsewhere (a link planted in the folder) is refused.
    const QString resolved = targetInfo.exists() ? targetInfo.canonicalFilePath() : QFileInfo(targetInfo.absolutePath()).canonicalFilePath() + u'/' + targetInfo.fileName();
    // The cleaned name holds no separators, so an ordinary target has this folder as its parent; a
    // different parent means that the name leads elsewhere.
    if (QFileInfo(resolved).absolutePath() != folder)
        return {};
    return target;
}

} // namespace dj
