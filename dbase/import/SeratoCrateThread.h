#pragma once

// Reads the crates of another DJ program: every crate file of the crate folders becomes a
// crate record with its tracks, and the hot cues that program stored in the tracks' tags go
// to library tracks that have none. Every crate and tag is read first; the library changes
// in one step at the end, so a stopped or failed import changes nothing.
#include "core/AudioRecords.h"
#include "dbase/InternalPlaylist.h"
#include "dbase/Track.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>

namespace dj::dbase {

class SeratoCrateThread : public QThread
{
    Q_OBJECT

public:
    // folders: the crate folders, separated by ";".
    SeratoCrateThread(QObject* parent, const QString& folders, bool exportMode);
    ~SeratoCrateThread() override;

    // The marker reader.
    static QList<dj::AudioCue> processMp3File(const QString& path);
    static QString decodeEmbeddedBase64FromHexdump(const QList<unsigned char>& object);
    static QString hexOnly(const QByteArray& bytes);
    static QList<dj::AudioCue> parse_serato_markers(const QString& hex, const QString& path);
    static QList<int> findAllOccurrences(const QString& text, const QString& pattern);
    static quint32 hexStringToInt(const QString& text);
    static float hexDumpToFloat(const QString& text);
    static QString hexStringToQString(const QString& text);
    static int hexDumpToQUVARAColor(const QString& text);
    static quint32 byte_array_to_uint32(const QByteArray& bytes);
    static quint32 big_endian_to_host(quint32 value);
    static quint32 syncsafe_to_int(const unsigned char bytes[4]);

    // The track paths a crate file lists, in file order; false when the file cannot be read.
    static bool readCrate(const QString& file, QList<QString>& paths, QString& error);

signals:
    // At the end of every run; false when it was stopped.
    void jobFinished(bool ok, QString message);

protected:
    void run() override;

private:
    bool importSeratoCrate();

    bool m_export;
    QString m_folders;
};

} // namespace dj::dbase
