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
    // The children of the current element; entries go to the record of the enclosing NODE.
    void readPlaylists(ForeignXmlReader& reader, const QString& path, bool byLocation, int nesting,
        const InternalPlaylistPtr& record);

    bool m_export;
    QString m_path;
    // Imported tracks in file order; a later track with the same (TrackID, path) replaces
    // the earlier one in its place.
    QList<TrackPtr> m_trackList;
    QHash<QPair<QString, QString>, qsizetype> m_trackIndex;
    QHash<QString, QList<qsizetype>> m_byId;
    QHash<QString, QList<qsizetype>> m_byPath;
    QList<InternalPlaylistPtr> m_playlists;
    int m_skipped = 0;
};

} // namespace dj::dbase
