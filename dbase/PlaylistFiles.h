#pragma once

// Playlist files: M3U, PLS and XSPF read into track paths and written from track lists.
// A playlist object is made for one read or one write and then deleted. Playlist files are
// outside input: what a reader refuses is counted in errorString(), which is empty after a
// clean read; the path list holds what was readable.
#include "dbase/Track.h"

#include <QDateTime>
#include <QDomDocument>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>

namespace dj::dbase {

using TrackList = QList<TrackPtr>;

class Playlist : public QObject
{
    Q_OBJECT

public:
    explicit Playlist(QObject* parent = nullptr);
    ~Playlist() override;

    virtual QString name() = 0;
    virtual QString fileName() = 0;
    virtual QString filePath() = 0;
    virtual QString description() const;
    virtual void setName(const QString& name);
    virtual int playlistNumber();
    virtual TrackList tracks() = 0;
    virtual QList<QString> GetTracksPaths() = 0;
    virtual void addTrack(TrackPtr track, int position);
    virtual void removeTrack(int index);
    virtual bool isWritable();
    virtual bool statusFlag();
    virtual bool load(QTextStream& stream);

protected:
    QString m_name;
};

class PlaylistFile : public Playlist
{
    Q_OBJECT

public:
    using Playlist::Playlist;

    void setName(const QString& name) override;
    virtual void setStrings(const QList<QString>& strings);
    virtual QList<QString> strings();

    // What the last read refused or noted; empty after a clean read.
    QString errorString() const { return m_error; }

    // Largest playlist file read, in bytes.
    static constexpr qint64 kMaxTextFileSize = qint64(64) << 20;
    static constexpr qint64 kMaxXmlFileSize = kMaxTextFileSize; // streamed, as text is
    // Longest entry taken.
    static constexpr qsizetype kMaxEntryLength = 32768;
    // Entries read from one file; the rest are left out and noted.
    static constexpr qsizetype kMaxEntries = 1000000;
    // XML nesting and attributes per element that a playlist never needs: files beyond
    // them are refused whole.
    static constexpr int kMaxXmlDepth = 32;
    static constexpr int kMaxXmlAttributes = 64;

protected:
    // The file decoded by its byte-order mark, else as UTF-8; bytes that are not UTF-8 are
    // read as Latin-1 when latin1Fallback is set. Nothing when the file is missing, too large
    // or not text (m_error says why).
    std::optional<QString> readText(const QFileInfo& file, qint64 maxSize, bool latin1Fallback);
    // Filters and resolves the raw entries of a playlist in folder: relative ones against
    // the folder, "file://" URLs to their local paths, streaming paths unchanged; other
    // schemes, control characters and overlong entries are left out and counted.
    QList<QString> resolveEntries(const QList<QString>& entries, const QString& folder);
    void note(const QString& text);

    // What resolving the entries of one file left out, for its note.
    struct Refused
    {
        int schemes = 0;
        int unreadable = 0;
        qsizetype beyondCap = 0;
    };
    // One raw entry resolved as resolveEntries does; nothing when it is left out.
    std::optional<QString> resolveEntry(QStringView raw, const QString& folder, Refused& refused);
    void noteRefused(const Refused& refused);

    QList<QString> m_strings;
    QString m_error;
};

class M3UPlaylist : public PlaylistFile
{
    Q_OBJECT

public:
    M3UPlaylist();
    explicit M3UPlaylist(const TrackList& tracks);
    explicit M3UPlaylist(const QFileInfo& file);

    QString name() override;
    QString fileName() override;
    QString filePath() override;
    QString description() const override;
    void setName(const QString& name) override;
    int playlistNumber() override;
    TrackList tracks() override;
    QList<QString> GetTracksPaths() override;
    bool isWritable() override;
    bool load(QTextStream& stream) override;

    bool loadM3u(QTextStream& stream);
    bool save(const QFileInfo& target, bool emptyPaths);

private:
    void parse(QStringView text);

    QFileInfo m_file;
    TrackList m_tracks;
    QList<QString> m_paths;
};

class PLSPlaylist : public PlaylistFile
{
    Q_OBJECT

public:
    PLSPlaylist();
    explicit PLSPlaylist(const TrackList& tracks);
    explicit PLSPlaylist(const QFileInfo& file);

    QString name() override;
    QString fileName() override;
    QString filePath() override;
    QString description() const override;
    void setName(const QString& name) override;
    TrackList tracks() override;
    QList<QString> GetTracksPaths() override;
    bool isWritable() override;
    bool load(QTextStream& stream) override;

    bool loadPls(QTextStream& stream);
    unsigned int loadPls_extractIndex(const QString& line) const;
    bool save(const QFileInfo& target, bool unused);

private:
    // Reads the file once; false when it could not be read.
    bool ensureRead();
    void parse(QStringView text);

    TrackList m_tracks;
    QFileInfo m_file;
    bool m_loaded = false;
    bool m_tracksMade = false;
    QList<QString> m_paths;
};

struct XSPFTrack
{
    QFileInfo location;
    QString identifier;
    QString title;
    QString creator;
    QString annotation;
    QFileInfo info;
    QFileInfo image;
    QString album;
    int trackNum = 0;
    int duration = 0;
    QFileInfo link;
    // The "location" text as written (a path or a "file://" URL).
    QString locationText;
};
using XSPFTrackList = QList<XSPFTrack>;

class XSPFPlaylist : public PlaylistFile, public QDomDocument
{
    Q_OBJECT

public:
    XSPFPlaylist();
    explicit XSPFPlaylist(const TrackList& tracks);
    XSPFPlaylist(const QFileInfo& file, bool flag);

    QString name() override;
    QString fileName() override;
    QString filePath() override;
    QString description() const override;
    void setName(const QString& name) override;
    TrackList tracks() override;
    QList<QString> GetTracksPaths() override;
    void addTrack(TrackPtr track, int position) override;
    void removeTrack(int index) override;
    bool isWritable() override;
    bool load(QTextStream& stream) override;

    void setTrackList(const TrackList& tracks, bool append);
    XSPFTrackList trackList() const;
    // Parses the text with a stream reader; documents with a document type declaration are
    // refused, so no entity is ever expanded, and so are those nested or attributed beyond
    // the caps. The track list is kept as records, not as document nodes.
    bool loadXSPF(QTextStream& stream);
    bool savePlaylist(const QFileInfo& target, bool unused);

    QString title() const;
    void setTitle(const QString& text);
    QString creator() const;
    void setCreator(const QString& text);
    QString annotation() const;
    void setAnnotation(const QString& text);
    QFileInfo info() const;
    void setInfo(const QFileInfo& file);
    QFileInfo location() const;
    void setLocation(const QFileInfo& file);
    QString identifier() const;
    void setIdentifier(const QString& text);
    QFileInfo image() const;
    void setImage(const QFileInfo& file);
    QDateTime date() const;
    void setDate(const QDateTime& date);
    QFileInfo license() const;
    void setLicense(const QFileInfo& file);
    void setAttribution(const QFileInfo& file, bool keep);
    QFileInfo link() const;
    void setLink(const QFileInfo& file);

private:
    void makeRoot(const QString& ns);
    QString elementText(const QString& tag) const;
    void setElementText(const QString& tag, const QString& text);
    QDomElement trackElement(const TrackPtr& track);
    // Parses the file on first use and fills the path list.
    void ensureParsed();
    // The document head into this document; the tracks' location texts into `locations` and,
    // when asked, their records into `records`. A file's records are not kept: they cost
    // far more than its paths, and are read again when asked for.
    bool parse(const QString& text, QList<QString>* locations, XSPFTrackList* records);
    XSPFTrackList domTrackList() const;
    bool m_loaded = false;
    bool m_parsed = false;
    TrackList m_tracks;
    QList<QString> m_paths;
    QFileInfo m_file;
    bool m_flag = false;
};

} // namespace dj::dbase
