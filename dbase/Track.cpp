#include "dbase/Track.h"

#include "core/ConstantsTables.h"
#include "core/ValueHelpers.h"
#include "core/paths.h"
#include "platform/system/VolumeProvider.h"

#include <QDir>
#include <cmath>
#include <limits>

namespace dj::dbase {

namespace {

const QString kOnline = QStringLiteral("ONLINE");

// A base-10 int that fits 32 bits, or nothing.
std::optional<int> parseInt(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

Track::Track(bool existsInDatabase)
{
    initTags();
    m_tags[ColTitle] = QStringLiteral("no title");
    m_tags[ColArtist] = QStringLiteral("unknown artist");
    m_tags[ColGenre] = QStringLiteral("unknown genre");
    m_tags[ColAlbum] = QStringLiteral("unknown album");
    m_tags[ColComment] = QStringLiteral("unknown comment");
    m_existsInDatabase.store(existsInDatabase, std::memory_order_relaxed);
    if (!existsInDatabase)
        m_dates[ColFirstSeen] = QDateTime::currentDateTime();
}

Track::Track(const QFileInfo& file, bool isSample, bool isRecording)
{
    initTags();
    setFilename(file);
    m_isSample.store(isSample, std::memory_order_relaxed);
    m_isRecording.store(isRecording, std::memory_order_relaxed);
    const QString folder = file.dir().absolutePath();
    if (folder == dj::get_samples_directory() || folder == dj::get_loop_samples_directory().replace(u'\\', u'/'))
        m_isSample.store(true, std::memory_order_relaxed);
}

void Track::initTags()
{
    m_tags = QList<QString>(kColumnCount);
    m_tags[ColTrackIcon] = QStringLiteral("1");
}

QString Track::getTag(Column column) const
{
    QMutexLocker lock(&m_mutex);
    return column >= 0 && column < kColumnCount ? m_tags[column] : QString();
}

void Track::setTag(Column column, QString text)
{
    if (column < 0 || column >= kColumnCount)
        return;
    if (column == ColEnergy) {
        const std::optional<int> level = parseInt(text);
        if (level && *level >= 1)
            setDanceability(dj::getDanceabilityFromEnergy(*level));
        return;
    }
    if (column == ColTitle && !m_overriding.load(std::memory_order_relaxed))
        return;
    QMutexLocker lock(&m_mutex);
    if (m_tags[column] != text) {
        m_tags[column] = std::move(text);
        m_modified = true;
    }
}

void Track::clearAllTags()
{
    QMutexLocker lock(&m_mutex);
    for (QString& tag : m_tags)
        tag.clear();
}

QString Track::getTitle() const
{
    return getTag(ColTitle);
}
QString Track::getArtist() const
{
    return getTag(ColArtist);
}
QString Track::getAlbum() const
{
    return getTag(ColAlbum);
}
QString Track::getGenre() const
{
    return getTag(ColGenre);
}
QString Track::getComment() const
{
    return getTag(ColComment);
}
QString Track::getLyrics() const
{
    return getTag(ColLyrics);
}
QString Track::getWriter() const
{
    return getTag(ColWriter);
}
QString Track::getPublisher() const
{
    return getTag(ColPublisher);
}
QString Track::getYear()
{
    return getTag(ColYear);
}
QString Track::getType()
{
    return getTag(ColFileType).toUpper();
}

int Track::tagAsInt(Column column, int fallback) const
{
    return parseInt(getTag(column)).value_or(fallback);
}

int Track::getTrackIcon() const
{
    return tagAsInt(ColTrackIcon, 0);
}
int Track::getPlayCount() const
{
    return tagAsInt(ColPlayCount, 0);
}
int Track::getTrackNumber() const
{
    return tagAsInt(ColTrackNumber, 0);
}
int Track::getKey() const
{
    return tagAsInt(ColKey, -1);
}
int Track::getEnergyLevel()
{
    return tagAsInt(ColEnergy, 0);
}

float Track::getFloatBpm() const
{
    bool ok = false;
    const float bpm = getTag(ColBpm).toFloat(&ok);
    if (!ok || bpm <= 0.0f)
        return std::isnan(bpm) && ok ? bpm : 90.0f;
    return bpm;
}

QDateTime Track::getFirstSeenTime() const
{
    QMutexLocker lock(&m_mutex);
    return m_dates[ColFirstSeen];
}

QDateTime Track::getPlayedTime() const
{
    QMutexLocker lock(&m_mutex);
    return m_dates[ColLastPlayed];
}

QString Track::getLength()
{
    const int seconds = int(getTag(ColLength).toDouble());
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString Track::getSize()
{
    return QStringLiteral("%1 MB").arg(getTag(ColFileSize).toDouble() / 1048576.0, 0, 'f', 1);
}

QString Track::getRate()
{
    const QString rate = getTag(ColSampleRate);
    return rate.isEmpty() ? QString() : rate + QStringLiteral(" Hz");
}

QString Track::getBitrate()
{
    const QString bitrate = getTag(ColBitrate);
    return bitrate.isEmpty() ? QString() : bitrate + QStringLiteral(" Kb/s");
}

QString Track::driveOf(const QFileInfo& file)
{
    const QString folder = file.absolutePath();
    // A file on a mounted volume has the volume as its drive, so its stored form ("#" in
    // place of the drive) resolves against the folder the volume is mounted at.
    const QString volume = quvara::platform::VolumeProvider::instance()->volumeOf(folder);
    if (!volume.isEmpty())
        return dj::toUniversalSeparators(volume + u'/');
    const QStringList pieces = folder.split(u'/');
    QString drive;
    if (pieces.size() >= 3)
        drive = u'/' + pieces[1] + u'/' + pieces[2] + u'/';
    else
        drive = folder.size() <= 1 ? folder : folder.left(1);
    return dj::toUniversalSeparators(drive);
}

void Track::setFilename(const QFileInfo& file)
{
    if (file.filePath().isEmpty())
        return;
    const QString drive = driveOf(file);
    QMutexLocker lock(&m_mutex);
    m_tags[ColDrive] = drive;
    m_tags[ColFilePath] = dj::toUniversalSeparators(file.dir().absolutePath());
    m_tags[ColFileName] = file.fileName();
    m_tags[ColAbsolutePath] = dj::toUniversalSeparators(file.absoluteFilePath());
    m_tags[ColTitle] = file.completeBaseName();
    m_tags[ColFileType] = file.suffix();
    if (isSamplePack())
        m_tags[ColTrackIcon] = QStringLiteral("4");
    m_tags[ColFileSize] = QString::number(file.size());
    m_tags[ColPlayCount] = QStringLiteral("0");
    m_dates[ColFileDate] = file.lastModified();
    m_dates[ColFirstSeen] = QDateTime::currentDateTime();
}

void Track::updateFileTrack(const QFileInfo& file)
{
    const QString drive = driveOf(file);
    QMutexLocker lock(&m_mutex);
    m_tags[ColDrive] = drive;
    m_tags[ColFilePath] = dj::toUniversalSeparators(file.dir().absolutePath());
    m_tags[ColFileName] = dj::toUniversalSeparators(file.fileName());
    m_tags[ColAbsolutePath] = dj::toUniversalSeparators(file.canonicalFilePath());
}

bool Track::isSamplePack()
{
    const QString type = getTag(ColFileType);
    return type.compare(QLatin1String("djs"), Qt::CaseInsensitive) == 0
        || type.compare(QLatin1String("djz"), Qt::CaseInsensitive) == 0;
}

void Track::setBeatportPaths(QString path)
{
    QMutexLocker lock(&m_mutex);
    setTag(ColDrive, kOnline);
    setTag(ColFilePath, kOnline);
    setTag(ColFileName, QStringLiteral("BEATPORT_FILE"));
    setTag(ColFileType, QStringLiteral("BEATPORT"));
    setTag(ColAbsolutePath, std::move(path));
}

void Track::setSoundcloudPaths(QString path)
{
    QMutexLocker lock(&m_mutex);
    setTag(ColDrive, kOnline);
    setTag(ColFilePath, kOnline);
    setTag(ColFileName, QStringLiteral("SOUNDCLOUD_FILE"));
    setTag(ColFileType, QStringLiteral("SOUNDCLOUD"));
    setTag(ColAbsolutePath, std::move(path));
    setTag(ColTrackIcon, QStringLiteral("6"));
}

void Track::setTidalPaths(QString path)
{
    QMutexLocker lock(&m_mutex);
    setTag(ColDrive, kOnline);
    setTag(ColFilePath, kOnline);
    setTag(ColFileName, QStringLiteral("TIDAL_FILE"));
    setTag(ColFileType, QStringLiteral("TIDAL"));
    setTag(ColAbsolutePath, std::move(path));
    setTag(ColTrackIcon, QStringLiteral("7"));
}

namespace {

QString storedForm(QString value, const QString& drive, bool removable)
{
    if (removable && !drive.isEmpty())
        value.replace(drive, QStringLiteral("#"));
    return value;
}

} // namespace

QString Track::absolutepath_2_db(bool removable)
{
    QMutexLocker lock(&m_mutex);
    return storedForm(m_tags[ColAbsolutePath], m_tags[ColDrive], removable);
}

QString Track::filepath_2_db(bool removable)
{
    QMutexLocker lock(&m_mutex);
    return storedForm(m_tags[ColFilePath], m_tags[ColDrive], removable);
}

QString Track::drive_2_db(bool removable)
{
    QMutexLocker lock(&m_mutex);
    return storedForm(m_tags[ColDrive], m_tags[ColDrive], removable);
}

QString Track::coverimage_2_db(bool removable)
{
    QMutexLocker lock(&m_mutex);
    return storedForm(m_tags[ColCoverImage], m_tags[ColDrive], removable);
}

QList<double> Track::positionsLocked() const
{
    if (m_beatMicroseconds.isEmpty())
        return m_beatPositions;
    QList<double> positions;
    positions.reserve(m_beatMicroseconds.size());
    for (const qint32 micro : m_beatMicroseconds)
        positions.append(double(micro) / 1e6);
    return positions;
}

QList<std::pair<double, double>> Track::getBeats()
{
    QMutexLocker lock(&m_mutex);
    if (m_beatPositions.isEmpty() && m_beatMicroseconds.isEmpty())
        return m_beats;
    // Each beat's tempo comes from the distance to the next one; the last repeats the one
    // before it, and a single beat takes the tempo of the Bpm column when the grid was set.
    const QList<double> positions = positionsLocked();
    QList<std::pair<double, double>> beats;
    beats.reserve(positions.size());
    float previous = m_beatFallbackTempo;
    for (qsizetype i = 0; i < positions.size(); ++i) {
        float tempo = previous;
        if (i + 1 < positions.size())
            tempo = float(60.0 / (positions[i + 1] - positions[i]));
        beats.append({positions[i], double(tempo)});
        previous = tempo;
    }
    return beats;
}

QList<double> Track::getBeatPositions() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_beatPositions.isEmpty() || !m_beatMicroseconds.isEmpty())
        return positionsLocked();
    QList<double> positions;
    positions.reserve(m_beats.size());
    for (const auto& beat : m_beats)
        positions.append(beat.first);
    return positions;
}

qsizetype Track::beatCount() const
{
    QMutexLocker lock(&m_mutex);
    return beatCountLocked();
}

void Track::setBeats(QList<std::pair<double, double>> beats, dj::cfg_gen::BpmType mode)
{
    QMutexLocker lock(&m_mutex);
    m_beats = std::move(beats);
    m_beatPositions.clear();
    m_beatMicroseconds.clear();
    m_mode.store(mode, std::memory_order_relaxed);
}

void Track::setBeats(QList<double> positions, dj::cfg_gen::BpmType mode)
{
    QMutexLocker lock(&m_mutex);
    m_mode.store(mode, std::memory_order_relaxed);
    m_beats.clear();
    bool ok = false;
    m_beatFallbackTempo = m_tags[ColBpm].toFloat(&ok);
    if (!ok || m_beatFallbackTempo <= 0.0f)
        m_beatFallbackTempo = 90.0f;
    m_beatPositions.clear();
    m_beatMicroseconds.clear();
    QList<qint32> micro;
    micro.reserve(positions.size());
    for (const double p : positions) {
        const double scaled = std::round(p * 1e6);
        if (!(std::abs(scaled) < 2147483647.0) || scaled / 1e6 != p)
            break;
        micro.append(qint32(scaled));
    }
    if (micro.size() == positions.size() && !micro.isEmpty()) {
        m_beatMicroseconds = std::move(micro);
    } else {
        m_beatPositions = std::move(positions);
        m_beatPositions.squeeze();
    }
}

dj::cfg_gen::BpmType Track::getMode() const
{
    return m_mode.load(std::memory_order_relaxed);
}
void Track::setDownbeat(int downbeat)
{
    m_downbeat.store(downbeat, std::memory_order_relaxed);
}
int Track::getDownbeat() const
{
    return m_downbeat.load(std::memory_order_relaxed);
}

void Track::UpdateBeats(double firstBeat)
{
    QMutexLocker lock(&m_mutex);
    if (beatCountLocked() > 0)
        return;
    bool bpmOk = false;
    const float bpm = m_tags[ColBpm].toFloat(&bpmOk);
    if (bpmOk && std::isnan(bpm))
        return;
    const double length = m_tags[ColLength].toDouble();
    if (firstBeat > length || firstBeat < -length) {
        m_tags[ColBpm].clear();
        return;
    }
    const float tempo = bpmOk && bpm > 0.0f ? bpm : 90.0f;
    const double interval = 60.0 / tempo;
    if (firstBeat >= length)
        return;
    for (double p = firstBeat; p < length; p += interval)
        m_beats.append({p, double(tempo)});
}

qint64 Track::getBeatsCount()
{
    bool ok = false;
    float bpm = getTag(ColBpm).toFloat(&ok);
    if (!ok || bpm <= 0.0f)
        bpm = 90.0f;
    const double length = getTag(ColLength).toDouble();
    return qint64(std::ceil(bpm * length / 60.0));
}

QMap<int, dj::AudioCue> Track::getTrackCuePoints()
{
    QMutexLocker lock(&m_mutex);
    return m_cuePoints;
}

void Track::setTrackCuePoint(int number, const dj::AudioCue& cue)
{
    if (number < 0 || (number > 8 && number < 1000))
        return;
    QMutexLocker lock(&m_mutex);
    m_cuePoints[number] = cue;
}

void Track::setTrackCuePoints(QMap<int, dj::AudioCue> cues)
{
    QMutexLocker lock(&m_mutex);
    m_cuePoints.clear();
    for (auto it = cues.cbegin(); it != cues.cend(); ++it) {
        if (it.key() < 9 || it.key() >= 1000)
            m_cuePoints.insert(it.key(), it.value());
    }
}

void Track::removeCuePoint(int number)
{
    QMutexLocker lock(&m_mutex);
    m_cuePoints.remove(number);
}

void Track::setDanceability(float value)
{
    m_danceability.store(value, std::memory_order_relaxed);
    const int level = dj::getEnergyFromDanceability(value);
    if (level < 1)
        return;
    QMutexLocker lock(&m_mutex);
    const QString text = QString::number(level);
    if (m_tags[ColEnergy] != text) {
        m_tags[ColEnergy] = text;
        m_modified = true;
    }
}

float Track::getDanceability()
{
    return m_danceability.load(std::memory_order_relaxed);
}

void Track::setDanceabilityFromEnergy(int level)
{
    if (level > 0)
        setDanceability(dj::getDanceabilityFromEnergy(level));
}

bool Track::CheckIsAnalyzed()
{
    QMutexLocker lock(&m_mutex);
    const bool sample = m_isSample.load(std::memory_order_relaxed);
    if (sample && !m_tags[ColKey].isEmpty())
        return true;
    if (m_tags[ColBpm].isEmpty())
        return false;
    bool ok = false;
    const float bpm = m_tags[ColBpm].toFloat(&ok);
    if (ok && std::isnan(bpm))
        return false;
    if (m_tags[ColKey].isEmpty() && !sample)
        return false;
    if (beatCountLocked() < 2)
        return false;
    const int energy = getEnergyLevel();
    if (energy < 1 || energy > 6)
        return false;
    if (m_waveform.isEmpty() && !sample)
        return false;
    return true;
}

void Track::SetIsSample(bool sample)
{
    m_isSample.store(sample, std::memory_order_relaxed);
    if (sample && !isSamplePack())
        setTag(ColTrackIcon, QStringLiteral("5"));
}

void Track::SetIsRecording(bool recording)
{
    m_isRecording.store(recording, std::memory_order_relaxed);
}
void Track::SetTrackExistsInDatabase(bool exists)
{
    m_existsInDatabase.store(exists, std::memory_order_relaxed);
}
bool Track::IsTrackInDB() const
{
    return m_existsInDatabase.load(std::memory_order_relaxed);
}
void Track::setOverriding(bool overriding)
{
    m_overriding.store(overriding, std::memory_order_relaxed);
}

void Track::setIsDisabled(bool disabled)
{
    QMutexLocker lock(&m_mutex);
    m_isDisabled = disabled;
}

bool Track::getIsDisabled()
{
    QMutexLocker lock(&m_mutex);
    return m_isDisabled;
}

void Track::setWasPlayed(bool played)
{
    QMutexLocker lock(&m_mutex);
    m_wasPlayed = played;
}

bool Track::getWasPlayed()
{
    QMutexLocker lock(&m_mutex);
    return m_wasPlayed;
}

void Track::setCurrentSessionPlayedCount(int count)
{
    QMutexLocker lock(&m_mutex);
    m_sessionPlayedCount = count;
}

void Track::incrementSessionPlayedCount()
{
    QMutexLocker lock(&m_mutex);
    ++m_sessionPlayedCount;
}

int Track::getSessionPlayedCount()
{
    QMutexLocker lock(&m_mutex);
    return m_sessionPlayedCount;
}

QMap<QString, QVariant> Track::getStores()
{
    QMutexLocker lock(&m_mutex);
    return m_stores;
}

void Track::setStores(QMap<QString, QVariant> stores)
{
    QMutexLocker lock(&m_mutex);
    m_stores = std::move(stores);
}

QMap<qint64, std::pair<qint64, QString>> Track::getTimestamps()
{
    QMutexLocker lock(&m_mutex);
    return m_timestamps;
}

void Track::setTimestamps(QMap<qint64, std::pair<qint64, QString>> timestamps)
{
    QMutexLocker lock(&m_mutex);
    m_timestamps = std::move(timestamps);
}

QString Track::getDefaultSampleColor(const QString& first, const QString& second)
{
    quint8 x = 0;
    const auto mix = [&x](const QString& text) {
        for (const QChar c : text)
            x ^= quint8(c.unicode() > 255 ? 0 : c.unicode());
    };
    mix(first);
    if (second != first)
        mix(second);
    return QLatin1String(dj::colorNames[x % 9]);
}

QString Track::getLimitedColor(const QString& name)
{
    if (name.isEmpty())
        return name;
    for (const char* colour : dj::colorNames) {
        if (name == QLatin1String(colour))
            return name;
    }
    return getDefaultSampleColor(name, QString());
}

} // namespace dj::dbase
