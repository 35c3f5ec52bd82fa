// The offline locker: each track's media encrypted beside its catalogue record, named by the
// decimal track id, downloaded three at a time.
#include "services/beatport/BeatportManager.h"

#include "core/ConstantsTables.h"
#include "core/Crypto.h"
#include "core/paths.h"
#include "services/beatport/BeatportCatalog.h"
#include "services/beatport/BeatportStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

// A record in the catalogue form, read back by the catalogue reader.
QJsonObject catalogueJson(const dj::dbase::BPTrackInfo& info)
{
    QJsonObject release {{"name", info.release}, {"image", QJsonObject {{"uri", info.imageUri}}}};
    // The artists are already one text, so they are written as a single array element; joining the
    // names of one element gives the same text back.
    QJsonObject track {{"id", info.id}, {"name", info.title}, {"mix_name", info.mixName},
        {"bpm", qint64(info.bpm)}, {"length_ms", info.lengthMs}, {"tombstoned", info.tombstoned},
        {"is_available_for_streaming", info.isAvailableForStreaming}, {"genre", QJsonObject {{"name", info.genre}}},
        {"release", release}, {"artists", QJsonArray {QJsonObject {{"name", info.artists}}}}};
    // Only the year is kept in a record, while the date reader accepts just the full form. "2019"
    // is therefore written as "2019-01-01"; the month and day are filler.
    if (!info.year.isEmpty())
        track.insert("new_release_date", info.year + QLatin1String("-01-01"));
    // A record without a matched key holds -1 and gets no "key" entry; the bounds also keep the
    // table index valid.
    if (info.key >= 0 && info.key < 24) {
        // The last character is the letter and the rest the number: "12B" gives 12 and "B".
        const QString code = QLatin1String(dj::camelot_key_name[size_t(info.key)]);
        track.insert("key", QJsonObject {{"camelot_number", code.chopped(1).toInt()}, {"camelot_letter", code.right(1)}});
    }
    return track;
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a short or
    // failed write leaves an earlier file as it was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// The locker folder, made when missing; empty when it is a link or can't be made.
QString usableLocker()
{
    const QString folder = BeatportManager::lockerFolder();
    const QFileInfo info(folder);
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return {};
    return QDir().mkpath(folder) ? folder : QString();
}

} // namespace

QString BeatportManager::lockerFolder()
{
    return dj::get_user_directory() + QLatin1String("/beatport/locker");
}

void BeatportManager::addFileToLocker(int trackId)
{
    // Goes through a signal so that a call from another thread is queued and handled on the
    // manager's own thread.
    if (trackId > 0)
        emit sendAddFileToLocker(trackId);
}

void BeatportManager::receiveAddFileToLocker(int trackId)
{
    {
        // A track already waiting or downloading is not queued twice. The inner scope frees the
        // lock before updateDownloadQueue, which takes it again.
        QMutexLocker lock(&m_lockerLock);
        if (m_lockerPending.contains(trackId) || m_lockerActive.contains(trackId))
            return;
        m_lockerPending.append(trackId);
    }
    updateDownloadQueue();
}

QList<int> BeatportManager::getFullDownloadQueue() const
{
    QMutexLocker lock(&m_lockerLock);
    return m_lockerActive + m_lockerPending;
}

void BeatportManager::updateDownloadQueue()
{
    // Tracks are picked under the lock but started after it is released, because a start can lead
    // straight into lockerDownloaded, which needs the same lock. With three slots, one active and
    // four waiting, two start and two stay queued.
    QList<int> starts;
    {
        QMutexLocker lock(&m_lockerLock);
        while (m_lockerActive.size() < kLockerDownloads && !m_lockerPending.isEmpty()) {
            const int trackId = m_lockerPending.takeFirst();
            m_lockerActive.append(trackId);
            starts.append(trackId);
        }
    }
    for (const int trackId : starts) {
        // Without a client each track fails at once; lockerDownloaded frees its slot and calls
        // back here, so the waiting tracks are worked through too.
        if (!m_client) {
            lockerDownloaded(trackId, dj::beatport::kit::kLoadNoSession, {});
            continue;
        }
        downloadWhole(
            trackId, [this, trackId](int status, const QByteArray& bytes) { lockerDownloaded(trackId, status, bytes); });
    }
}

void BeatportManager::lockerDownloaded(int trackId, int status, const QByteArray& bytes)
{
    // A complete download can still fail while being stored, so the storing result replaces the
    // status before the single failure report. The slot stays taken until the files are written.
    if (status == dj::beatport::kit::kLoadOk)
        status = storeInLocker(trackId, bytes);
    if (status != dj::beatport::kit::kLoadOk)
        emit addOfflinefailed(trackId, status, getBeatportLoadErrorAsString(status));
    {
        QMutexLocker lock(&m_lockerLock);
        m_lockerActive.removeOne(trackId);
    }
    updateDownloadQueue();
}

int BeatportManager::storeInLocker(int trackId, const QByteArray& media)
{
    const QString folder = usableLocker();
    if (folder.isEmpty())
        return dj::beatport::kit::kLoadDisk;
    // Zero means no limit is applied, which is also the case without a client. With a limit of
    // 100, the 100th file is accepted and the next track refused.
    const int limit = m_client ? m_client->account().maxOfflineTracks : 0;
    const int stored = int(QDir(folder).entryList({QStringLiteral("*.bin")}, QDir::Files).size());
    if (limit > 0 && stored >= limit)
        return dj::beatport::kit::kLoadLockerFull;
    const QByteArray sealed = dj::common::Crypto::encrypt(media);
    // A track missing from the cache gives a default record, so the id is set explicitly to keep
    // the stored JSON usable.
    dj::dbase::BPTrackInfo info = getTrackInfoForTrackID(trackId);
    info.id = trackId;
    const QString base = folder + u'/' + QString::number(trackId);
    // The media is written before its record, and the tests stop at the first failure. Removing
    // the media afterwards keeps a file without a record from counting towards the limit.
    if (sealed.isEmpty() || !writeWhole(base + QLatin1String(".bin"), sealed)
        || !writeWhole(base + QLatin1String(".json"), QJsonDocument(catalogueJson(info)).toJson(QJsonDocument::Compact))) {
        QFile::remove(base + QLatin1String(".bin"));
        return dj::beatport::kit::kLoadDisk;
    }
    return dj::beatport::kit::kLoadOk;
}

bool BeatportManager::lockerHolds(int trackId)
{
    return trackId > 0 && QFile::exists(lockerFolder() + u'/' + QString::number(trackId) + QLatin1String(".bin"));
}

// An empty result stands for a missing file, one that can't be opened, or one that doesn't
// decrypt. Only the last case deletes the entry, after closing the file, since some platforms
// refuse to delete an open one.
QByteArray BeatportManager::readFromLocker(int trackId)
{
    QFile copy(lockerFolder() + u'/' + QString::number(trackId) + QLatin1String(".bin"));
    if (!copy.exists() || !copy.open(QIODevice::ReadOnly))
        return {};
    const QByteArray media = dj::common::Crypto::decrypt(copy.readAll());
    copy.close();
    if (media.isEmpty())
        removeFileFromLocker(trackId);
    return media;
}

void BeatportManager::removeFileFromLocker(int trackId)
{
    if (trackId <= 0)
        return;
    const QString base = lockerFolder() + u'/' + QString::number(trackId);
    // Media goes first: if only the record is left behind, updateOfflineTracks finds it without
    // media and drops it.
    QFile::remove(base + QLatin1String(".bin"));
    QFile::remove(base + QLatin1String(".json"));
}

void BeatportManager::updateOfflineTracks()
{
    // A missing folder gives an empty list, which is still sent.
    dj::dbase::BPTrackInfoList list;
    list.kind = dj::dbase::BPTrackInfoList::kOffline;
    list.page = 0;
    const QString folder = lockerFolder();
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        bool ok = false;
        // The id is turned back into a name and compared: "0123.json" parses as 123 but is not
        // "123.json", so it is skipped and left in place.
        const qint64 id = QFileInfo(name).completeBaseName().toLongLong(&ok);
        // Names come from parsed ids only; anything else is not ours.
        if (!ok || id <= 0 || id > INT_MAX || QString::number(id) + QLatin1String(".json") != name)
            continue;
        // At most 1048576 bytes are read; a longer record is cut, fails to parse and is dropped
        // with its media.
        QFile record(dir.filePath(name));
        const QJsonDocument json = record.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(record.read(1 << 20))
                                                                    : QJsonDocument();
        if (!json.isObject() || !QFileInfo::exists(dir.filePath(QString::number(id) + QLatin1String(".bin")))) {
            // A record that does not parse, or whose media is gone: the entry is dropped.
            removeFileFromLocker(int(id));
            continue;
        }
        dj::dbase::BPTrackInfo info = dj::beatport::readCatalogueTrack(json.object());
        // The file name decides the id, whatever the record says. Caching the record lets later
        // lookups by id find it without the network.
        info.id = id;
        list.tracks.append(info);
        addTrackInfoForTrackID(int(id), info);
    }
    emit sendTrackList(list);
}
