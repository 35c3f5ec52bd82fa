#pragma once

// Controller mapping files (MidiML, ".djm"): the only reader and writer of the format.
#include "core/ConsoleMapping.h"

#include <QString>
#include <QStringList>

class QDomElement;

namespace dj {

// Files above this size are refused before parsing.
inline constexpr qint64 kMaxMappingFileBytes = 16 * 1024 * 1024;

// Reads a mapping into the containers handed over (which are added to, not cleared). The
// identity's port names, ids, HID flag and reply stay as the caller passed them; the reply
// parameter takes the root's "sysex" pattern. A deck pair with both numbers set overrides
// the file's "decks". True when the file parsed and holds "midi-device" and "midi-map".
bool load_midi_device(QString& helpUrl, QString& picture, QString& identityReply, QStringList& onstart,
    QStringList& onexit, ConsoleColorTable& colors, ConsoleControlTable& controls, QList<ConsoleAction>& actions,
    ConsoleMapping& header, bool& master, console_id& id, const QString& path, bool fillHeader, QString& unused,
    int firstDeck = 0, int secondDeck = 0);

// Writes a mapping atomically: to the header's path when a header is handed over, else to
// path, else to the identity's new user file. False when nothing was written; an earlier
// file is then untouched.
bool save_midi_device(const QString& helpUrl, const QString& picture, const QString& identityReply,
    const QStringList& onstart, const QStringList& onexit, const ConsoleColorTable& colors,
    const ConsoleControlTable& controls, const QList<ConsoleAction>& actions, const bool& master, console_id id,
    QString path, const ConsoleMapping* header);

// The identity a mapping's root element declares.
console_id load_midi_id_from_xml(const QDomElement& root);

// The identity's mapping file in one folder (created when missing): a default one first,
// else the name sorting last without regard to case; empty when none.
QString get_midi_device_file_path(const console_id& id, const QString& folder, bool unused);

// The identity's mapping file from the user "midi" folder, else the factory one; when
// neither holds one and newName is set, the path a new user mapping gets (one file name
// inside the user folder, whatever the port is called); else empty.
QString get_midi_device_file_path(const console_id& id, bool newName);

// Everything one mapping file holds, read and written with the two functions above.
struct MidiDeviceMapping
{
    QString helpUrl;
    QString picture;
    QString identityReply;
    QStringList onstart;
    QStringList onexit;
    ConsoleColorTable colors;
    ConsoleControlTable controls;
    QList<ConsoleAction> actions;
    ConsoleMapping header;
    bool master = false;
    console_id id; // the caller's identity (port names, ids, HID flag) before load
    // The output name the reader hands back; it leaves the caller's text as it was, so no
    // mapping chooses an audio output.
    QString output;

    // Adds the file's contents and fills the header (unless fillHeader is clear).
    bool load(const QString& path, int firstDeck = 0, int secondDeck = 0, bool fillHeader = true);
    // Writes to path, with the header's name, description, version and deck assignment.
    bool save(const QString& path) const;
};

// "<user directory>/midi" and "<resource root>/midi".
QString userMidiFolder();
QString factoryMidiFolder();

// A port name turned into one file-name component.
QString mappingFileBaseName(const QString& portName);

} // namespace dj
