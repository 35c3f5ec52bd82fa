#pragma once

// The iTunes (Music) library import: the importer on the GUI thread owns the shared record
// and starts one worker at a time, which parses the library's XML file into a fresh record
// and publishes it. A document that cannot be read as a whole is read again entry by entry:
// every track and playlist that reads is kept, and the user is told how many were skipped
// and on which lines.
#include "dbase/import/ITunesLibrary.h"

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <functional>

namespace dj::dbase {

class ForeignXmlReader;

class ITunesImporterWorker : public QThread
{
    Q_OBJECT

public:
    // replaceAll: the result replaces the library's contents (a chosen file) instead of
    // adding to them.
    ITunesImporterWorker(ItunesLibrary* library, bool replaceAll);
    ~ITunesImporterWorker() override;

    void setPath(const QString& path) { m_path = path; }
    QString path() const { return m_path; }
    bool hasError() const { return m_error; }
    void stop();

signals:
    void importError(QString message);

protected:
    void run() override;

private:
    bool stopRequested();
    void parse();
    void readTracks(ForeignXmlReader& reader, ItunesLibrary& into);
    // One track dictionary; false when it was dropped.
    void readTrackElement(ForeignXmlReader& reader, ItunesLibrary& into);
    void readPlaylistElement(ForeignXmlReader& reader, ItunesLibrary& into);
    // The entry-by-entry reading of a document the whole reading failed on; false when it
    // found no entry at all. The lines of the entries it skipped go to skippedLines.
    bool readEntryByEntry(const QByteArray& text, ItunesLibrary& into, QList<int>& skippedLines);
    // Walks a dictionary: calls value(key) positioned at each key's value element, which the
    // call consumes. Keys without a value element are ignored.
    template<class F>
    bool readDict(ForeignXmlReader& reader, F&& value);

    QMutex m_lock;
    bool m_stop = false;
    bool m_error = false;
    ItunesLibrary* m_library;
    QString m_path;
    bool m_replaceAll;
    qint64 m_trackCount = 0;
    int m_skipped = 0; // entries with an oversized value
    bool m_overLimit = false; // the reading stopped at the track limit
    bool m_stopped = false;
};

class ITunesImporter : public QObject
{
    Q_OBJECT

public:
    explicit ITunesImporter(QObject* parent = nullptr);
    ~ITunesImporter() override;

    // Asks for the library file of a custom import: (caption, start folder, filter) to the
    // chosen path, empty when cancelled. A plain file dialog unless one is set.
    using FileChooser = std::function<QString(const QString& caption, const QString& folder, const QString& filter)>;
    static void setFileChooser(FileChooser chooser);

    void startImporting();
    void setPath(const QString& path);
    QString getPath() const { return m_importedPath; }
    // What the last import could not read, as it was told: an import that ended before
    // anyone listened (at the program's start) can be told again where it is shown.
    QStringList lastNotices() const { return m_notices; }
    bool importing() const { return m_importing; }
    ItunesLibrary& library() { return m_library; }
    virtual void import();

public slots:
    void customImport();
    void finishUp();

signals:
    void importSucceeded();
    void importFailed();
    void importError(QString message);

private:
    QString m_requestedPath;
    QString m_importedPath;
    QStringList m_notices;
    bool m_custom = false;
    bool m_importing = false;
    ITunesImporterWorker* m_worker = nullptr;
    ItunesLibrary m_library;
};

} // namespace dj::dbase
