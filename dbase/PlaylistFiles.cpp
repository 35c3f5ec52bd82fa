/*
 * Reads and writes M3U, PLS and XSPF playlists. Reading runs from readText(), which decodes a
 * file, through the parse() of the format to resolveEntry(), which turns an entry into a path or
 * refuses it; the paths collect in m_paths, and PLS and XSPF make track records from them on
 * request. Saving builds the whole output in memory and hands it to writeWhole(). Problems that do
 * not stop a read are gathered with note() in m_error, which readText() clears at its start, so
 * notes from parsing must come after it. XSPF also keeps a DOM document for the title and other
 * head fields, and its track list is filled from m_tracks when it is edited or saved.
 */
#include "dbase/PlaylistFiles.h"

#include "core/paths.h"
#include "dbase/TrackFileTypes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>

namespace dj::dbase {

namespace {

// The namespace for a list built from tracks; a blank list takes the one below, and a list read
// from a file keeps the one it declares.
const QString kOfficialNamespace = QStringLiteral("http://xspf.org/ns/0/");
const QString kDraftNamespace = QStringLiteral("http://xspf.org/ns/1/");

// The track's length cut to whole seconds, 245.9 giving 245. A text that is no number, is not
// finite or does not fit an int gives 0, so callers cannot tell an unknown length from an empty
// one.
int wholeSeconds(const TrackPtr& track)
{
    bool ok = false;
    const double length = track->getTag(ColLength).toDouble(&ok);
    if (!ok || !std::isfinite(length) || std::abs(length) >= 2147483647.0)
        return 0;
    return int(std::trunc(length));
}

// The match is case-sensitive. resolveEntry() asks this before hasScheme(), which would otherwise
// refuse these addresses as unsupported.
bool isStreamingEntry(QStringView entry)
{
    return entry.startsWith(u"SOUNDCLOUD://") || entry.startsWith(u"TIDAL://") || entry.startsWith(u"BEATPORT://");
}

// A URL scheme at the start: letters, digits, "+", "-" or "." before "://".
bool hasScheme(QStringView entry)
{
    const qsizetype colon = entry.indexOf(u"://");
    // Without "://", or with nothing before it, the entry is a path; "C:\Music" has no "://" and
    // so is not taken for an address.
    if (colon <= 0)
        return false;
    if (!entry[0].isLetter())
        return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const QChar c = entry[i];
        if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.'))
            return false;
    }
    return true;
}

// Writes text to the target through a temporary file, so an earlier file is replaced whole
// or not at all.
bool writeWhole(const QString& target, const QByteArray& bytes)
{
    // The result is not needed: if the folder could not be made, opening the file below fails.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write is abandoned here, which leaves an earlier target file untouched.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // Only now does the temporary file take the target's name, so a failure here also counts as a
    // failed save.
    return file.commit();
}

bool hasLoneSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A proper pair is stepped over as a whole; otherwise its second half would be seen alone
        // on the next round and reported.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// Calls f with each line of text, split at CR, LF or CR LF; no line is copied.
template <typename F>
void forEachLine(QStringView text, F&& f)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        f(text.sliced(start, end - start));
        start = end;
        // At most one CR and one LF are consumed per line, so "a\r\n\r\nb" gives "a", "" and "b".
        // A line end at the very end of the text adds no empty last line.
        if (start < text.size() && text[start] == u'\r')
            ++start;
        if (start < text.size() && text[start] == u'\n')
            ++start;
    }
}

// A PLS "FileN=" line (trimmed); its N, or 0 when N is not a number that fits.
bool isPlsFileLine(QStringView line, unsigned int* index)
{
    if (!line.startsWith(u"File"))
        return false;
    qsizetype digits = 4;
    // isDigit() also accepts digits of other scripts, so the range is narrowed to ASCII.
    while (digits < line.size() && line[digits].isDigit() && line[digits].unicode() < 0x80)
        ++digits;
    if (digits == 4)
        return false;
    // Blanks may stand between the number and the "=", as in "File3 = song.mp3".
    qsizetype equals = digits;
    while (equals < line.size() && line[equals].isSpace())
        ++equals;
    if (equals >= line.size() || line[equals] != u'=')
        return false;
    // The line still counts as a file line when its number overflows: "File4294967296=x" returns
    // true with index 0. When the function returns false, index is left unchanged.
    bool ok = false;
    const unsigned int n = line.sliced(4, digits - 4).toUInt(&ok, 10);
    *index = ok ? n : 0;
    return true;
}

// Whether some tag of an XML text holds more than `cap` attributes. The stream reader
// compares each attribute of a tag with every earlier one, so such a tag costs time
// quadratic in its length; this scan is linear.
bool tagExceedsAttributes(QStringView text, int cap)
{
    // Comments, character data and processing instructions hold no attributes.
    static constexpr std::pair<QStringView, QStringView> kOpaque[]
        = {{u"<!--", u"-->"}, {u"<![CDATA[", u"]]>"}, {u"<?", u"?>"}};
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'<', i);
        if (open < 0)
            return false;
        const QStringView rest = text.sliced(open);
        const auto opaque = std::find_if(std::begin(kOpaque), std::end(kOpaque),
            [&](const auto& section) { return rest.startsWith(section.first); });
        if (opaque != std::end(kOpaque)) {
            // The search starts behind the opening mark, so that "<!-->" is not taken for a
            // complete comment. A section that is not closed ends the scan.
            const qsizetype end = text.indexOf(opaque->second, open + opaque->first.size());
            i = end < 0 ? text.size() : end + opaque->second.size();
            continue;
        }
        // Attributes are counted by their "=" outside quotes, and a ">" inside quotes does not end
        // the tag: <a b="x>y=z" c='1'> counts 2.
        int count = 0;
        // The quote character now open, or null outside a quoted value.
        QChar quote;
        for (i = open + 1; i < text.size(); ++i) {
            const QChar c = text[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'=') {
                if (++count > cap)
                    return true;
            } else if (c == u'>') {
                break;
            }
        }
        ++i;
    }
    return false;
}

// One field of a track element into its record, by the element's name.
void setTrackField(XSPFTrack& record, QStringView tag, const QString& text)
{
    bool ok = false;
    // Parsed for any field but used just for duration and trackNum, where a text that is no
    // integer becomes 0. Names not listed below are ignored.
    const int number = text.toInt(&ok, 10);
    if (tag == u"location") {
        record.locationText = text;
        record.location = QFileInfo(text);
    } else if (tag == u"title") {
        record.title = text;
    } else if (tag == u"creator") {
        record.creator = text;
    } else if (tag == u"duration") {
        record.duration = ok ? number : 0;
    } else if (tag == u"annotation") {
        record.annotation = text;
    } else if (tag == u"album") {
        record.album = text;
    } else if (tag == u"trackNum") {
        record.trackNum = ok ? number : 0;
    } else if (tag == u"identifier") {
        record.identifier = text;
    } else if (tag == u"info") {
        record.info = QFileInfo(text);
    } else if (tag == u"image") {
        record.image = QFileInfo(text);
    } else if (tag == u"link") {
        record.link = QFileInfo(text);
    }
}

// What matters for saving is the folder, since writeWhole() creates a temporary file there before
// it replaces the target. A missing folder counts as not writable.
bool folderWritable(const QFileInfo& file)
{
    const QFileInfo folder(file.absolutePath());
    return folder.isDir() && folder.isWritable();
}

} // namespace

// ---- Playlist ---------------------------------------------------------------------------

Playlist::Playlist(QObject* parent)
    : QObject(parent)
{ }

Playlist::~Playlist() = default;

QString Playlist::description() const
{
    return QString();
}

void Playlist::setName(const QString& name)
{
    m_name = name;
}

// The base class answers with neutral defaults: no number, no tracks to edit, not writable,
// nothing loaded.
int Playlist::playlistNumber()
{
    return -1;
}

void Playlist::addTrack(TrackPtr, int) { }

void Playlist::removeTrack(int) { }

bool Playlist::isWritable()
{
    return false;
}

bool Playlist::statusFlag()
{
    return false;
}

bool Playlist::load(QTextStream&)
{
    return false;
}

// ---- PlaylistFile -----------------------------------------------------------------------

void PlaylistFile::setName(const QString&) { }

void PlaylistFile::setStrings(const QList<QString>& strings)
{
    m_strings = strings;
}

QList<QString> PlaylistFile::strings()
{
    return m_strings;
}

// Adds a message to m_error, separated from earlier ones by "; ", so several problems of one read
// are kept together.
void PlaylistFile::note(const QString& text)
{
    if (!m_error.isEmpty())
        m_error += QStringLiteral("; ");
    m_error += text;
}

// Decodes a whole file to text. No value means it could not be opened, is too large or is binary;
// a value can still come with a note about bad bytes. Because m_error is cleared first, a caller
// that wants to keep older notes must save them, as XSPFPlaylist::trackList() does.
std::optional<QString> PlaylistFile::readText(const QFileInfo& file, qint64 maxSize, bool latin1Fallback)
{
    m_error.clear();
    QFile in(file.absoluteFilePath());
    if (!in.open(QIODevice::ReadOnly)) {
        note(tr("%1 cannot be read").arg(file.absoluteFilePath()));
        return std::nullopt;
    }
    // Checked before reading, so an oversized file is not loaded into memory; the shift turns
    // bytes into megabytes, 8388608 giving 8.
    if (in.size() > maxSize) {
        note(tr("%1 is larger than %2 MB and was not read").arg(file.absoluteFilePath()).arg(maxSize >> 20));
        return std::nullopt;
    }
    const QByteArray bytes = in.readAll();
    // A byte order mark decides for UTF-16. This has to precede the test for zero bytes, because
    // plain letters in UTF-16 contain them.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(
            bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        QString text = decoder(QByteArrayView(bytes).sliced(2));
        // The decoder passes lone surrogates and drops a last odd byte without an error.
        if (decoder.hasError() || bytes.size() % 2 != 0 || hasLoneSurrogate(text))
            note(tr("%1 holds bytes that are not UTF-16").arg(file.fileName()));
        return text;
    }
    QByteArrayView body(bytes);
    // Left in place, the mark would turn into three stray letters at the start of a text read as
    // Latin-1.
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    if (body.contains('\0')) {
        note(tr("%1 is not a text file").arg(file.absoluteFilePath()));
        return std::nullopt;
    }
    // Stateless: a file cut inside its last character is an error, not a pending state.
    auto utf8 = QStringDecoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoder converts when its result is assigned to a QString, so hasError() means something
    // only after this line.
    QString text = utf8(body);
    if (!utf8.hasError())
        return text;
    if (latin1Fallback) {
        note(tr("%1 is not UTF-8 and was read as Latin-1").arg(file.fileName()));
        // Latin-1 maps each byte to one character, so this reading cannot fail. The bytes are
        // decoded afresh, not taken from the damaged UTF-8 text.
        return QString::fromLatin1(body);
    }
    note(tr("%1 holds bytes that are not UTF-8").arg(file.fileName()));
    // Without the fallback the text is still returned, with replacement characters where the bytes
    // were bad, so the intact entries remain usable.
    return text;
}

namespace {

// Tabs and line ends count as control characters here, as does DEL (0x7F).
bool hasControlCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// A text as one line of a list: a line end or tab in a title would start a line of its own.
QByteArray oneLine(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    }
    return text.toUtf8();
}

// A path as one line of a list: a name with a tab or a line end in it goes as a file address,
// whose escapes carry them; every other path as it stands.
QByteArray listEntry(const QString& path)
{
    // The escaped form survives a round trip: a tab in a name goes out as "%09", and
    // resolveEntry() decodes it again if the file exists.
    if (!hasControlCharacter(path) || dj::isTrackOnline(path))
        return path.toUtf8();
    return QUrl::fromLocalFile(path).toEncoded();
}

} // namespace

std::optional<QString> PlaylistFile::resolveEntry(QStringView raw, const QString& folder, Refused& refused)
{
    // Tested first, so that an overlong entry costs no further work.
    if (raw.size() > kMaxEntryLength || hasControlCharacter(raw)) {
        ++refused.unreadable;
        return std::nullopt;
    }
    if (isStreamingEntry(raw))
        return raw.toString();
    // Compared without regard to case, unlike the streaming prefixes above.
    if (raw.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        // Escapes of control characters would make a path other than the one shown, unless
        // they name a file that has them: a name may hold a tab or a line end, which only an
        // escape carries in a line of a list. No name holds a NUL.
        const QString local = QUrl(raw.toString()).toLocalFile();
        if (local.isEmpty() || local.contains(QChar(0)) || (hasControlCharacter(local) && !QFileInfo::exists(local))) {
            ++refused.unreadable;
            return std::nullopt;
        }
        return dj::toUniversalSeparators(local);
    }
    if (hasScheme(raw)) {
        ++refused.schemes;
        return std::nullopt;
    }
    QString path = raw.toString();
    // Backslashes separate folders only in a list written on another system: a path with a
    // "/", or one that names a file as it stands, keeps them as characters of its names.
    if (!path.contains(u'/') && !QFileInfo::exists(QDir(folder).absoluteFilePath(path)))
        path.replace(u'\\', u'/');
    // Relative entries are taken from the playlist's own folder: "..\Music\a.mp3" in a list in
    // /data/lists becomes "../Music/a.mp3" and then "/data/Music/a.mp3". With an empty folder the
    // path stays relative.
    if (QDir::isRelativePath(path) && !folder.isEmpty())
        path = QDir::cleanPath(folder + u'/' + path);
    return dj::toUniversalSeparators(path);
}

// Sums up the refusals of one parse in at most three notes, so a list with thousands of bad
// entries does not yield thousands of messages.
void PlaylistFile::noteRefused(const Refused& refused)
{
    if (refused.schemes > 0)
        note(tr("%n entries with an unsupported address scheme were left out", nullptr, refused.schemes));
    if (refused.unreadable > 0)
        note(tr("%n unreadable entries (control characters, or longer than %1 characters) were left out", nullptr,
            refused.unreadable)
                 .arg(kMaxEntryLength));
    if (refused.beyondCap > 0)
        note(tr("only the first %1 entries were read; %2 more were left out").arg(kMaxEntries).arg(refused.beyondCap));
}

// Refused entries leave no gap, so the result can be shorter than the input and its positions need
// not match. beyondCap stays 0 here, because the XSPF parser applies the entry cap itself.
QList<QString> PlaylistFile::resolveEntries(const QList<QString>& entries, const QString& folder)
{
    QList<QString> paths;
    paths.reserve(entries.size());
    Refused refused;
    for (const QString& raw : entries) {
        if (std::optional<QString> path = resolveEntry(raw, folder, refused))
            paths.append(std::move(*path));
    }
    noteRefused(refused);
    return paths;
}

// ---- M3U --------------------------------------------------------------------------------

M3UPlaylist::M3UPlaylist()
    : m_file(newPlaylistFilePath(QStringLiteral("m3u")))
{
    m_name = m_file.fileName();
}

M3UPlaylist::M3UPlaylist(const TrackList& tracks)
    : M3UPlaylist()
{
    m_tracks = tracks;
}

// Nothing is read here; the file is opened by GetTracksPaths().
M3UPlaylist::M3UPlaylist(const QFileInfo& file)
    : m_file(file)
{
    m_name = m_file.fileName();
}

QString M3UPlaylist::name()
{
    return fileName();
}

QString M3UPlaylist::fileName()
{
    return m_file.fileName();
}

QString M3UPlaylist::filePath()
{
    return m_file.filePath();
}

QString M3UPlaylist::description() const
{
    return QStringLiteral("m3u");
}

// The name of an M3U list is the name of its file, so renaming points the list at another file;
// nothing on disk is renamed.
void M3UPlaylist::setName(const QString& name)
{
    m_file = QFileInfo(name);
}

int M3UPlaylist::playlistNumber()
{
    return -1;
}

TrackList M3UPlaylist::tracks()
{
    return m_tracks;
}

// Asks for an existing file as well as a writable folder, whereas a PLS list needs just the
// folder.
bool M3UPlaylist::isWritable()
{
    return m_file.isFile() && folderWritable(m_file);
}

bool M3UPlaylist::load(QTextStream& stream)
{
    return loadM3u(stream);
}

// Appends the accepted entries to m_paths in the order of the text. Lines are not trimmed, so
// blanks at either end stay part of the name.
void M3UPlaylist::parse(QStringView text)
{
    const QString folder = m_file.absolutePath();
    Refused refused;
    qsizetype entries = 0;
    // An estimate from the number of line feeds, comment lines included. It is capped, so a file
    // made of empty lines cannot force a huge allocation.
    m_paths.reserve(m_paths.size() + std::min(text.count(u'\n') + 1, kMaxEntries));
    forEachLine(text, [&](QStringView line) {
        // Blank lines and lines with "#", such as "#EXTM3U" and "#EXTINF", do not count towards
        // the cap.
        if (line.isEmpty() || line.startsWith(u'#'))
            return;
        if (entries >= kMaxEntries) {
            ++refused.beyondCap;
            return;
        }
        // Counted before the entry is resolved, so refused entries use up the cap too and the work
        // per file stays bounded.
        ++entries;
        if (std::optional<QString> path = resolveEntry(line, folder, refused))
            m_paths.append(std::move(*path));
    });
    noteRefused(refused);
}

bool M3UPlaylist::loadM3u(QTextStream& stream)
{
    parse(stream.readAll());
    return true;
}

QList<QString> M3UPlaylist::GetTracksPaths()
{
    // The suffix m3u8 stands for UTF-8, so bad bytes there are damage; under another suffix they
    // more likely mean an old 8-bit list, and Latin-1 is tried.
    const bool latin1 = m_file.suffix().compare(QLatin1String("m3u8"), Qt::CaseInsensitive) != 0;
    if (const std::optional<QString> text = readText(m_file, kMaxTextFileSize, latin1))
        parse(*text);
    return m_paths;
}

bool M3UPlaylist::save(const QFileInfo& target, bool emptyPaths)
{
    // A target without a file name falls back to the list's own name, which then resolves against
    // the current directory.
    const QFileInfo file = target.fileName().isEmpty() ? QFileInfo(name()) : target;
    QByteArray out("#EXTM3U\n");
    for (const TrackPtr& track : std::as_const(m_tracks)) {
        if (!track)
            continue;
        out += "#EXTINF:" + QByteArray::number(wholeSeconds(track)) + ',' + oneLine(track->getTitle()) + '\n';
        // With emptyPaths the path line stays blank but is still ended below, so each track keeps
        // its two lines; parse() skips such blank lines.
        if (!emptyPaths)
            out += listEntry(track->getTag(ColAbsolutePath));
        out += '\n';
    }
    return writeWhole(file.absoluteFilePath(), out);
}

// ---- PLS --------------------------------------------------------------------------------

PLSPlaylist::PLSPlaylist()
    : m_file(newPlaylistFilePath(QStringLiteral("pls")))
{
    m_name = m_file.fileName();
}

PLSPlaylist::PLSPlaylist(const TrackList& tracks)
    : PLSPlaylist()
{
    m_tracks = tracks;
}

PLSPlaylist::PLSPlaylist(const QFileInfo& file)
    : m_file(file)
{
    m_name = m_file.fileName();
}

QString PLSPlaylist::name()
{
    return fileName();
}

QString PLSPlaylist::fileName()
{
    return m_file.fileName();
}

QString PLSPlaylist::filePath()
{
    return m_file.filePath();
}

QString PLSPlaylist::description() const
{
    return QStringLiteral("pls");
}

// Ignored: the name of a PLS list follows its file, which save() sets.
void PLSPlaylist::setName(const QString&) { }

bool PLSPlaylist::isWritable()
{
    return folderWritable(m_file);
}

bool PLSPlaylist::load(QTextStream& stream)
{
    return loadPls(stream);
}

// Takes the number from the part before the first "=": "File12=/a/b7.mp3" gives "File12", then
// "12", then 12. No digits, other characters after them or an overflow give 0, which is not a
// valid entry number.
unsigned int PLSPlaylist::loadPls_extractIndex(const QString& line) const
{
    static const QRegularExpression leading(QStringLiteral("^\\D*"));
    QString number = line.section(u'=', 0, 0);
    number.replace(leading, QString());
    bool ok = false;
    const unsigned int n = number.trimmed().toUInt(&ok, 10);
    return ok ? n : 0;
}

// Entries count only after a "[playlist]" line when there is one, and only those numbered
// from 1 to the number of "FileN=" lines. Two passes over the text: no line is kept.
void PLSPlaylist::parse(QStringView text)
{
    qsizetype count = 0;
    bool header = false;
    unsigned int index = 0;
    // The first pass counts file lines over the whole text, those before the header included, and
    // looks for the header.
    forEachLine(text, [&](QStringView line) {
        line = line.trimmed();
        if (isPlsFileLine(line, &index))
            ++count;
        else if (line == u"[playlist]")
            header = true;
    });
    if (count == 0)
        return;
    m_paths.reserve(m_paths.size() + std::min(count, kMaxEntries));
    const QString folder = m_file.absolutePath();
    Refused refused;
    qsizetype entries = 0;
    // Without a header the entries count from the start; with one, the second pass waits until it
    // has gone by.
    bool counting = !header;
    forEachLine(text, [&](QStringView line) {
        line = line.trimmed();
        if (!counting) {
            counting = line == u"[playlist]";
            return;
        }
        // With two file lines, File1 and File2 are kept while File7 is dropped, as 7 is above the
        // count of 2. Entries keep the order of the text, not that of their numbers, and two lines
        // with the same number are both taken.
        if (!isPlsFileLine(line, &index) || index == 0 || index > count)
            return;
        if (entries >= kMaxEntries) {
            ++refused.beyondCap;
            return;
        }
        ++entries;
        // Cut at the first "=", so a path may contain more of them: "File1=a=b.mp3" gives
        // "a=b.mp3".
        const QStringView entry = line.sliced(line.indexOf(u'=') + 1).trimmed();
        if (std::optional<QString> path = resolveEntry(entry, folder, refused))
            m_paths.append(std::move(*path));
    });
    noteRefused(refused);
}

bool PLSPlaylist::loadPls(QTextStream& stream)
{
    parse(stream.readAll());
    return true;
}

// Reads the file once. The flag is set only after success, so a failed read is tried again on the
// next call, while a finished one is not repeated, which would append its paths a second time.
bool PLSPlaylist::ensureRead()
{
    if (m_loaded)
        return true;
    const bool latin1 = true;
    const std::optional<QString> text = readText(m_file, kMaxTextFileSize, latin1);
    if (!text)
        return false;
    parse(*text);
    m_loaded = true;
    return true;
}

TrackList PLSPlaylist::tracks()
{
    // Track records are made only when asked for: a path list is far smaller.
    if (ensureRead() && !m_tracksMade) {
        // A flag of its own, apart from m_loaded, because the paths may have been read long before
        // anyone asks for records, and the records must be appended just once.
        m_tracksMade = true;
        m_tracks.reserve(m_tracks.size() + m_paths.size());
        for (const QString& path : std::as_const(m_paths))
            m_tracks.append(TrackPtr::create(QFileInfo(path), false, false));
    }
    return m_tracks;
}

QList<QString> PLSPlaylist::GetTracksPaths()
{
    ensureRead();
    return m_paths;
}

// Writes m_tracks as they stand, so a list opened from a file needs tracks() called first. The
// list belongs to the target from here on, even if the write then fails.
bool PLSPlaylist::save(const QFileInfo& target, bool)
{
    m_file = target;
    QByteArray out("[Playlist]\nNumberOfEntries=" + QByteArray::number(m_tracks.size()) + '\n');
    int i = 0;
    for (const TrackPtr& track : std::as_const(m_tracks)) {
        // The three lines of a track share one number, counted from 1 without gaps, which keeps
        // each within the range that parse() accepts.
        const QByteArray n = QByteArray::number(++i);
        out += "File" + n + '=' + listEntry(track->getTag(ColAbsolutePath)) + '\n';
        out += "Title" + n + '=' + oneLine(track->getTitle()) + '\n';
        out += "Length" + n + '=' + QByteArray::number(wholeSeconds(track)) + '\n';
    }
    out += "Version=2\n";
    return writeWhole(target.absoluteFilePath(), out);
}

// ---- XSPF -------------------------------------------------------------------------------

XSPFPlaylist::XSPFPlaylist()
{
    makeRoot(kDraftNamespace);
}

// Both flags are set because there is no file to read: tracks() returns the given list at once.
// The document's track list stays empty until an edit or savePlaylist() fills it.
XSPFPlaylist::XSPFPlaylist(const TrackList& tracks)
    : m_loaded(true)
    , m_parsed(true)
    , m_tracks(tracks)
{
    makeRoot(kOfficialNamespace);
}

// Opens nothing and leaves the document empty, so title() and the other head fields are empty
// until GetTracksPaths() or tracks() has parsed the file.
XSPFPlaylist::XSPFPlaylist(const QFileInfo& file, bool flag)
    : m_file(file)
    , m_flag(flag)
{ }

// Gives a new document the smallest tree the other methods work on: they need the root, and new
// head fields are inserted in front of its trackList.
void XSPFPlaylist::makeRoot(const QString& ns)
{
    QDomElement root = createElement(QStringLiteral("playlist"));
    root.setAttribute(QStringLiteral("version"), QStringLiteral("1"));
    root.setAttribute(QStringLiteral("xmlns"), ns);
    root.appendChild(createElement(QStringLiteral("trackList")));
    appendChild(root);
}

QString XSPFPlaylist::name()
{
    return title();
}

// For XSPF this is the title from the document, not the name of the file on disk.
QString XSPFPlaylist::fileName()
{
    return name();
}

QString XSPFPlaylist::filePath()
{
    return m_file.filePath();
}

QString XSPFPlaylist::description() const
{
    const QString text = annotation();
    return text.isEmpty() ? QStringLiteral("xspf") : text;
}

void XSPFPlaylist::setName(const QString& name)
{
    setTitle(name);
}

// An existing file is judged by its own permission, a new one by its folder.
bool XSPFPlaylist::isWritable()
{
    return m_file.exists() ? m_file.isWritable() : folderWritable(m_file);
}

bool XSPFPlaylist::load(QTextStream& stream)
{
    return loadXSPF(stream);
}

bool XSPFPlaylist::loadXSPF(QTextStream& stream)
{
    const QString text = stream.readAll();
    // The list itself is not used afterwards; passing it is what makes parse() rebuild the
    // document.
    QList<QString> locations;
    return parse(text, &locations, nullptr);
}

// One walk over the XML with two uses. With locations it rebuilds the document and collects the
// raw location texts; with records it fills one record per track. On failure it notes the reason,
// returns false and, if it was rebuilding, leaves the document empty; entries gathered so far
// remain in the lists passed in.
bool XSPFPlaylist::parse(const QString& text, QList<QString>* locations, XSPFTrackList* records)
{
    // Has to run before the stream reader sees the text, since the costly comparison happens
    // inside the reader.
    if (tagExceedsAttributes(text, kMaxXmlAttributes)) {
        note(tr("the playlist has an element with more than %1 attributes and was not read").arg(kMaxXmlAttributes));
        return false;
    }
    // Asked for records alone, the document (perhaps edited since) is left as it is.
    const bool buildDocument = locations != nullptr;
    if (buildDocument)
        clear();
    QXmlStreamReader reader(text);
    // The head (title, annotation…) is kept as document nodes; the track list as records.
    QList<QDomElement> head;
    QDomElement root;
    bool inTrackList = false;
    bool inTrack = false;
    XSPFTrack record;
    qsizetype tracks = 0;
    qsizetype beyondCap = 0;
    // The root is at depth 1, head fields and trackList at 2, track at 3 and its fields at 4.
    int depth = 0;
    const auto fail = [&](const QString& why) {
        note(why);
        if (buildDocument)
            clear();
        return false;
    };
    // Elements at this depth and below are passed over; 0 when none is.
    int ignoredFrom = 0;
    bool inField = false;
    QString fieldName;
    QString fieldText;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // A document type declaration is where entities are declared; playlists need none.
            return fail(tr("the playlist declares a document type and was not read"));
        case QXmlStreamReader::StartElement: {
            // Checked before the test for ignored elements, so nesting inside a skipped element is
            // limited as well.
            if (++depth > kMaxXmlDepth)
                return fail(tr("the playlist nests elements deeper than %1 levels and was not read").arg(kMaxXmlDepth));
            if (ignoredFrom > 0)
                break;
            const QString name = reader.qualifiedName().toString();
            if (depth == 1) {
                if (!buildDocument)
                    break;
                root = createElement(name);
                // The reader reports namespace declarations apart from the attributes, so they are
                // copied by hand; otherwise they would be lost when the list is saved again.
                for (const QXmlStreamNamespaceDeclaration& ns : reader.namespaceDeclarations()) {
                    const QString prefix = ns.prefix().toString();
                    root.setAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
                        ns.namespaceUri().toString());
                }
                for (const QXmlStreamAttribute& attribute : reader.attributes())
                    root.setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
                appendChild(root);
            } else if (depth == 2 && name == QLatin1String("trackList") && !inTrackList) {
                // The document gets an empty trackList. The tracks themselves are not turned into
                // nodes, which keeps a long list small in memory.
                inTrackList = true;
                if (buildDocument)
                    root.appendChild(createElement(name));
            } else if (inTrackList && depth == 3 && name == QLatin1String("track")) {
                // A track beyond the cap is counted and skipped with everything in it, while
                // parsing goes on to the end so that errors are still found and the count is
                // right.
                if (tracks >= kMaxEntries) {
                    ++beyondCap;
                    ignoredFrom = depth;
                    break;
                }
                ++tracks;
                inTrack = true;
                // Reset, so a field missing from this track does not keep the previous track's
                // value.
                record = XSPFTrack();
            } else if (inTrack && depth == 4) {
                inField = true;
                fieldName = name;
                fieldText.clear();
            } else if (buildDocument && !inTrackList && (depth == 2 || !head.isEmpty())) {
                QDomElement element = createElement(name);
                for (const QXmlStreamAttribute& attribute : reader.attributes())
                    element.setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
                (head.isEmpty() ? root : head.last()).appendChild(element);
                // Pushed after it was attached. QDom elements are handles to shared nodes, so what
                // is added to it later also appears in the document.
                head.append(element);
            } else {
                // Covers what has no use here: elements nested inside a track field, other
                // children of trackList, and the whole head when only records are wanted.
                ignoredFrom = depth;
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (ignoredFrom > 0) {
                // Only the end of the element where skipping began lifts it; ends further down
                // just reduce the depth.
                if (depth == ignoredFrom)
                    ignoredFrom = 0;
            } else if (inField && depth == 4) {
                inField = false;
                if (fieldName == QLatin1String("location")) {
                    // Added per location element: a track with two locations yields two entries
                    // and one without yields none, so this list need not line up with the records.
                    if (locations)
                        locations->append(fieldText);
                    record.locationText = fieldText;
                }
                if (records)
                    setTrackField(record, fieldName, fieldText);
            } else if (inTrack && depth == 3) {
                inTrack = false;
                if (records)
                    records->append(record);
            } else if (inTrackList && depth == 2) {
                inTrackList = false;
            } else if (!head.isEmpty()) {
                head.removeLast();
            }
            // Lowered after the tests above, which need the depth of the element being closed.
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // Blank text between elements is dropped, so the indentation of the source does not
            // pile up in the document when it is saved with new indentation.
            if (ignoredFrom > 0 || reader.isWhitespace())
                break;
            // Added up because the reader may deliver the text of one field in several pieces.
            if (inField && depth == 4)
                fieldText += reader.text();
            else if (!head.isEmpty())
                head.last().appendChild(createTextNode(reader.text().toString()));
            break;
        default:
            break;
        }
    }
    // The loop also ends on an error, such as a text that breaks off in the middle, so this test
    // tells a complete document from a broken one.
    if (reader.hasError())
        return fail(tr("the playlist is not well-formed XML: %1").arg(reader.errorString()));
    if (beyondCap > 0)
        note(tr("only the first %1 entries were read; %2 more were left out").arg(kMaxEntries).arg(beyondCap));
    return true;
}

void XSPFPlaylist::ensureParsed()
{
    if (m_parsed)
        return;
    // Set before the read, so a file that cannot be read is not tried again on each call; m_paths
    // then stays empty and m_error holds the reason.
    m_parsed = true;
    const std::optional<QString> text = readText(m_file, kMaxXmlFileSize, false);
    if (!text)
        return;
    QList<QString> locations;
    if (!parse(*text, &locations, nullptr))
        return;
    m_paths = resolveEntries(locations, m_file.absolutePath());
}

QList<QString> XSPFPlaylist::GetTracksPaths()
{
    ensureParsed();
    return m_paths;
}

// Makes the records from the paths on the first call and returns the kept list afterwards. The
// document's trackList is not touched here.
TrackList XSPFPlaylist::tracks()
{
    if (m_loaded)
        return m_tracks;
    ensureParsed();
    for (const QString& path : std::as_const(m_paths))
        m_tracks.append(TrackPtr::create(QFileInfo(path), false, false));
    m_loaded = true;
    return m_tracks;
}

void XSPFPlaylist::addTrack(TrackPtr track, int position)
{
    // Goes through tracks(), so that a file's existing entries are loaded before the new one is
    // placed among them.
    TrackList current = tracks();
    // In a list of three, positions 0 to 3 are taken as given, while -1 or 7 put the track at the
    // end.
    const qsizetype at = position < 0 || position > current.size() ? current.size() : position;
    current.insert(at, track);
    setTrackList(current, false);
    m_tracks = current;
    m_loaded = true;
}

void XSPFPlaylist::removeTrack(int index)
{
    TrackList current = tracks();
    // An index outside the list changes nothing.
    if (index < 0 || index >= current.size())
        return;
    current.removeAt(index);
    setTrackList(current, false);
    m_tracks = current;
}

// Builds a track node from the tags, leaving out fields that are empty.
QDomElement XSPFPlaylist::trackElement(const TrackPtr& track)
{
    QDomElement element = createElement(QStringLiteral("track"));
    const auto add = [&](const char* tag, const QString& text) {
        if (text.isEmpty())
            return;
        QDomElement child = createElement(QLatin1String(tag));
        child.appendChild(createTextNode(text));
        element.appendChild(child);
    };
    add("location", track->getTag(ColAbsolutePath));
    add("title", track->getTitle());
    add("creator", track->getArtist());
    add("annotation", track->getComment());
    add("album", track->getAlbum());
    bool ok = false;
    const int number = track->getTag(ColTrackNumber).toInt(&ok, 10);
    // A missing or unreadable number, or one below 1, gives no trackNum element.
    if (ok && number >= 1)
        add("trackNum", QString::number(number));
    const int seconds = wholeSeconds(track);
    // wholeSeconds() returns 0 for an unreadable length, so nothing is written for it.
    if (seconds > 0)
        add("duration", QString::number(seconds));
    return element;
}

// Writes tracks into the document, either in place of its track nodes or, with append, behind
// them. Null entries are passed over. Without a root, as after a failed parse, it does nothing.
void XSPFPlaylist::setTrackList(const TrackList& tracks, bool append)
{
    QDomElement root = documentElement();
    if (root.isNull())
        return;
    QDomElement list = root.firstChildElement(QStringLiteral("trackList"));
    if (list.isNull())
        list = root.appendChild(createElement(QStringLiteral("trackList"))).toElement();
    QDomElement fresh = createElement(QStringLiteral("trackList"));
    for (const TrackPtr& track : tracks) {
        if (track)
            fresh.appendChild(trackElement(track));
    }
    if (!append) {
        root.replaceChild(fresh, list);
        return;
    }
    // Appending a node that has a parent moves it, so fresh loses its first child on each round
    // and the loop ends.
    while (!fresh.firstChild().isNull())
        list.appendChild(fresh.firstChild());
}

// Uses the document when it holds track nodes, when the list has no file or when the file is not
// parsed yet. Otherwise the file is read again, so the records show its present content.
XSPFTrackList XSPFPlaylist::trackList() const
{
    const QDomElement list = documentElement().firstChildElement(QStringLiteral("trackList"));
    if (m_file.filePath().isEmpty() || !m_parsed || list.hasChildNodes())
        return domTrackList();
    // A file's tracks are kept as paths only: their records come from reading it again.
    auto* self = const_cast<XSPFPlaylist*>(this);
    // Kept and put back afterwards, because readText() clears m_error and this query must not
    // alter the notes of the real load. With no locations passed, parse() leaves the document
    // alone too.
    const QString error = m_error;
    XSPFTrackList records;
    if (const std::optional<QString> text = self->readText(m_file, kMaxXmlFileSize, false))
        self->parse(*text, nullptr, &records);
    self->m_error = error;
    return records;
}

XSPFTrackList XSPFPlaylist::domTrackList() const
{
    XSPFTrackList records;
    const QDomElement list = documentElement().firstChildElement(QStringLiteral("trackList"));
    for (QDomNode node = list.firstChild(); !node.isNull(); node = node.nextSibling()) {
        XSPFTrack record;
        if (node.nodeName() == QLatin1String("track")) {
            for (QDomElement field = node.firstChildElement(); !field.isNull(); field = field.nextSiblingElement())
                setTrackField(record, field.tagName(), field.firstChild().nodeValue());
        }
        // A child that is not a track still adds an empty record, so the records keep the
        // positions of the child nodes.
        records.append(record);
    }
    return records;
}

// Brings the document up to date and writes it. A list opened from a file needs tracks() first,
// since its document has an empty trackList until m_tracks is written into it.
bool XSPFPlaylist::savePlaylist(const QFileInfo& target, bool)
{
    if (m_loaded)
        setTrackList(m_tracks, false);
    m_file = target;
    QByteArray bytes;
    {
        // Lives in a block of its own: the stream buffers its output, and its end flushes the rest
        // into bytes before they are written.
        QTextStream stream(&bytes);
        stream.setEncoding(QStringConverter::Utf8);
        // The parser does not keep an XML declaration, so one is added unless the document already
        // starts with such a node.
        if (!firstChild().isProcessingInstruction())
            stream << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        QDomDocument::save(stream, 2);
    }
    return writeWhole(target.absoluteFilePath(), bytes);
}

// Needs no checks: QDom answers calls on a missing element with null nodes, and the value of a
// null node is an empty string.
QString XSPFPlaylist::elementText(const QString& tag) const
{
    return documentElement().firstChildElement(tag).firstChild().nodeValue();
}

// A missing element is created in front of trackList, an empty one is replaced, and in one with
// content the first child is swapped for the new text, which keeps its attributes.
void XSPFPlaylist::setElementText(const QString& tag, const QString& text)
{
    QDomElement root = documentElement();
    if (root.isNull())
        return;
    QDomElement element = root.firstChildElement(tag);
    if (element.isNull() || !element.hasChildNodes()) {
        QDomElement fresh = createElement(tag);
        fresh.appendChild(createTextNode(text));
        if (!element.isNull())
            root.replaceChild(fresh, element);
        else
            root.insertBefore(fresh, root.firstChildElement(QStringLiteral("trackList")));
        return;
    }
    element.replaceChild(createTextNode(text), element.firstChild());
}

QString XSPFPlaylist::title() const
{
    return elementText(QStringLiteral("title"));
}
void XSPFPlaylist::setTitle(const QString& text)
{
    setElementText(QStringLiteral("title"), text);
}
QString XSPFPlaylist::creator() const
{
    return elementText(QStringLiteral("creator"));
}
void XSPFPlaylist::setCreator(const QString& text)
{
    setElementText(QStringLiteral("creator"), text);
}
QString XSPFPlaylist::annotation() const
{
    return elementText(QStringLiteral("annotation"));
}
void XSPFPlaylist::setAnnotation(const QString& text)
{
    setElementText(QStringLiteral("annotation"), text);
}
QFileInfo XSPFPlaylist::info() const
{
    return QFileInfo(elementText(QStringLiteral("info")));
}
void XSPFPlaylist::setInfo(const QFileInfo& file)
{
    setElementText(QStringLiteral("info"), file.absoluteFilePath());
}
QFileInfo XSPFPlaylist::location() const
{
    return QFileInfo(elementText(QStringLiteral("location")));
}
void XSPFPlaylist::setLocation(const QFileInfo& file)
{
    setElementText(QStringLiteral("location"), file.absoluteFilePath());
}
QString XSPFPlaylist::identifier() const
{
    return elementText(QStringLiteral("identifier"));
}
void XSPFPlaylist::setIdentifier(const QString& text)
{
    setElementText(QStringLiteral("identifier"), text);
}
QFileInfo XSPFPlaylist::image() const
{
    return QFileInfo(elementText(QStringLiteral("image")));
}
void XSPFPlaylist::setImage(const QFileInfo& file)
{
    setElementText(QStringLiteral("image"), file.absoluteFilePath());
}
QDateTime XSPFPlaylist::date() const
{
    return QDateTime::fromString(elementText(QStringLiteral("date")), Qt::ISODate);
}
void XSPFPlaylist::setDate(const QDateTime& date)
{
    // The pattern ends at the seconds, so no time zone is stored with the date.
    setElementText(QStringLiteral("date"), date.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")));
}
QFileInfo XSPFPlaylist::license() const
{
    return QFileInfo(elementText(QStringLiteral("license")));
}
void XSPFPlaylist::setLicense(const QFileInfo& file)
{
    setElementText(QStringLiteral("license"), file.absoluteFilePath());
}
QFileInfo XSPFPlaylist::link() const
{
    return QFileInfo(elementText(QStringLiteral("link")));
}
void XSPFPlaylist::setLink(const QFileInfo& file)
{
    setElementText(QStringLiteral("link"), file.absoluteFilePath());
}

// Records file as a source of this list. With keep it goes in front of the locations already
// there, so the newest comes first; without it, a new element holding just this location replaces
// the old one.
void XSPFPlaylist::setAttribution(const QFileInfo& file, bool keep)
{
    QDomElement root = documentElement();
    if (root.isNull())
        return;
    const QString tag = QStringLiteral("attribution");
    QDomElement attribution = root.firstChildElement(tag);
    if (attribution.isNull())
        attribution
            = root.insertBefore(createElement(tag), root.firstChildElement(QStringLiteral("trackList"))).toElement();
    QDomElement location = createElement(QStringLiteral("location"));
    location.appendChild(createTextNode(file.absoluteFilePath()));
    if (keep) {
        attribution.insertBefore(location, attribution.firstChild());
        return;
    }
    QDomElement fresh = createElement(tag);
    fresh.appendChild(location);
    root.replaceChild(fresh, attribution);
}

} // namespace dj::dbase
