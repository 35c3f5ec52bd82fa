#pragma once

// A library file as a kill during a checkpoint leaves it: the file holds the schema and the
// first page of the newer state (its header counts pages the file does not have yet), the
// write-ahead log beside it holds the whole newer state.
#include "dbase/LibrarySchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace quvara::test {

inline bool writeCrashLeftLibrary(const QString& file, int tracks)
{
    const QString source = file + ".source";
    QDir().mkpath(QFileInfo(file).absolutePath());
    bool ok = false;
    {
        QSqlDatabase handle = QSqlDatabase::addDatabase("QSQLITE", "crash-left");
        handle.setDatabaseName(source);
        if (handle.open()) {
            QSqlQuery q(handle);
            ok = q.exec("PRAGMA journal_mode=WAL") && q.exec("PRAGMA wal_autocheckpoint=0");
            dj::dbase::schema::bringUpToDate(handle, dj::dbase::schema::trackColumns(), true);
            ok = ok && q.exec("PRAGMA wal_checkpoint(TRUNCATE)") && handle.transaction();
            q.prepare("INSERT INTO tracks (absolutepath, comment) VALUES (:p, :pad)");
            for (int i = 0; ok && i < tracks; ++i) {
                q.bindValue(":p", QString("/m/%1.mp3").arg(i));
                q.bindValue(":pad", QString(1500, 'c'));
                ok = q.exec();
            }
            ok = ok && handle.commit();
            // The files as the kill finds them: the file as of the last checkpoint, the log.
            ok = ok && QFile::copy(source, file) && QFile::copy(source + "-wal", file + "-wal");
            ok = ok && q.exec("PRAGMA wal_checkpoint(TRUNCATE)");
            q.finish();
        }
        handle.close();
    }
    QSqlDatabase::removeDatabase("crash-left");
    // The checkpoint had written the first page when the kill came.
    QFile checkpointed(source);
    QFile left(file);
    ok = ok && checkpointed.open(QIODevice::ReadOnly) && left.open(QIODevice::ReadWrite)
        && left.size() < checkpointed.size() && left.write(checkpointed.read(4096)) == 4096;
    left.close();
    checkpointed.close();
    for (const char* side : {"", "-wal", "-shm"})
        QFile::remove(source + side);
    return ok;
}

} // namespace quvara::test
