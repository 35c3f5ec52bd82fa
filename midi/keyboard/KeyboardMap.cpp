/*
 * Turns key bindings into XML and back, with the shared list in global_settings as the meeting
 * point. Reading goes from a path through the XML tree and the action text parser to entries
 * appended to that list; writing takes the list, builds the action texts and hands the finished
 * bytes to saveUserFile. The Undo binding is left out on writing and added again on reading.
 * Loading does not clear the list, so replacing the bindings means emptying it first. Defaults are
 * merged by a separate call that looks at what the list holds, so it fills gaps in a loaded map
 * only when run afterwards.
 */
#include "midi/keyboard/KeyboardMap.h"

#include "core/ConsoleMapping.h"
#include "core/FileUtils.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "midi/ActionTextFields.h"
#include "midi/MidiActionText.h"
#include "midi/SaveFile.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>

namespace dj {

namespace {

KeyboardShorcut entry(const QKeySequence& key, UIActionEnum action, int channel, control_value value)
{
    // The braces fill the members by position: action, channel, value, then key, unlike the
    // parameter order, which puts the key first.
    return KeyboardShorcut {action, channel, value, key};
}

// A standard key, or the plain key where the platform gives none (no GUI application).
QKeySequence standardKey(QKeySequence::StandardKey standard, Qt::Key fallback)
{
    const QKeySequence key(standard);
    return key.isEmpty() ? QKeySequence(fallback) : key;
}

} // namespace

QString get_keyboard_map_path(bool userFileOnly)
{
    const QString folder = get_user_directory() + QStringLiteral("/keyboard");
    QDir().mkpath(folder);
    const QString user = folder + QStringLiteral("/keyboard.xml");
    // The factory file is offered for reading only. With neither file present the user's path is
    // still returned, and opening it then gives the caller its error.
    if (!userFileOnly && !QFileInfo::exists(user)) {
        const QString factory = FileUtils::getResourceRoot() + QStringLiteral("/keyboard/keyboard.xml");
        if (QFileInfo::exists(factory))
            return factory;
    }
    return user;
}

QString keyboardActionText(const KeyboardShorcut& shortcut)
{
    ConsoleAction action;
    action.action = shortcut.action;
    action.channel = shortcut.channel;
    action.value = shortcut.value;
    return get_string_from_midi_action(action);
}

QString get_keyboard_action_string(int index)
{
    // The bounds check and the access use the same local list, so the index cannot go stale
    // between them.
    const QList<KeyboardShorcut> list = global_settings.keyboard_shortcuts.get();
    return index >= 0 && index < list.size() ? keyboardActionText(list[index]) : QString();
}

QString get_string_from_action(int index)
{
    return get_keyboard_action_string(index);
}

// A failed field does not stop the parse at once: action and channel are still filled in as far as
// they can be read, so the outputs mean something only when the result is true.
bool get_keyboard_action_from_string(const QString& text, UIActionEnum& action, int& channel, control_value& value)
{
    const ActionTextFields fields(text);
    constexpr QLatin1StringView kAction("action=");
    constexpr QLatin1StringView kChannel("chann=");
    constexpr QLatin1StringView kValue("value=");

    bool result = false;
    action = UIActionEnum(0);
    if (fields.has(kAction)) {
        const QString token = fields.field(kAction);
        action = get_action_id_by_name(token);
        // The lookup gives 0 for an unknown name as well as for the real "nothing" action, so the
        // text itself decides which of the two it was.
        result = action != UIActionEnum(0) || token.contains(QLatin1String("nothing"));
    }
    channel = 0;
    if (!fields.has(kChannel)) {
        result = false;
    } else {
        const QString token = fields.field(kChannel);
        channel = get_channel_id_by_name(token);
        // Channel 0 is ambiguous in the same way: it stands only if the text says "default".
        if (channel == 0 && !token.contains(QLatin1String("default")))
            result = false;
    }
    // Returns before value is touched, so the caller's value keeps its former content.
    if (!fields.has(kValue))
        return false;
    value = get_value_by_string_value(fields.valueField(kValue));
    return result && value.valid;
}

namespace keyboard {

KeyboardShorcut undoEntry()
{
    return entry(QKeySequence(Qt::ControlModifier | Qt::Key_Z), UIActionEnum::Undo, 0, control_value());
}

QList<KeyboardShorcut> factoryDefaults()
{
    const auto native = [](const char* text) { return QKeySequence(QLatin1String(text), QKeySequence::NativeText); };
    const auto portable = [](const char* text) {
        return QKeySequence::fromString(QLatin1String(text), QKeySequence::PortableText);
    };
    // Channel 0 everywhere except the two browser_load_deck entries, which name 1 and 2.
    return {
        entry(native("Space"), UIActionEnum::BPM_tap, 0, control_value(CONTROL_SET, 1)),
        entry(standardKey(QKeySequence::MoveToPreviousLine, Qt::Key_Up), UIActionEnum::browser_up_down, 0,
            control_value(CONTROL_DECREMENT, 1)),
        entry(standardKey(QKeySequence::MoveToNextLine, Qt::Key_Down), UIActionEnum::browser_up_down, 0,
            control_value(CONTROL_INCREMENT, 1)),
        entry(standardKey(QKeySequence::MoveToPreviousChar, Qt::Key_Left), UIActionEnum::arrow_pressed, 0,
            control_value(CONTROL_DECREMENT, 1)),
        entry(standardKey(QKeySequence::MoveToNextChar, Qt::Key_Right), UIActionEnum::arrow_pressed, 0,
            control_value(CONTROL_INCREMENT, 1)),
        entry(native("Shift+S"), UIActionEnum::scratch_mode, 0, control_value(CONTROL_SET, 0)),
        entry(portable("Shift+Left"), UIActionEnum::browser_load_deck, 1, control_value(CONTROL_AUTO, 0)),
        entry(portable("Shift+Right"), UIActionEnum::browser_load_deck, 2, control_value(CONTROL_AUTO, 0)),
        entry(native("+"), UIActionEnum::zoom, 0, control_value(CONTROL_DECREMENT, 1)),
        entry(native("-"), UIActionEnum::zoom, 0, control_value(CONTROL_INCREMENT, 1)),
        undoEntry(),
    };
}

bool load(const QString& requested, QString* error)
{
    const QString path = requested.isEmpty() ? get_keyboard_map_path(false) : requested;
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // A file of exactly the limit still passes; the shift turns 4194304 bytes into the 4 of the
    // message.
    if (file.size() > kMaxKeyboardFileBytes)
        return fail(QStringLiteral("the file is larger than %1 MiB").arg(kMaxKeyboardFileBytes >> 20));
    QDomDocument document;
    QString message;
    int line = 0;
    if (!document.setContent(file.readAll(), &message, &line))
        return fail(QStringLiteral("%1 (line %2)").arg(message).arg(line));

    // Entries are gathered here first, so that a failure above leaves the shared list as it was
    // and the list is changed in a single update.
    QList<KeyboardShorcut> read;
    const QDomElement root = document.documentElement();
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        KeyboardShorcut shortcut;
        // An entry whose action text does not parse is skipped without failing the load. Nodes
        // that are not elements, such as XML comments, have an empty action text and drop out here
        // too.
        if (!get_keyboard_action_from_string(
                element.attribute(QStringLiteral("action")), shortcut.action, shortcut.channel, shortcut.value))
            continue;
        QString name = element.attribute(QStringLiteral("name"));
        // A plain S for scratch_mode is moved to Shift+S, the key the factory defaults use; the
        // next save writes the new key.
        if (shortcut.action == UIActionEnum::scratch_mode && name == QLatin1String("S"))
            name = QStringLiteral("Shift+S");
        shortcut.key = QKeySequence::fromString(name, QKeySequence::PortableText);
        read.append(shortcut);
    }
    read.append(undoEntry());
    global_settings.keyboard_shortcuts.update([&](QList<KeyboardShorcut>& list) { list.append(read); });
    return true;
}

bool save(const QString& requested, QString* error)
{
    const QList<KeyboardShorcut> list = global_settings.keyboard_shortcuts.get();
    if (list.isEmpty())
        return true;
    const QString path = requested.isEmpty() ? get_keyboard_map_path(true) : requested;
    const KeyboardShorcut undo = undoEntry();

    QByteArray bytes;
    QXmlStreamWriter out(&bytes);
    out.setAutoFormatting(true);
    out.setAutoFormattingIndent(1);
    out.writeDTD(QStringLiteral("<!DOCTYPE KeyboardML>"));
    out.writeStartElement(QStringLiteral("keyboard"));
    for (const KeyboardShorcut& shortcut : list) {
        // load appends this entry itself, so writing it too would add one more copy with every
        // save and load.
        if (shortcut == undo)
            continue;
        out.writeStartElement(QStringLiteral("map"));
        // Must stay the same key format that load parses; portable text does not depend on the
        // platform's or the language's key names.
        out.writeAttribute(QStringLiteral("name"), shortcut.key.toString(QKeySequence::PortableText));
        out.writeAttribute(QStringLiteral("action"), keyboardActionText(shortcut));
        out.writeEndElement();
    }
    out.writeEndElement();
    out.writeEndDocument();

    // With auto formatting the writer starts a new line before the DTD, which here is the first
    // thing written, so the file would begin with an empty line.
    if (bytes.startsWith('\n'))
        bytes.remove(0, 1);
    QString why;
    if (!saveUserFile(path, bytes, &why)) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

void addDefaults()
{
    const QList<KeyboardShorcut> defaults = factoryDefaults();
    // Each missing default goes in front of the one before it, so they end up in reverse table
    // order: an empty list gets Ctrl+Z first and Space last. An entry that equalsKey matches is
    // kept as it is.
    global_settings.keyboard_shortcuts.update([&](QList<KeyboardShorcut>& list) {
        for (const KeyboardShorcut& shortcut : defaults) {
            const bool present = std::any_of(
                list.cbegin(), list.cend(), [&](const KeyboardShorcut& other) { return equalsKey(other, shortcut); });
            if (!present)
                list.prepend(shortcut);
        }
    });
}

} // namespace keyboard

} // namespace dj
