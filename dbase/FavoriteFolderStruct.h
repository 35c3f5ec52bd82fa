#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace dj::dbase {

// One pinned folder of the browser's favourites: a row of tblFolderScan.
struct FavoriteFolderStruct
{
    qint64 id = 0; // FolderID in the database that holds the row
    qint32 order = 0; // Scan: the favourites are shown by ascending order
    QString path; // full form, "/" separators
    QString displayName;

    friend bool operator==(const FavoriteFolderStruct&, const FavoriteFolderStruct&) = default;
};

} // namespace dj::dbase

Q_DECLARE_METATYPE(dj::dbase::FavoriteFolderStruct)
