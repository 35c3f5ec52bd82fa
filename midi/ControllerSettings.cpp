/*
 * Matches the controllers found by enumeration with the stored settings and the mapping files. The
 * constructor collects identities from the mapping folders, reads the stored keys and refreshes;
 * the refresh drops entries of controllers that went, gives new ones an entry with a mapping path,
 * and has load read that file. What load reads goes into the entry and into the global
 * per-controller lists, under the enumerated identity. A refresh during an enumeration returns
 * early and portmidiUpdated runs it again. Changes to known controllers and map pairs stay in
 * memory until save_settings writes them.
 */
#include "midi/ControllerSettings.h"

#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "midi/MidiController.h"
#include "midi/MidiDeviceFile.h"
#include "midi/MidiFinderThread.h"
#include "midi/MidiProtocol.h"

#include <QDir>
#include <QLoggingCategory>
#include <QUrl>

namespace dj {

// The parts are port names joined by "@", two hexadecimal ids, the identity reply and two optional
// flags. "A@B&1234&00ff&R&1" gives the names A and B, vid 0x1234, pid 0x00ff, reply R and hid set.
// On false the id is untouched. The flags hid and known are set but never cleared, which is why
// the caller passes a fresh id.
bool get_console_id_from_string(const QString& text, console_id& id)
{
    const QStringList parts = text.split(QLatin1Char('&'));
    if (parts.size() < 4)
        return false;
    bool okVid = false;
    bool okPid = false;
    const uint vid = parts[1].toUInt(&okVid, 16);
    const uint pid = parts[2].toUInt(&okPid, 16);
    if (!okVid || !okPid || vid > 0xFFFF || pid > 0xFFFF)
        return false;
    id.vid = uint16_t(vid);
    id.pid = uint16_t(pid);
    id.portNames = parts[0].split(QLatin1Char('@'), Qt::SkipEmptyParts);
    id.identityReply = parts[3];
    if (parts.size() > 4 && parts[4].toInt() == 1)
        id.hid = true;
    if (parts.size() > 5 && parts[5].toInt() == 1)
        id.known = true;
    // The "?" characters become "0" on a copy for the comparison only; identityReply keeps them.
    const QString reply = QString(id.identityReply).replace(QLatin1Char('?'), QLatin1Char('0'));
    id.wheelStop = reply == midi::protocol::kLongWheelStopReply || reply == midi::protocol::kWheelStopReplyA
        || reply == midi::protocol::kWheelStopReplyB;
    // The global flag is raised by load when a mapping declares dual USB, so identities parsed
    // after that carry it too.
    id.dualUsb = reply == midi::protocol::kLongWheelStopReply || global_settings.dualUsb.load();
    return true;
}

} // namespace dj

namespace dj::midi {

namespace {

Q_LOGGING_CATEGORY(lcControllerSettings, "quvara.midi", QtWarningMsg)

const QString kActiveKey = QStringLiteral("active-midi-devices");
const QString kDevicesKey = QStringLiteral("midi-devices");
const QString kMapPairsKey = QStringLiteral("midi-device-map-pairs");

QString percentDecoded(const QString& stored)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(stored.toLatin1()));
}

QString percentEncoded(const QString& text)
{
    // Encoded text is plain ASCII, so the Latin-1 conversions here and in percentDecoded lose
    // nothing, while the text itself may hold any Unicode character.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Order counts: the same identities in another order are reported as different.
bool sameIds(const QList<console_id>& a, const QList<console_id>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

bool contains(const QList<console_id>& list, const console_id& id)
{
    return std::any_of(list.cbegin(), list.cend(), [&](const console_id& c) { return c == id; });
}

// The controller's entries of the per-controller lists become what the file holds.
void publishMapping(const console_id& key, const MidiDeviceMapping& read)
{
    // All lists are replaced within one update, so actions, header, flags and colours of a
    // controller come from the same read.
    dj::global_settings.controllerLists.update([&](ControllerLists& lists) {
        lists.removeMappedActions(key);
        dj::valueForConsole(lists.mappedActions, key) = read.actions;
        dj::valueForConsole(lists.mappingHeaders, key) = read.header;
        dj::valueForConsole(lists.masterFlags, key) = read.master;
        dj::valueForConsole(lists.onstartMessages, key) = read.onstart;
        dj::valueForConsole(lists.onexitMessages, key) = read.onexit;
        dj::valueForConsole(lists.helpLinks, key) = read.helpUrl;
        dj::valueForConsole(lists.colorTables, key) = read.colors;
    });
}

} // namespace

ControllerSettings::ControllerSettings(QObject* parent)
    : QObject(parent)
{
    // The order matters: load_settings(true) uses the model names and patterns collected here, and
    // the signal must be connected before its refresh, which may return early and rely on
    // portmidiUpdated to run again.
    readMappingFolders();
    // The refresh needs the new device list; an enumeration hands it over when it ends.
    connect(MidiController::getInstance(), &MidiController::portmidiUpdated, this,
            &ControllerSettings::update_midi_device_list);
    load_settings(true);
    loadMasterMapping();
}

ControllerSettings::~ControllerSettings() = default;

// Merges into the list and does not clear it: names missing from the text keep their state.
// "A;1|B;x" switches A on and B off, since a flag other than 1 counts as off; an entry without ";"
// is skipped, which also covers an empty text.
void ControllerSettings::readActiveDevices(const QString& text, QList<QPair<QString, bool>>& active)
{
    for (const QString& entry : text.split(QLatin1Char('|'))) {
        const QStringList parts = entry.split(QLatin1Char(';'));
        if (parts.size() < 2)
            continue;
        bool ok = false;
        const int flag = parts[1].toInt(&ok, 10);
        dj::valueForDeviceName(active, parts[0]) = ok && flag == 1;
    }
}

QString ControllerSettings::writeActiveDevices(const QList<QPair<QString, bool>>& active)
{
    QStringList entries;
    for (const auto& [name, on] : active)
        entries << name + QLatin1Char(';') + (on ? QLatin1Char('1') : QLatin1Char('0'));
    return entries.join(QLatin1Char('|'));
}

QList<QPair<console_id, QString>> ControllerSettings::readMapPairs(const QString& stored)
{
    QList<QPair<console_id, QString>> pairs;
    // Decoding comes before splitting, because writeMapPairs encodes the joined text with its
    // separators. An empty text yields one empty entry, which the size check drops.
    for (const QString& entry : percentDecoded(stored).split(QLatin1Char('|'))) {
        const QStringList parts = entry.split(QLatin1Char(';'));
        if (parts.size() < 2)
            continue;
        console_id id;
        if (!get_console_id_from_string(parts[0], id))
            id = console_id {};
        // For equal identities the later path wins.
        dj::valueForConsole(pairs, id) = parts[1];
    }
    return pairs;
}

QString ControllerSettings::writeMapPairs(const QList<QPair<console_id, QString>>& pairs)
{
    QStringList entries;
    for (const auto& [id, path] : pairs)
        entries << get_string_from_console_id(id) + QLatin1Char(';') + path;
    return percentEncoded(entries.join(QLatin1Char('|')));
}

QStringList ControllerSettings::readKeyTexts(const QString& stored)
{
    // writeKeyTexts ends each key with ";", so "a;b;" must give two keys; SkipEmptyParts drops the
    // empty one after the last separator.
    return percentDecoded(stored).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QString ControllerSettings::writeKeyTexts(const QStringList& keys)
{
    QString text;
    for (const QString& key : keys)
        text += key + QLatin1Char(';');
    return percentEncoded(text);
}

// Our model names and identity patterns are what the mapping files in the user and the
// factory folders declare.
void ControllerSettings::readMappingFolders()
{
    MidiFinderThread probe;
    // The user folder comes first and load_settings keeps the first of equal identities, so a user
    // file's pattern goes ahead of an equal factory one.
    for (const QString& folder : {userMidiFolder(), factoryMidiFolder()}) {
        const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.djm"), QStringLiteral("*.xml")},
                                                               QDir::Files | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo& file : files) {
            const ConsoleMapping header = probe.get_mapping_from_path(file.absoluteFilePath());
            const console_id& id = header.id;
            // A file that gave no header, or whose header names no port, ids or reply, identifies
            // no controller and would only add an empty pattern.
            if (header.filePath.isEmpty() || (id.portNames.isEmpty() && !id.vid && !id.pid && id.identityReply.isEmpty()))
                continue;
            // "Master" belongs to the mapping that loadMasterMapping reads, so it must not become
            // a model in the active list.
            for (const QString& name : id.portNames)
                if (name != QLatin1String("Master") && !m_modelNames.contains(name))
                    m_modelNames << name;
            // The flag is set on a copy before the identity becomes text, since load_settings
            // parses the patterns back into m_known.
            console_id known = id;
            known.known = true;
            m_patterns << get_string_from_console_id(known);
        }
    }
}

// With init the patterns and model names from the mapping folders join the stored values; without
// it only the stored keys are read. Both ways only add to m_known, so calling this again does not
// undo addKnown, nor does it drop a controller that has left the stored list.
void ControllerSettings::load_settings(bool init)
{
    auto* settings = dj::settings_manager::instance();
    QString text = settings->get_property(SETTINGS_MIDI, kActiveKey);
    QList<QPair<QString, bool>> active = dj::global_settings.activeDevices.get();
    readActiveDevices(text, active);
    // Taken before the refresh below, which may replace the global list.
    const QList<console_id> before = dj::global_settings.controllers.get();
    QStringList keys;
    if (init) {
        // A controller with a mapping file is active unless the user switched it off.
        bool added = false;
        for (const QString& name : std::as_const(m_modelNames)) {
            if (std::any_of(active.cbegin(), active.cend(), [&](const auto& e) { return e.first == name; }))
                continue;
            active.append({name, true});
            added = true;
        }
        // Written back only when a model was new, so an ordinary start leaves the stored key
        // alone.
        if (added)
            settings->set_property(SETTINGS_MIDI, kActiveKey, writeActiveDevices(active));
        // What the user added in earlier runs stays known, so the first OK keeps it.
        keys = m_patterns + readKeyTexts(settings->get_property(SETTINGS_MIDI, kDevicesKey));
    } else {
        keys = readKeyTexts(settings->get_property(SETTINGS_MIDI, kDevicesKey));
    }
    dj::global_settings.activeDevices.set(active);
    for (const QString& key : std::as_const(keys)) {
        console_id id;
        // Keys that do not parse are dropped. Of equal identities the first stays, and with init
        // the patterns come before the stored keys.
        if (get_console_id_from_string(key, id) && !contains(m_known, id))
            m_known.append(id);
    }
    for (const auto& [id, path] : readMapPairs(settings->get_property(SETTINGS_MIDI, kMapPairsKey)))
        dj::valueForConsole(m_mapPairs, id) = path;
    // Must come after m_known and m_mapPairs are filled: the refresh takes the known flag and the
    // mapping path of new entries from them.
    update_midi_device_list();
    if (!sameIds(before, dj::global_settings.controllers.get()))
        emit dj::global_settings.settings_changed(SETTINGS_MIDI);
}

void ControllerSettings::loadMasterMapping()
{
    // This mapping belongs to no connected device, so its identity is just the port name. It is
    // published directly and gets no entry in m_inUse, hence no serial and no announcement.
    console_id master;
    master.portNames = {QStringLiteral("Master")};
    const QString path = get_midi_device_file_path(master, false);
    if (path.isEmpty())
        return;
    MidiDeviceMapping read;
    read.id = master;
    if (read.load(path, 0, 0, false))
        publishMapping(master, read);
}

// The pointer leads into m_inUse, so adding or removing entries can invalidate it. Keep the serial
// and look the entry up again after a refresh.
ControllerSettings::InUse* ControllerSettings::entry(int serial)
{
    for (InUse& e : m_inUse)
        if (e.serial == serial)
            return &e;
    return nullptr;
}

void ControllerSettings::addKnown(const console_id& id)
{
    if (!contains(m_known, id))
        m_known.append(id);
    update_midi_device_list();
}

void ControllerSettings::removeKnown(int serial)
{
    InUse* closed = entry(serial);
    if (!closed)
        return;
    // Copied because closed points into m_inUse, and the entry is erased below while the identity
    // is still needed.
    const console_id id = closed->id;
    for (qsizetype i = 0; i < m_known.size(); ++i) {
        if (m_known[i] == id) {
            m_known.removeAt(i);
            break;
        }
    }
    // Its actions go before the refresh gives a still-connected controller a new entry,
    // which loads them again.
    dj::global_settings.controllerLists.update([&](ControllerLists& lists) { lists.removeMappedActions(id); });
    m_inUse.removeIf([serial](const InUse& e) { return e.serial == serial; });
    // Emitted before the refresh, so listeners drop the closed entry even if the refresh returns
    // early or finds nothing to add. A controller that is still connected then comes back under a
    // new serial, with a second signal.
    emit inUseChanged();
    update_midi_device_list();
}

void ControllerSettings::setMapPath(const console_id& id, const QString& path)
{
    // Affects only entries created later: the refresh reads the pair when it makes an entry, and
    // an existing one keeps its path. It is stored for the next run by save_settings.
    dj::valueForConsole(m_mapPairs, id) = path;
}

void ControllerSettings::save_settings()
{
    QStringList keys;
    for (const console_id& id : std::as_const(m_known))
        keys << get_string_from_console_id(id);
    auto* settings = dj::settings_manager::instance();
    settings->set_property(SETTINGS_MIDI, kDevicesKey, writeKeyTexts(keys));
    settings->set_property(SETTINGS_MIDI, kMapPairsKey, writeMapPairs(m_mapPairs));
    settings->modifyWhileActive();
}

// A path nobody uses is returned as it is. Otherwise the user folder is tried with the same file
// name, then with numbers from 2: if "a.b.djm" there is taken as well, the result is "a.b(2).djm",
// split at the last dot. The caller must add each result to used before asking for the next.
QString ControllerSettings::uniquePath(const QString& path, const QStringList& used) const
{
    if (path.isEmpty() || !used.contains(path))
        return path;
    const QString fileName = QFileInfo(path).fileName();
    if (fileName.isEmpty())
        return path;
    const QString folder = userMidiFolder();
    QDir().mkpath(folder);
    QString candidate = folder + QLatin1Char('/') + fileName;
    if (used.contains(candidate)) {
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        const QString base = dot < 0 ? fileName : fileName.left(dot);
        const QString extension = dot < 0 ? QString() : fileName.mid(dot);
        for (int n = 2; used.contains(candidate); ++n)
            candidate = folder + QLatin1Char('/') + base + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + extension;
    }
    // An existing copy is the user's: it is loaded, never copied over.
    if (!QFileInfo::exists(candidate) && !QFile::copy(path, candidate))
        qCInfo(lcControllerSettings, "cannot copy %s to %s", qPrintable(path), qPrintable(candidate));
    return candidate;
}

void ControllerSettings::update_midi_device_list()
{
    MidiController* runtime = MidiController::getInstance();
    // The device list is not complete while an enumeration is due or running. Returning before
    // anything is touched keeps all entries and their actions until portmidiUpdated calls again.
    if (runtime->update_port_midi_if_needed() || runtime->isEnumerating())
        return;
    QList<console_id> connected;
    m_enumerated.clear();
    for (const MidiDeviceEntry& entry : runtime->enum_midi_device_names())
        connected.append(entry.id);
    m_enumerated = connected;
    bool changed = false;

    // A controller that is gone loses its entry and its mapped actions; one still connected
    // keeps both, known or not, so a hot-plug elsewhere loses none of its unsaved edits.
    for (auto it = m_inUse.begin(); it != m_inUse.end();) {
        if (contains(connected, it->id)) {
            ++it;
            continue;
        }
        // Copied because erase destroys the entry it comes from.
        const console_id gone = it->id;
        dj::global_settings.controllerLists.update([&](ControllerLists& lists) { lists.removeMappedActions(gone); });
        it = m_inUse.erase(it);
        changed = true;
    }

    // inUse becomes the published list and holds each identity once. kept holds the identities
    // that had an entry before the loop, and used the mapping paths already taken.
    QList<console_id> inUse;
    QList<console_id> kept;
    QStringList used;
    for (const InUse& entry : std::as_const(m_inUse)) {
        kept.append(entry.id);
        if (!entry.path.isEmpty())
            used.append(entry.path);
    }
    qsizetype tabs = m_inUse.size();
    for (console_id c : std::as_const(connected)) {
        // kept does not grow inside the loop, so two new controllers with equal identities each
        // get an entry, told apart by serial.
        const bool hasTab = contains(kept, c);
        // At the limit only new controllers are passed over. The loop goes on, because later ones
        // may have an entry already and must still reach inUse.
        if (!hasTab && tabs >= dj::app_settings::kMaxControllers)
            continue;
        if (!contains(inUse, c)) {
            if (contains(m_known, c))
                c.known = true;
            inUse.append(c);
        }
        if (hasTab)
            continue;
        InUse entry;
        entry.id = c;
        entry.serial = m_nextSerial++;
        entry.path = dj::valueForConsole(m_mapPairs, c);
        // A paired file that has been moved or deleted falls back to the path looked up for the
        // identity.
        if (entry.path.isEmpty() || !QFileInfo(entry.path).isFile())
            entry.path = get_midi_device_file_path(c, false);
        entry.path = uniquePath(entry.path, used);
        if (!entry.path.isEmpty())
            used.append(entry.path);
        m_inUse.append(entry);
        // The entry is appended first and loaded in place, because load fills it and hands out the
        // address of its id through consoleConnected.
        InUse& added = m_inUse.last();
        if (!added.path.isEmpty())
            load(added, added.path, true, 0, 0, true);
        ++tabs;
        changed = true;
    }
    // The identities as the mappings made them (HID flag and ids from the file).
    for (console_id& id : inUse)
        for (const InUse& entry : std::as_const(m_inUse))
            if (entry.id == id)
                id = entry.id;
    if (changed)
        emit inUseChanged();
    // Without this check each refresh would announce changed settings, even one that found the
    // same controllers.
    if (!sameIds(inUse, dj::global_settings.controllers.get())) {
        dj::global_settings.controllers.set(inUse);
        emit dj::global_settings.settings_changed(SETTINGS_MIDI);
    }
}

// Everything is read into a local mapping first and published only on success. A failed read
// therefore leaves the controller's lists and the entry as they were, except for output, which is
// taken over either way.
bool ControllerSettings::load(InUse& entry, const QString& path, bool header, int firstDeck, int secondDeck,
                              bool announce)
{
    MidiDeviceMapping read;
    read.id = entry.id;
    // Without the header flag the stored header stays what it was.
    if (!header) {
        ControllerLists stored = dj::global_settings.controllerLists.get();
        read.header = dj::valueForConsole(stored.mappingHeaders, entry.id);
    }
    const bool ok = read.load(path, firstDeck, secondDeck, header);
    entry.output = read.output;
    if (!ok) {
        qCInfo(lcControllerSettings, "mapping %s for %s not read", qPrintable(path),
               qPrintable(entry.id.portNames.value(0)));
        return false;
    }
    // The reader leaves the HID flag and ids as passed; the file's own decide how the
    // controller is driven.
    console_id id = read.id;
    MidiFinderThread probe;
    const console_id declared = probe.get_mapping_from_path(path).id;
    id.hid = declared.hid;
    // A file that declares neither id leaves both as enumerated; if it declares one, both are
    // taken from the file.
    if (declared.vid || declared.pid) {
        id.vid = declared.vid;
        id.pid = declared.pid;
    }
    // Ids that would make the controller another one (a port without an identity reply,
    // given a file that declares ids) stay as enumerated: the actions are published under
    // the enumerated identity, and the next refresh must still find it connected.
    if (!(id == entry.id)) {
        id.hid = entry.id.hid;
        id.vid = entry.id.vid;
        id.pid = entry.id.pid;
    }
    // Publishing uses the enumerated identity, while the entry takes the adjusted one below. The
    // check above guarantees that the two compare equal, so lookups with either reach the same
    // lists.
    const console_id key = entry.id;
    publishMapping(key, read);
    const DecksConfig& decks = id.decks;
    // These global values move in one direction here: the flags are only raised and the pitch
    // range only shrinks. With a current range of 100, a mapping with 50 sets 50, a later one with
    // 100 changes nothing, and 0 is ignored as not declared.
    if (decks.hasDualUsb)
        dj::global_settings.dualUsb.store(true);
    if (decks.hasMotorJog)
        dj::global_settings.motorJog.store(true);
    if (decks.maxPitchRange > 0 && decks.maxPitchRange < dj::global_settings.maxPitchRange.load())
        dj::global_settings.maxPitchRange.store(decks.maxPitchRange);
    dj::global_settings.setDeviceDecks(key, id.firstDeck, id.secondDeck);
    dj::global_settings.setDeviceMotorJog(key, decks.hasMotorJog);

    entry.id = id;
    entry.loaded = true;
    entry.colors = read.colors;
    entry.controls = read.controls;
    entry.picture = read.picture;
    entry.identityReply = read.identityReply;
    // Hands the adjusted identity to the runtime, which otherwise would not learn the HID flag and
    // ids taken from the file.
    MidiController::getInstance()->updateId(id);
    if (announce && !contains(m_announced, id)) {
        m_announced.append(id);
        // The pointer leads into the caller's entry, so a receiver must not keep it beyond the
        // life of that entry.
        emit consoleConnected(id.portNames.isEmpty() ? QString() : id.portNames.last(), read.picture, &entry.id);
    }
    return true;
}

} // namespace dj::midi
