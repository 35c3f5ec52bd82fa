// Imported videos and the two folder lists of the video-mixing page.
#include "settings/vjing/SettingsVjing.h"

#include "core/paths.h"
#include "core/settings_manager.h"
#include "settings/vjing/ListingDelegate.h"
#include "settings/vjing/ListingView.h"
#include "settings/vjing/SelectionDelegate.h"
#include "settings/vjing/Ui_settingsVjing.h"
#include "settings/vjing/VjingDialog.h"
#include "settings/vjing/VjingItem.h"
#include "view/skin/SkinPrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QStandardItemModel>
#include <QUrl>

namespace dj {

// Brings the user's own videos into the page and keeps the folder lists in the settings.
// addVideo() asks for a file, title and folder, then saveVideo() copies the file into the imports
// folder and adds its record, listing row and card. A folder is a list whose first entry is the
// name and whose other entries are video ids as text. saveFolders() turns such lists into
// percent-encoded XML, and loadFolders() reads that back, taking each id from the file name.
// insideVideosFolder() decides which stored paths may be listed or deleted.
QString SettingsVjing::importsFolder()
{
    return get_user_directory() + QStringLiteral("/Videos/Imported");
}

// Compares canonical paths, in which links and parent steps are resolved, so a link inside the
// folder that points elsewhere doesn't count as inside. If the loops folder doesn't exist, every
// path is refused. The folder itself isn't inside either.
bool SettingsVjing::insideVideosFolder(const QString& path)
{
    const QString root = QFileInfo(VjingItem::loopsFolder()).canonicalFilePath();
    if (root.isEmpty() || path.isEmpty())
        return false;
    const QFileInfo info(path);
    QString canonical = info.canonicalFilePath();
    // A canonical path is empty for a file that doesn't exist, so here the parent is resolved and
    // the name joined on again.
    if (canonical.isEmpty()) {
        // Not there (yet): its folder must be, and the name must be a plain one.
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (folder.isEmpty() || info.fileName().isEmpty() || info.fileName() == QLatin1String(".."))
            return false;
        canonical = folder + QLatin1Char('/') + info.fileName();
    }
    // Compared with the slash, so a neighbour such as Videos2 doesn't pass for Videos.
    return canonical.startsWith(root + QLatin1Char('/'));
}

void SettingsVjing::removeFile(const QString& path)
{
    // Paths come from the settings: only files of the user's Videos folder are ever deleted.
    if (!path.isEmpty() && QFileInfo(path).isFile() && insideVideosFolder(path))
        QFile::remove(path);
}

// Adds to an existing folder only. If no first entry equals the name exactly, the id is dropped,
// so callers append the folder's own list first. An id already in the folder isn't looked for.
void SettingsVjing::addFolder(Folders& folders, const QString& name, const int& id)
{
    for (QList<QString>& folder : folders) {
        if (!folder.isEmpty() && folder.first() == name) {
            folder.append(QString::number(id));
            return;
        }
    }
}

// Reads the id out of a video's file name; with unique set it then climbs from there to the first
// id that m_videos doesn't hold. An empty path, a zero or a name without a readable number starts
// at 1.
int SettingsVjing::getId(const QString& path, bool unique)
{
    int start = 1;
    if (!path.isEmpty()) {
        const QString name = QFileInfo(path).fileName();
        // Imported names lose their four-letter prefix and the four characters of the extension:
        // USER0007.mp4 gives mid(4, 4), so 0007 and id 7. Other names lose just the extension, so
        // 12.mp4 gives 12.
        const QString digits = path.contains(QLatin1String("Imported")) ? name.mid(4, name.size() - 8) : name.left(name.size() - 4);
        bool ok = false;
        start = digits.toInt(&ok, 10);
        if (!ok || start == 0)
            start = 1;
    }
    if (!unique)
        return start;
    int id = start;
    // The bound stops the counter at the largest int instead of letting it overflow.
    while (m_videos.contains(id) && id < std::numeric_limits<int>::max())
        ++id;
    return id;
}

// Without a probe, or with one that can't read the file, the answer is false and no message
// appears. After that only the size decides, with 1920 by 1080 still allowed. Width and height are
// tested separately, so an upright 1080 by 1920 video is turned down.
bool SettingsVjing::checkFileFormat(const QString& path)
{
    QSize size;
    if (!videoProbe() || !videoProbe()(path, size))
        return false;
    if (size.width() <= 1920 && size.height() <= 1080)
        return true;
    const QString bullet = QStringLiteral(" \u2022 ");
    showMessage(tr("Video quality:") + QLatin1Char('\n')
        + tr("Please reduce the resolution of your video. For optimal results, use H264 encoding with a maximum "
                  "resolution of 1920 × 1080 pixels.")
        + QStringLiteral("\n\n") + tr("Warning:") + QLatin1Char('\n')
        + tr("Your video specifications are not optimal.") + QLatin1Char('\n')
        + tr("To ensure the best possible outcome, please follow these guidelines:") + QLatin1Char('\n') + bullet
        + tr("Use H264 encoding.") + QLatin1Char('\n') + bullet + tr("60 fps.") + QLatin1Char('\n') + bullet
        + tr("Based on a 120 BPM animation") + QLatin1Char('\n') + bullet + tr("Should loop.")
        + QLatin1Char('\n') + bullet + tr("Keep the duration under 2 minutes (that is 64 bars at 120 BPM)."));
    return false;
}

void SettingsVjing::addVideo(bool)
{
    const QString path =
        view::SkinPrompt::instance().getOpenFileName(this, tr("Add Own Video"), get_user_directory(), QString());
    if (path.isEmpty() || !checkFileFormat(path))
        return;
    // Cut at the first dot, so my.clip.mp4 proposes the title my.
    const QString proposal = QFileInfo(path).fileName().split(QLatin1Char('.')).first();
    QString title = proposal;
    QString folder;
    VjingDialog dialog(title, folder, getFolders(), this);
    if (view::SkinPrompt::instance().execDialog(dialog) != QDialog::Accepted)
        return;
    if (title.isEmpty())
        title = proposal;
    if (folder.isEmpty())
        folder = tr("MY ADDED VIDEOS");
    // Folder names are stored in capitals because saveVideo() compares them exactly. Party and
    // PARTY thus end up as one folder.
    saveVideo(folder.toUpper(), title, path, true);
}

// Lists one video under its folder. With copy set, the file is new and is copied into the imports
// folder under a fresh id. Without it, the path comes from the settings, the file stays where it
// is and the id is read from its name.
void SettingsVjing::saveVideo(const QString& folder, const QString& title, const QString& path, bool copy)
{
    QDir().mkpath(importsFolder());
    int insert = m_listingModel->rowCount();
    bool headerMet = false;
    // Finds the row just after the folder's last video. With the rows header A, two videos of A
    // and header B, saving to A stops at header B and gives 3. If nothing follows the folder, the
    // row count set above stands.
    for (int row = 0; row < m_listingModel->rowCount(); ++row) {
        QStandardItem* item = m_listingModel->item(row);
        if (!headerMet) {
            if (item->text() == folder)
                headerMet = true;
            continue;
        }
        const int id = rowIdOf(row);
        if (item->isEnabled() && m_videos.contains(id) && m_videos.value(id).collection == folder)
            continue;
        insert = row;
        break;
    }
    if (!headerMet) {
        auto* header = new QStandardItem(folder);
        header->setEnabled(false);
        header->setData(QVariant::fromValue(std::pair<QString, bool>(folder, true)), ListingDelegate::kPairRole);
        m_listingModel->appendRow(header);
        m_listingDelegate->setSvg(header->index(), false);
        m_ui->listingView->viewport()->update();
        // The list must exist before addFolder() is called below, as that only adds to a folder it
        // finds.
        m_imported.append({folder});
        insert = m_listingModel->rowCount();
    }
    // A card that already has this path as its item ends the call, so the same file gets no second
    // row.
    for (VjingItem* card : std::as_const(m_videoItems))
        if (card->getItem() == path)
            return;

    int id = 0;
    QString destination = path;
    if (copy) {
        // New imports stay clear of the catalogue's ids; a name taken on disk moves on.
        id = getId(QString(), true);
        id = std::max(id, kFirstImportId);
        // The number is padded to four digits, so 7 becomes USER0007.mp4. getId() reads it back by
        // position, so prefix and extension must keep their lengths.
        auto nameOf = [](int n) { return importsFolder() + QStringLiteral("/USER%1.mp4").arg(n, 4, 10, QLatin1Char('0')); };
        // The table and the disk are both asked, since a file may lie in the folder without a
        // record.
        while (m_videos.contains(id) || QFileInfo::exists(nameOf(id)))
            ++id;
        destination = nameOf(id);
        // QFile::copy() doesn't overwrite, which is why a free name is found first. On failure
        // whatever was left at the destination is removed, so no partial file holds the name.
        if (!QFile::copy(QFileInfo(path).absoluteFilePath(), destination)) {
            QFile::remove(destination);
            showMessage(tr("The video could not be imported."));
            return;
        }
    } else {
        if (!insideVideosFolder(path))
            return;
        id = getId(path, false);
    }
    addFolder(m_imported, folder, id);
    m_videos.insert(id, VjingVideo {title, QString(), QString(), folder, destination});
    auto* row = new QStandardItem(title);
    row->setData(QVariant::fromValue(std::pair<QString, bool>(QString::number(id), true)), ListingDelegate::kPairRole);
    m_listingModel->insertRow(std::min(insert, m_listingModel->rowCount()), row);
    makeVideoCard(destination, QString(), id);
    // The selection delegate is handed the folder lists again because one of them has just
    // changed.
    m_selectionDelegate->setFiles(m_imported);
}

// Writes the name and path of each video but not its id, which loadFolders() recovers from the
// file name. Ids without a record are left out.
void SettingsVjing::saveFolders(Folders& folders, const QString& key)
{
    QDomDocument document;
    for (const QList<QString>& folder : std::as_const(folders)) {
        if (folder.isEmpty())
            continue;
        QDomElement element = document.createElement(QStringLiteral("folder"));
        element.setAttribute(QStringLiteral("name"), folder.first());
        // Entry 0 is the folder's name, so the ids start at 1.
        for (qsizetype i = 1; i < folder.size(); ++i) {
            const int id = folder.at(i).toInt();
            const auto it = m_videos.constFind(id);
            if (it == m_videos.constEnd())
                continue;
            QDomElement video = document.createElement(QStringLiteral("video"));
            video.setAttribute(QStringLiteral("name"), it->name);
            video.setAttribute(QStringLiteral("path"), it->path);
            element.appendChild(video);
        }
        document.appendChild(element);
    }
    // The folders stand side by side without a common root. After percent encoding the text is
    // plain ASCII, so the Latin-1 conversion loses nothing.
    const QByteArray encoded = document.toString(1).toUtf8().toPercentEncoding();
    settings_manager::instance()->set_property(SETTINGS_VJING, key, QString::fromLatin1(encoded));
}

// Fills a list only while it is empty, so a repeated load adds nothing. Text that doesn't parse is
// ignored as a whole, and single elements lacking a name or path are skipped.
void SettingsVjing::loadFolders(Folders& folders, const QString& key)
{
    const QString stored = settings_manager::instance()->get_property(SETTINGS_VJING, key);
    const QString text = QString::fromUtf8(QByteArray::fromPercentEncoding(stored.toLatin1()));
    if (text.isEmpty() || !folders.isEmpty())
        return;
    QDomDocument document;
    // The added outer element gives the stored folders the single root that an XML document needs.
    if (!document.setContent(QStringLiteral("<imports>") + text + QStringLiteral("</imports>")))
        return;
    // Under the imports key each video gets a row, a card and its place in m_imported through
    // saveVideo(). Under any other key only the record goes into m_videos, and addVideos() makes
    // the rows and cards from it later.
    const bool imports = key == QLatin1String("imports");
    for (QDomElement folder = document.documentElement().firstChildElement(); !folder.isNull();
         folder = folder.nextSiblingElement()) {
        if (!folder.hasAttribute(QStringLiteral("name")))
            continue;
        const QString name = folder.attribute(QStringLiteral("name"));
        for (QDomElement video = folder.firstChildElement(); !video.isNull(); video = video.nextSiblingElement()) {
            if (!video.hasAttribute(QStringLiteral("name")) || !video.hasAttribute(QStringLiteral("path")))
                continue;
            const QString path = video.attribute(QStringLiteral("path"));
            // A path outside the Videos folder is listed nowhere (and so never deleted).
            if (!insideVideosFolder(path))
                continue;
            if (imports)
                saveVideo(name, video.attribute(QStringLiteral("name")), path, false);
            else
                m_videos.insert(getId(path, false),
                    VjingVideo {video.attribute(QStringLiteral("name")), QString(), QString(), name, path});
        }
    }
}

} // namespace dj
