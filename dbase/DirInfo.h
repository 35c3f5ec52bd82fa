#pragma once

// One folder listing: the request (DirInfo) and its result (BrowserTreeInfo), which travels
// to the browser tree as a shared pointer registered as "BrowserTreeInfoPtr".
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace dj::dbase {

struct DirInfo
{
    DirInfo() = default;
    DirInfo(const QString& path, QDir::Filters filters, QDir::SortFlags sort, const QStringList& nameFilters)
        : path(path)
        , filters(filters)
        , sort(sort)
        , nameFilters(nameFilters)
    { }

    QString path; // a folder, or "Drives" / "Drives2" for the drives
    QDir::Filters filters = QDir::NoFilter;
    QDir::SortFlags sort = QDir::NoSort;
    QStringList nameFilters;
};

struct BrowserTreeInfo
{
    QString path;
    QList<QFileInfo> entries;
    QDateTime modified; // invalid when nothing exists at the path
};

using BrowserTreeInfoPtr = QSharedPointer<BrowserTreeInfo>;

} // namespace dj::dbase

Q_DECLARE_METATYPE(dj::dbase::BrowserTreeInfoPtr)
