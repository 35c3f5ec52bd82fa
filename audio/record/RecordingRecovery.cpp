/*
 * Finds recordings whose names still hold "#" and gives each one its final name. A folder scan
 * picks the matching files, repairs the header of the WAV ones, builds a name from the
 * modification time and then moves the audio together with its side file. A failure skips that one
 * file and the scan goes on.
 */
#include "audio/record/RecordingRecovery.h"

#include "audio/record/RecordingInfo.h"
#include "platform/codec/WavRepair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcRecovery, "quvara.record.recovery")

namespace dj::audio {

QString finishedRecordingName(const QString& path, const QDateTime& end)
{
    const QFileInfo info(path);
    const QDir folder = info.dir();
    const QString name = info.fileName();
    // 21:05:09 becomes "21h05m09s", the same form as the start time already in the name.
    const QString plain = end.toString(QStringLiteral("HH'h'mm'm'ss's'"));
    QString target = folder.filePath(QString(name).replace(QLatin1Char('#'), plain));
    if (QFileInfo::exists(target))
        target = folder.filePath(QString(name).replace(QLatin1Char('#'), plain + end.toString(QStringLiteral("ddMMyyyy"))));
    return target;
}

bool moveRecordingPart(const QString& from, const QString& to)
{
    if (QFileInfo::exists(to) || !QFile::rename(from, to))
        return false;
    const QString side = RecordingInfo::getRecordingInfoFilenameFromMediaFilename(from);
    // The side file's name derives from the audio's name, so it has to follow the move. Its own
    // rename does not affect the result: true speaks for the audio alone.
    if (QFileInfo::exists(side))
        QFile::rename(side, RecordingInfo::getRecordingInfoFilenameFromMediaFilename(to));
    return true;
}

QStringList recoverInterruptedRecordings(const QString& folder)
{
    // Group 1 is an optional part number such as "_2", group 2 the extension. A renamed file has
    // lost its "#", so a later scan passes over it.
    static const QRegularExpression kInterrupted(
        QStringLiteral("^My Mix - \\d\\dh\\d\\dm\\d\\ds to #(_\\d+)?\\.(wav|mp3)$"));
    QStringList recovered;
    // QDir takes an empty path as the working directory, which would then be scanned.
    if (folder.isEmpty())
        return recovered;
    // The list is complete before the first rename, so moving files does not disturb the loop.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QRegularExpressionMatch match = kInterrupted.match(entry.fileName());
        if (!match.hasMatch())
            continue;
        const QString path = entry.absoluteFilePath();
        // The recorder's last write is the end of the recording; the repair writes too.
        const QDateTime end = entry.lastModified();
        if (match.captured(2) == QLatin1String("wav")) {
            const quvara::codec::WavRepairResult repaired = quvara::codec::repairWavHeader(path.toStdString());
            if (!repaired.ok) {
                qCWarning(lcRecovery) << "left alone, not a readable WAV file:" << entry.fileName();
                continue;
            }
        }
        const QString target = finishedRecordingName(path, end);
        if (!moveRecordingPart(path, target)) {
            qCWarning(lcRecovery) << "could not rename" << entry.fileName();
            continue;
        }
        recovered.append(target);
    }
    return recovered;
}

} // namespace dj::audio
