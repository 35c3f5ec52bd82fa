// The browser panel's analysis commands: re-analysis of chosen rows, the analysis queue the
// library walks, the manual tempo editor, and the whole-library jobs (check, re-analyse,
// import a folder, merge another library).
#include "browser/browser_view.h"

#include "browser/BrowserPrompts.h"
#include "browser/CheckLibWidget.h"
#include "browser/LibraryPanelStyle.h"
#include "browser/TrackListView.h"
#include "core/FileUtils.h"
#include "core/UsageEvents.h"
#include "dbase/AnalizeDatabaseThread.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/models/EditBPMDialog.h"
#include "view/skin/SkinPrompt.h"

#include <QFile>
#include <QStackedWidget>
#include <QRegularExpression>

namespace dj::view {

using namespace dj::dbase;

namespace {

// Sends the event twice: trackUsageEvent gets the bare event with zeros and empty strings,
// reportUsageEvent gets it with its text label. fromLatin1 reads the label one byte per character,
// so labels must stay plain ASCII or Latin-1.
void reportUsage(TrackingEvents event, const char* label)
{
    trackUsageEvent(event, 0, 0, QString(), QString());
    reportUsageEvent(event, QString::fromLatin1(label));
}

} // namespace

// The set is built on the first call and kept for the life of the program, so callers may hold the
// returned reference.
const QSet<AnalyzeType>& browser_view::allAnalysisKinds()
{
    static const QSet<AnalyzeType> kinds = FPlaylistDatabase::allAnalysisKinds();
    return kinds;
}

QList<qint64> browser_view::beatportTrackIds(const QStringList& paths)
{
    // A path whose id is no number names no track: it is skipped, never sent as track 0.
    static const QRegularExpression kTrackPath(QStringLiteral("^BEATPORT://(?:tracks/)?([0-9]+)$"),
        QRegularExpression::CaseInsensitiveOption);
    QList<qint64> ids;
    for (const QString& path : paths) {
        const QRegularExpressionMatch match = kTrackPath.match(path);
        bool ok = false;
        // The pattern admits digit strings of unlimited length. toLongLong clears ok when the
        // number does not fit 64 bits, so such a path is dropped below together with id 0.
        const qint64 id = match.hasMatch() ? match.captured(1).toLongLong(&ok, 10) : 0;
        if (ok && id > 0)
            ids << id;
    }
    return ids;
}

// Splits the chosen rows by path prefix. Local files that exist are requested from the database
// directly and also queued; streaming tracks are collected per service and requested by signal
// after the loop. A missing local file only produces an error message, and the loop goes on with
// the next row.
void browser_view::ReAnalyzeBPM(QSet<AnalyzeType> kinds)
{
    // The queue describes one run only. Without the reset, later finish messages would walk on
    // through paths of the previous choice.
    m_analysisQueue.clear();
    m_analysisPosition = 0;
    auto* db = FPlaylistDatabase::getInstance();
    QStringList tidal;
    QStringList soundcloud;
    QStringList beatport;
    for (const QModelIndex& index : chosenVisibleRows()) {
        const QString path = index.data(kPathRole).toString();
        if (path.startsWith(QLatin1String("TIDAL://"))) {
            tidal << path;
        } else if (path.startsWith(QLatin1String("SOUNDCLOUD://"))) {
            soundcloud << path;
        } else if (path.startsWith(QLatin1String("BEATPORT://"))) {
            beatport << path;
        } else if (!QFile::exists(path)) {
            sendBrowserError(tr("File %1 does not exist. Please relocate.").arg(path), false);
        } else {
            m_analysisQueue << path;
            db->GetMediaInfo(path, true, m_channel, ANALYZE_PRIORITY_LOW, kinds);
        }
    }
    // The batch is announced once, with the paths of all three services, before the first signal
    // goes out. A directly connected slot runs inside the emit, so setting the batch later would
    // let it start without one.
    const QStringList streaming = tidal + soundcloud + beatport;
    if (!streaming.isEmpty())
        db->setBatch(streaming);
    for (const QString& path : std::as_const(tidal))
        emit getTidalMedia(path, 4, true);
    for (const QString& path : std::as_const(soundcloud))
        emit getSoundcloudMedia(path, 4, 0, true);
    for (qint64 id : beatportTrackIds(beatport))
        emit getBeatportMedia(id);
}

// The position moves before the request, so entry 0 is not requested from here; ReAnalyzeBPM has
// already asked for it. With three queued files, successive messages request entries 1 and 2, and
// the third moves the position to 3, where StartAnalyzeTrack does nothing.
void browser_view::receieve_analyze_track_message()
{
    ++m_analysisPosition;
    StartAnalyzeTrack();
}

void browser_view::StartAnalyzeTrack()
{
    // Covers the empty queue as well as the end of a run. Messages that arrive after the end keep
    // raising the position, which is harmless until ReAnalyzeBPM sets it back to 0.
    if (m_analysisPosition < 0 || m_analysisPosition >= m_analysisQueue.size())
        return;
    FPlaylistDatabase::getInstance()->GetMediaInfo(
        m_analysisQueue[m_analysisPosition], true, m_channel, ANALYZE_PRIORITY_LOW, allAnalysisKinds());
    m_analysisRequested = true;
}

void browser_view::ManualEditBPM()
{
    const TrackPtr track = currentTrack();
    if (!track)
        return;
    EditBPMDialog dialog(track, nullptr);
    dialog.setModal(true);
    // execDialog returns only once the dialog has closed, so a dialog on the stack is enough and
    // track keeps its object alive meanwhile. The song info is refreshed only on acceptance; a
    // cancelled edit leaves the display alone.
    if (SkinPrompt::instance().execDialog(dialog) == QDialog::Accepted)
        refreshSongInfo(track->getTag(ColAbsolutePath));
}

// Creates the panel on first use and does nothing afterwards, so the signals are connected once
// and each vsyncUpdate reaches the panel once.
void browser_view::initCheckLibWidget()
{
    if (m_checkLibWidget)
        return;
    m_checkLibWidget = new CheckLibWidget();
    connect(this, &browser_view::vsyncUpdate, m_checkLibWidget, &CheckLibWidget::repaint_if_needed);
    m_checkLibWidget->setStyleSheet(themedSheet(QStringLiteral("#CheckLibWidget {background-color: #000000;}")));
    connect(m_checkLibWidget, &CheckLibWidget::back, this, &browser_view::CloseCheckLibPanel);
    // The widget was created without a parent; the stack takes ownership here. The page is
    // appended, so page 0, to which CloseCheckLibPanel returns, keeps its index.
    m_stacked->addWidget(m_checkLibWidget);
}

void browser_view::showCheckLibWidget()
{
    initCheckLibWidget();
    m_stacked->setCurrentWidget(m_checkLibWidget);
    m_checkLibWidget->show();
    // The reset belongs before the new job: analyze, checkLib and import_lib start theirs only
    // after this method has returned. Calling it later would stop the job just started.
    m_checkLibWidget->StopJobAndReset();
}

void browser_view::analyze()
{
    if (!BrowserPrompts::instance().confirm(tr("Are you sure?"), tr("Are you sure you want to reanalyze the entire library?")))
        return;
    // The whole library is analysed, whatever list shows: a list not refreshed yet after an
    // import, or a playlist, says nothing about whether the library holds files.
    if (FPlaylistDatabase::getInstance()->m_allTracksSize() == 0) {
        BrowserPrompts::instance().inform(tr("Warning!"),
            tr("No analysis will be made as long as there are no files in the song library. Please add files in order "
               "to reanalyze the library."));
        return;
    }
    // Reached only after the confirmation and the check for an empty library, so a refused or
    // pointless run neither opens the panel nor counts as usage.
    showCheckLibWidget();
    m_checkLibWidget->ReanalyzeLib();
    reportUsage(dj::TrackingEvents::analyze_lib, "analyze_lib");
}

void browser_view::checkLib()
{
    showCheckLibWidget();
    m_checkLibWidget->StartCountFilesToProcess();
    reportUsage(dj::TrackingEvents::check_lib, "check_lib");
}

void browser_view::import_lib()
{
    showCheckLibWidget();
    m_checkLibWidget->importLibrary();
    reportUsage(dj::TrackingEvents::import_lib, "import_lib");
}

void browser_view::import_folder()
{
    // Starts in the user's music folder, not in whatever the working directory happens to be.
    const QString folder = BrowserPrompts::instance().chooseFolder(tr("Folder to import"), FileUtils::getMusicDir());
    // An empty folder means nothing was chosen; the import is not started with an empty path.
    if (folder.isEmpty())
        return;
    FPlaylistDatabase::getInstance()->PopulateFilesInDirs(folder, true);
}

// Only switches the page. The panel stays in the stack for reuse, and a job is not stopped here
// but by the reset in showCheckLibWidget when the panel is next opened.
void browser_view::CloseCheckLibPanel()
{
    if (m_stacked)
        m_stacked->setCurrentIndex(0);
}

} // namespace dj::view
