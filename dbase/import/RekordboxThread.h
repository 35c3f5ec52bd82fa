#pragma once

// Moves the library to or from a rekordbox collection file. One object does one job: export
// (the library's tracks with their cues and the stored playlist tree, written through a
// temporary file) or import (a streamed read into new track and playlist records, handed to
// the library's setRb only when the whole file was read).
#include "dbase/InternalPlaylist.h"
#include "dbase/Track.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QThread>
#include <functional>

class QSaveFile;
class QXmlStreamWriter;

namespace dj::dbase {

class ForeignXmlReader;

class RekordboxThread : public QThread
{
    Q_OBJECT

public:
    RekordboxThread(QObject* parent, const QString& path, bool exportMode);
    ~RekordboxThread() override;

    // The 24 keys by the program's key number: (musical key, Camelot code).
    static const QList<QPair<QString, QString>>& keyTable();
    // A path as a collection location (toXml) or a collection location as a path (empty when
    // it is not a local file location).
    QString getLocation(const QString& text, bool toXml) const;

    struct Node
    {
        QString name;
        QList<Node> children;
        QList<QString> tracks;
    };
    void writePlaylists(QXmlStreamWriter& writer, const Node& node);

    // Tests make an export fail part-way: called after each written track with the number
    // written so far; false ends the export as a failed write would.
    static std::function<bool(int)>& exportCheck();

signals:
    // At the end of every run; the message names the file and the reason on failure.
    void jobFinished(bool ok, QString message);

protected:
    void run() override;

private:
    bool exportRb(QString& error);
    bool importRb(QString& error);
    void readTrack(ForeignXmlReader& reader);
    // Writes the export's text chunk to its file when it is full (or always); false once a
    // write of this export failed.
    bool flushChunk(bool all);
    // The children of the current element; entries go to the record of the enclosing NODE.
    void readPlaylists(ForeignXmlReader& reader, const QString& path, bool byLocation, int nesting,
        const InternalPlaylistPtr& record);

    bool m_export;
    QString m_path;
    // Imported tracks in file order; a later track with the same (TrackID, path) replaces
    // the earlier one in its place.
    QList<TrackPtr> m_trackList;
    QList<QString> m_trackPaths;
    // The tracks of one TrackID text or one decoded path, in file order: the key's first and
    // last track, and for each track the next one with its key (-1: none). No list per key.
    struct Chain
    {
        qsizetype first;
        qsizetype last;
    };
    QHash<QString, Chain> m_byId;
    QHash<QString, Chain> m_byPath;
    QList<qsizetype> m_nextById;
    QList<qsizetype> m_nextByPath;
    QList<InternalPlaylistPtr> m_playlists;
    int m_skipped = 0;
    // The export under way: the writer's text chunk and the file it goes to.
    QString* m_chunk = nullptr;
    QSaveFile* m_out = nullptr;
    bool m_writeFailed = false;
    // The export's TrackID of each track path in its collection.
    QHash<QString, QString> m_ids;
};

} // namespace dj::dbase
