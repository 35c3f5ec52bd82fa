#include "dbase/AnalizeDatabaseThread.h"

#include "core/sched.h"

namespace dj::dbase {

AnalizeDatabaseThread::AnalizeDatabaseThread(QWidget* owner)
    : m_owner(owner)
{
}

AnalizeDatabaseThread::~AnalizeDatabaseThread()
{
    // An idle thread has nothing to stop; asking the library then could bring back one
    // already shut down.
    if (isRunning())
        stop();
}

void AnalizeDatabaseThread::stop(void*)
{
    FPlaylistDatabase* library = FPlaylistDatabase::getInstance();
    library->StopJob(m_job);
    {
        QMutexLocker lock(&m_waitMutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    // A job clears the library's stop request when it starts: one that was just starting
    // would miss a single request, so it is repeated until the run has ended.
    while (!wait(50))
        library->StopJob(m_job);
}

void AnalizeDatabaseThread::run()
{
    quvara::sched::setThreadRole(quvara::sched::ROLE_UTILITY);
    m_stop = false;
    m_fileCount = 0;
    FPlaylistDatabase* library = FPlaylistDatabase::getInstance();
    if (!m_stop) {
        switch (m_job) {
        case JOB_COUNT_FILES:
            m_missingFiles.clear();
            m_unanalyzedFiles.clear();
            library->CountFilesJob(&m_missingFiles, &m_unanalyzedFiles, &m_fileCount);
            break;
        case JOB_ANALYZE:
            library->AnalizeJob(&m_unanalyzedFiles);
            waitForAnalysis();
            break;
        case JOB_REMOVE_MISSING:
            library->RemoveJob(&m_missingFiles);
            break;
        case JOB_RELOCATE: {
            const QString folder = m_relocationFolder;
            m_relocationResult = library->RelocateJob(&m_missingFiles, folder);
            m_relocationFolder.clear();
            break;
        }
        case JOB_REANALYZE_LIBRARY:
            library->ReanalyzeLibJob();
            waitForAnalysis();
            break;
        case JOB_MERGE_DATABASE: {
            const QString file = m_databasePath;
            m_fileCount = library->mergeLocalDatabase(file);
            break;
        }
        default:
            break;
        }
    }
    // The library's connections of this thread go with it.
    library->closeAllConnectionFromThread();
    exit(-1);
}

void AnalizeDatabaseThread::waitForAnalysis()
{
    FPlaylistDatabase* library = FPlaylistDatabase::getInstance();
    QMutexLocker lock(&m_waitMutex);
    while (!m_stop && library->analyzeJobRunning())
        m_wake.wait(&m_waitMutex, kAnalysisPollMs);
}

} // namespace dj::dbase
