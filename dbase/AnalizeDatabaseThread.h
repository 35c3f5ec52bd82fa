#pragma once

// Runs one library job of the check panel per start, off the GUI thread. The owner fills
// the inputs, sets the job, starts the thread and reads the outputs on finished.
#include "dbase/FPlaylistDatabase.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>

class QWidget;

namespace dj::dbase {

class AnalizeDatabaseThread : public QThread
{
    Q_OBJECT

public:
    // Upper bound of one wait for analysis the job queued; a stop wakes the thread at once.
    static constexpr int kAnalysisPollMs = 100;

    explicit AnalizeDatabaseThread(QWidget* owner);
    ~AnalizeDatabaseThread() override;

    // Asks the library to stop the job, then waits for the run to end.
    void stop(void* unused = nullptr);
    QWidget* owner() const { return m_owner; }

    // Inputs and outputs, read and written by the owner while the thread is not running.
    std::atomic<bool> m_stop {false};
    int m_relocationResult = 0; // files still missing after a relocation, -1 when one ran
    int m_fileCount = 0; // tracks the count went through, or the merge's result
    AnalizeDBJobs m_job = JOB_COUNT_FILES;
    QList<QString> m_missingFiles;
    QList<QString> m_unanalyzedFiles;
    QString m_relocationFolder;
    QString m_databasePath;

protected:
    void run() override;

private:
    void waitForAnalysis();

    QWidget* m_owner = nullptr; // the check panel, which reads the outputs
    QMutex m_waitMutex;
    QWaitCondition m_wake;
};

} // namespace dj::dbase
