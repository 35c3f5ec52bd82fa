/*
 * Turns a deck's sample grid into a pack on a worker thread. run first gives the samples unique
 * bare file names and records the needed copies in a PackPlan, then settles the cover, and finally
 * hands the plan to makeFolder or makeArchive; an empty m_archivePath selects the folder. The
 * names are written back into m_cells, because the pack description is saved from there.
 * m_archivePath must be set before the start, and m_error is filled before UploadFinished(false)
 * goes out. Progress leaves through statusChanged.
 */
#include "tools/samplepack/PackThread.h"

#include "core/FileUtils.h"
#include "core/SamplePackDescription.h"
#include "core/paths.h"
#include "core/sched.h"
#include "tools/samplepack/LibarchiveUtil.h"
#include "tools/samplepack/RemoveDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSet>
#include <QTemporaryFile>
#include <cstdio>

namespace dj {

// What run has decided and the two builders carry out. Sources and destinations use universal
// separators, so they can be compared as text to find a file that is already in place.
struct PackPlan
{
    struct Operation
    {
        QString source;
        QString destination;
        qint64 bytes = 0;
    };
    QList<Operation> samples;
    qint64 sampleBytes = 0;
    QString coverName;
    QString coverSource; // a cover of the pack's own; empty for the built-in one
    qint64 coverBytes = 0;
};

namespace {

bool isSampleVendor(const QString& artist)
{
    return artist.compare(QLatin1String("Loopmasters"), Qt::CaseInsensitive) == 0
        || artist.compare(QLatin1String("Loopmaster"), Qt::CaseInsensitive) == 0;
}

// Copies under a temporary name in the destination's folder and renames over the
// destination only when the copy is whole, so a failure never leaves half a file.
bool copyIntoPlace(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo target(destination);
    // The temporary file lies beside the target because a rename can replace a file in one step
    // only within one file system.
    QTemporaryFile out(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!out.open())
        return false;
    QByteArray block;
    while (!in.atEnd()) {
        block = in.read(1 << 16);
        // An empty block is a failure only when an error is set. An empty source skips the loop
        // and gives an empty copy.
        if (block.isEmpty() && in.error() != QFile::NoError)
            return false;
        if (out.write(block) != block.size())
            return false;
    }
    // Flushing before the rename brings a full disk to light while the old destination is still
    // untouched.
    if (in.error() != QFile::NoError || !out.flush())
        return false;
    // QTemporaryFile creates its file for the owner alone; without this, other users could not
    // read the packed file.
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(destination).constData()) != 0)
        return false;
    // After the rename nothing is left under the temporary name. On the earlier returns the
    // destructor deletes the partial copy.
    out.setAutoRemove(false);
    return true;
}

} // namespace

PackThread::PackThread(const AUDIOPackInfo& request, const QString& destinationFolder)
    : m_destination(destinationFolder)
    , m_mode(request.mode)
    , m_pack(request.pack)
    , m_defaultType(request.defaultType)
    , m_cells(request.cells)
    , m_coverPath(request.coverPath)
    , m_quantizationSize(request.quantizationSize)
    , m_quantization(request.quantization)
{
    // File names are appended to m_destination directly, so it has to end with a slash.
    if (!m_destination.endsWith(QLatin1Char('/')))
        m_destination += QLatin1Char('/');
}

PackThread::~PackThread()
{
    // Blocks until run has returned, since run works on the members about to be destroyed.
    wait();
}

void PackThread::progress_func(float percent, void* context)
{
    // The context is the pointer makeArchive passed in. The signal is emitted on the worker
    // thread, so a default connection queues it for a receiver living in the GUI thread.
    if (auto* thread = static_cast<PackThread*>(context))
        emit thread->statusChanged(percent);
}

void PackThread::onStatusChanged(float percent)
{
    emit statusChanged(percent);
}

QImage PackThread::defaultCover()
{
    // A QImage rather than a QPixmap, because run paints this outside the GUI thread.
    QImage image(300, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, 300);
    background.setColorAt(0.0, QColor(0x30, 0x30, 0x30));
    background.setColorAt(1.0, QColor(0x12, 0x12, 0x12));
    painter.fillRect(image.rect(), background);
    // Four pads, the sampler's grid.
    const QColor pads[] = {QColor(0x60, 0xb1, 0xd6), QColor(0xe6, 0x7e, 0x22), QColor(0x9b, 0x59, 0xb6),
        QColor(0x2e, 0xcc, 0x71)};
    for (int i = 0; i < 4; ++i) {
        // Pads are 85 wide with a gap of 10. Pad 3 starts at 60 + 95 = 155 and ends at 240, which
        // leaves the same margin of 60 on the far side.
        const QRectF pad(60 + (i % 2) * 95, 60 + (i / 2) * 95, 85, 85);
        painter.setPen(Qt::NoPen);
        painter.setBrush(pads[i]);
        painter.drawRoundedRect(pad, 10, 10);
    }
    return image;
}

void PackThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    PackPlan plan;
    QSet<QString> used;
    QHash<QString, QString> given;

    for (QList<SampleInfo>& page : m_cells) {
        for (SampleInfo& slot : page) {
            if (slot.file.isEmpty())
                continue;
            // A file used on several pads is planned once, and the later slots take the name
            // already given.
            const auto known = given.constFind(slot.file);
            if (known != given.constEnd()) {
                slot.file = *known;
                continue;
            }
            const QFileInfo file(slot.file);
            // baseName stops at the first dot, so loop.v2.wav is packed as loop.wav.
            const QString base = file.baseName();
            const QString suffix = file.suffix();
            QString name = base + QLatin1Char('.') + suffix;
            // Different folders can hold the same name: /a/kick.wav stays kick.wav and /b/kick.wav
            // becomes kick_1.wav.
            for (int n = 1; used.contains(name); ++n)
                name = base + QLatin1Char('_') + QString::number(n) + QLatin1Char('.') + suffix;
            used.insert(name);
            // Keyed by the original path, so this has to come before slot.file is overwritten
            // below.
            given.insert(slot.file, name);
            const QString source = toUniversalSeparators(slot.file);
            const QString destination = toUniversalSeparators(m_destination + name);
            const qint64 bytes = file.size();
            if (source != destination)
                plan.samples.append({source, destination, bytes});
            plan.sampleBytes += bytes;
            slot.file = name;
        }
    }

    // A pack of a listed vendor gets the drawn cover even if it has a picture, as does a pack
    // whose cover file is missing.
    if (!isSampleVendor(m_pack.artist) && !m_pack.coverPath.isEmpty() && FileUtils::fileExists(m_pack.coverPath)) {
        plan.coverName = QFileInfo(m_pack.coverPath).fileName();
        plan.coverSource = toUniversalSeparators(m_pack.coverPath);
        plan.coverBytes = QFileInfo(m_pack.coverPath).size();
    } else {
        plan.coverName = QStringLiteral("cover.png");
        const QString coverFile = m_destination + plan.coverName;
        // QImage::save creates no folders, so the destination has to exist before the thread
        // starts.
        if (!defaultCover().save(coverFile)) {
            m_error = tr("Cannot write %1").arg(QDir::toNativeSeparators(coverFile));
            emit UploadFinished(false);
            return;
        }
        m_pack.coverPath = QFileInfo(coverFile).absoluteFilePath();
        m_coverPath = m_pack.coverPath;
        if (isSampleVendor(m_pack.artist))
            m_pack.artist = QStringLiteral("QUVARA");
    }

    const bool ok = m_archivePath.isEmpty() ? makeFolder(plan) : makeArchive(plan);
    // In archive mode the destination is a scratch folder that goes away whether or not the
    // archive succeeded, so it must hold nothing worth keeping. The removal has to wait for
    // makeArchive, which reads the description and the drawn cover from there.
    if (!m_archivePath.isEmpty())
        removeDir(m_destination);
    emit UploadFinished(ok);
}

bool PackThread::makeFolder(const PackPlan& plan)
{
    QList<PackPlan::Operation> operations = plan.samples;
    if (!plan.coverSource.isEmpty())
        operations.append({plan.coverSource, toUniversalSeparators(m_destination + plan.coverName), plan.coverBytes});
    const qint64 total = plan.sampleBytes;
    qint64 done = 0;
    for (const PackPlan::Operation& op : operations) {
        if (op.source != op.destination && !copyIntoPlace(op.source, op.destination)) {
            m_error = tr("Cannot copy %1").arg(QDir::toNativeSeparators(op.source));
            return false;
        }
        done += op.bytes;
        // A total of 0 means no samples or only empty ones, and nothing is reported. With samples
        // of 3 MB and 1 MB the first copy reports 3 / 4 * 100 = 75.
        if (total > 0)
            emit statusChanged(float(double(done) / double(total) * 100.0));
    }
    // Written last, so a failed pack keeps the description it had before.
    if (!saveDJSSamplePackToXML(m_destination + QStringLiteral("default.djs"), m_pack, m_cells, plan.coverName,
            m_quantizationSize, m_quantization, m_defaultType)) {
        m_error = tr("Cannot write %1").arg(QDir::toNativeSeparators(m_destination + QStringLiteral("default.djs")));
        return false;
    }
    return true;
}

bool PackThread::makeArchive(const PackPlan& plan)
{
    const QString description = m_destination + QStringLiteral("default.djs");
    // Saved first here, since the description is itself an entry and its size is read below.
    if (!saveDJSSamplePackToXML(description, m_pack, m_cells, plan.coverName, m_quantizationSize, m_quantization,
            m_defaultType)) {
        m_error = tr("Cannot write %1").arg(QDir::toNativeSeparators(description));
        return false;
    }
    std::vector<CompressOperation> operations;
    long long total = 0;
    auto add = [&](const QString& source, const QString& name, qint64 bytes) {
        const std::string local = QFile::encodeName(source).toStdString();
        const std::string entry = name.toUtf8().toStdString();
        if (local.empty() || entry.empty())
            return;
        operations.push_back({local, entry, bytes});
        total += bytes;
    };
    // Entries carry the unique names from run without a folder, so they match the names in
    // m_cells.
    for (const PackPlan::Operation& op : plan.samples)
        add(op.source, QFileInfo(op.destination).fileName(), op.bytes);
    // The description names the cover, so the archive carries it.
    const QString cover = plan.coverSource.isEmpty() ? m_destination + plan.coverName : plan.coverSource;
    // The size is read from disk because the plan's coverBytes stays 0 for the drawn cover.
    add(cover, plan.coverName, QFileInfo(cover).size());
    add(description, QStringLiteral("default.djs"), QFileInfo(description).size());

    LibarchiveUtil archive(&PackThread::progress_func, this);
    if (!archive.compress(m_archivePath.toUtf8().constData(), std::move(operations), total)) {
        m_error = archive.lastError();
        return false;
    }
    return true;
}

} // namespace dj
