/*
 * Lists controller mapping files, reads each one's header from its root element and reports those
 * made for one controller. A scan copies the wanted controller under m_scanLock, walks
 * mappingFiles(), asks get_mapping_from_path() for each header, records which controller it looked
 * for and then emits the matches. The header probe can also be called from other threads, so its
 * cache has its own lock, m_cacheLock; no code here holds both locks at once. Set the controller
 * and folders before start(), because a running scan keeps the values it copied.
 */
#include "midi/MidiFinderThread.h"

#include "core/sched.h"
#include "midi/MidiDeviceFile.h"

#include <QDir>
#include <QXmlStreamReader>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>

namespace dj {

namespace {

// Brings hex patterns to one spelling, so "f0 7e" and "F07E" compare equal.
QString compact(QString text)
{
    return text.remove(QLatin1Char(' ')).toUpper();
}

// The root's attributes as the reader below asks for them.
struct RootAttributes
{
    QXmlStreamAttributes attributes;
    QString attribute(const QString& name) const { return attributes.value(name).toString(); }
};

// Builds a fresh id and assigns it whole near the end, so nothing of the header's earlier id
// survives. Missing map name, description and version leave the header's own values in place.
void readRoot(const RootAttributes& root, ConsoleMapping& header)
{
    console_id id;
    if (const QString text = root.attribute(QStringLiteral("map-name")); !text.isEmpty())
        header.mapName = text;
    id.portNames = root.attribute(QStringLiteral("name")).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    bool ok = false;
    int vid = root.attribute(QStringLiteral("vid")).toInt(&ok, 16);
    vid = ok ? vid : 0;
    int pid = root.attribute(QStringLiteral("pid")).toInt(&ok, 16);
    pid = ok ? pid : 0;
    if (vid != 0 || pid != 0) {
        id.vid = uint16_t(vid);
        id.pid = uint16_t(pid);
    }
    if (const int value = root.attribute(QStringLiteral("default")).toInt(&ok, 10); ok)
        id.isDefault = value == 1;
    if (const QString text = root.attribute(QStringLiteral("sysex")); !text.isEmpty())
        id.identityReply = compact(text);
    if (const QString text = root.attribute(QStringLiteral("hw-in-mix-on")); !text.isEmpty())
        id.hwInMixOn = compact(text);
    if (const QString text = root.attribute(QStringLiteral("hw-in-mix-off")); !text.isEmpty())
        id.hwInMixOff = compact(text);
    if (const ushort value = root.attribute(QStringLiteral("hid")).toUShort(&ok, 16); ok)
        id.hid = value == 1;
    // A missing attribute splits into one empty part and is ignored. A part that is no number
    // counts as 0, so "1,x" gives 1 and 0, while "1,5" breaks the limit of 4 and leaves both decks
    // at their defaults.
    const QStringList decks = root.attribute(QStringLiteral("decks")).split(QLatin1Char(','));
    if (decks.size() == 2) {
        bool okA = false, okB = false;
        uint a = decks[0].toUInt(&okA, 10);
        uint b = decks[1].toUInt(&okB, 10);
        a = okA ? a : 0;
        b = okB ? b : 0;
        if (a <= 4 && b <= 4) {
            id.firstDeck = int(a);
            id.secondDeck = int(b);
        }
    }
    header.id = id;
    if (const QString text = root.attribute(QStringLiteral("description")); !text.isEmpty())
        header.description = text;
    if (const QString text = root.attribute(QStringLiteral("version")); !text.isEmpty())
        header.version = text;
}

} // namespace

MidiFinderThread::MidiFinderThread(QObject* parent)
    : QThread(parent)
{
    qRegisterMetaType<QList<ConsoleMapping>>("QList<ConsoleMapping>");
}

// Blocks until a running scan ends; run() uses this object's locks and cache, which must outlive
// it.
MidiFinderThread::~MidiFinderThread()
{
    wait();
}

void MidiFinderThread::setConsole(const console_id& console)
{
    std::lock_guard lock(m_scanLock);
    m_console = console;
}

console_id MidiFinderThread::scannedConsole() const
{
    std::lock_guard lock(m_scanLock);
    return m_scanned;
}

void MidiFinderThread::setFolders(const QStringList& folders)
{
    std::lock_guard lock(m_scanLock);
    m_folders = folders;
}

QStringList MidiFinderThread::mappingFiles() const
{
    QStringList folders;
    {
        // The lock covers the copy alone, so listing slow folders does not hold up the setters.
        std::lock_guard lock(m_scanLock);
        folders = m_folders;
    }
    if (folders.isEmpty())
        folders = {factoryMidiFolder(), userMidiFolder()};
    QStringList files;
    for (const QString& folder : std::as_const(folders)) {
        const QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral("*.djm"), QStringLiteral("*.xml")},
            QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& file : found)
            files.append(file.absoluteFilePath());
    }
    return files;
}

void MidiFinderThread::run()
{
    quvara::sched::setThreadRole(2);
    console_id wanted;
    {
        std::lock_guard lock(m_scanLock);
        wanted = m_console;
    }
    QList<ConsoleMapping> kept;
    for (const QString& path : mappingFiles()) {
        ConsoleMapping header = get_mapping_from_path(path);
        // An empty path marks a file that could not be opened; its default id must not be compared
        // with the wanted one.
        if (!header.filePath.isEmpty() && header.id == wanted)
            kept.append(std::move(header));
    }
    {
        // Stored before the signal goes out, so a receiver that asks scannedConsole() learns which
        // controller the list belongs to.
        std::lock_guard lock(m_scanLock);
        m_scanned = wanted;
    }
    emit midi_finder_finished(kept);
}

ConsoleMapping MidiFinderThread::get_mapping_from_path(const QString& path)
{
    ConsoleMapping header;
    header.id = console_id();
    // The modification time as the file system keeps it: a local-time date costs more than
    // reading the header itself.
    const QByteArray local = QFile::encodeName(path);
    struct stat status {};
    const bool exists = ::stat(local.constData(), &status) == 0;
    const qint64 modified = exists ? qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec : 0;
    if (exists) {
        std::lock_guard lock(m_cacheLock);
        // A changed modification time makes the entry stale, and the file is read again. Missing
        // files are not stored, so one that appears later is found.
        if (const auto it = m_cache.constFind(path); it != m_cache.cend() && it->modified == modified)
            return it->header;
    }

    // Read and parse outside the lock: a scan of many files must not hold up the GUI.
    QFile file;
    // Restricted to regular files, since opening a pipe for reading could block the caller.
    const int descriptor = exists && S_ISREG(status.st_mode) ? ::open(local.constData(), O_RDONLY | O_CLOEXEC) : -1;
    if (descriptor < 0 || !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // QFile takes over the descriptor when its open succeeds; after a failure it still belongs
        // to this function.
        if (descriptor >= 0)
            ::close(descriptor);
        header.filePath.clear();
    } else {
        header.filePath = path;
        m_filesRead.fetch_add(1);
        // Only the root element's start tag is read: the list shows headers, and a mapping's
        // body is hundreds of times larger than its header.
        if (qint64(status.st_size) <= kMaxMappingFileBytes) {
            QXmlStreamReader reader(&file);
            // Steps over the XML declaration, comments and doctype to the root tag. A parse error
            // also ends the loop, and the header then keeps its defaults.
            while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) { }
            if (reader.isStartElement() && !reader.hasError())
                readRoot(RootAttributes {reader.attributes()}, header);
        }
    }

    if (exists) {
        std::lock_guard lock(m_cacheLock);
        // The time was taken before the read, so a file written in between shows a newer time at
        // the next call and is parsed again.
        m_cache.insert(path, Cached {header, modified});
    }
    return header;
}

} // namespace dj
