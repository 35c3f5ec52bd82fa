#pragma once

// The analysis workers: a pool of threads sharing one queue of tracks to analyse (deck
// requests before library requests). Each worker takes the next entry, decodes the track
// once and reports through its three signals.

#include "core/AUDIOEnum.h"
#include "core/AudioRecords.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace quvara::analysis {
class KitFactory;
class BeatTracker;
class KeyDetector;
class LoudnessMeter;
class SectionAnalyser;
} // namespace quvara::analysis

namespace dj::audio {

class BassDetectBPMThread;

// The queue every worker shares.
struct AnalyzeThreadsParams
{
    QList<dj::stAnalyzeTracksPriority> highQueue;
    QList<dj::stAnalyzeTracksPriority> lowQueue;
    QList<QString> inProgress;
    QList<QString> batch;
    QList<QString> batchDone;
    QMutex mutex;
    // Worker slots of the pool, for the abandon rule (tests may change it).
    int workerSlots = qMax(1, QThread::idealThreadCount());
    // The pass each running path belongs to, so that a track leaving the library stops
    // exactly its own pass.
    QMultiHash<QString, std::atomic<bool>*> runningPasses;
};

class BassDetectBPMThread : public QThread
{
    Q_OBJECT
public:
    // Runs one pass for an entry; the default is advancedAnalyze. Tests replace it.
    using PassFunction = std::function<void(BassDetectBPMThread&, const dj::stAnalyzeTracksPriority&)>;

    explicit BassDetectBPMThread(const QSet<dj::stAnalyzeTracksPriority>& initial = {}, QObject* parent = nullptr);
    ~BassDetectBPMThread() override;

    void start(QThread::Priority priority = QThread::InheritPriority);
    void AnalyzeTracks(bool onlyHigh);
    void UpdateTracksToAnalyze(const dj::stAnalyzeTracksPriority& entry);
    bool IsAnalyzingFile(const QString& path);
    void removeFile(const QString& path);
    void stop();
    void updateTracks(dj::AudioAnalyzeData& message);
    void sendErrorMessage(const dj::stAnalyzeTracksPriority& entry);
    void advancedAnalyze(const dj::stAnalyzeTracksPriority& entry);

    static dj::AudioAnalyzeData skipFile(const QString& path);
    static void setBatch(const QList<QString>& paths);
    static bool isAnalyzing();
    // Whether the shared queue holds requests no worker has taken yet.
    static bool hasQueuedTracks();
    static void deleteStaticParam();
    static void setWorkerSlots(int count);

    void setPassFunction(PassFunction pass);
    void setKitFactory(std::shared_ptr<quvara::analysis::KitFactory> factory);

    int current() const { return m_current.load(); }
    int queued() const { return m_queued.load(); }
    bool stopRequested() const { return m_stopRequested.load(); }
    bool abortCurrent() const { return m_abortCurrent.load(); }
    // For the pass running on this worker: whether its track left the library, and whether
    // it should stop reading (stop, abort or removal).
    bool passRemoved() const;
    bool passAborted() const;

    // The shared queue, created on first use.
    static AnalyzeThreadsParams& params();

signals:
    // Spelled AUDIOEnum (the registered alias) so that connections by name resolve.
    void bpm_results(AUDIOEnum type, int deck, QVariant value);
    void key_results(AUDIOEnum type, int deck, QVariant value);
    void analyze_message(AUDIOEnum type, int deck, QVariant value);

protected:
    void run() override;

private:
    void runPass(const dj::stAnalyzeTracksPriority& entry, bool& claimed);
    // The pass of a path is about to send its last message. A request for that path made
    // from then on must be analysed again, so the pass lets go of its path first; a pass
    // that found its results also takes the requests queued for the path meanwhile, which
    // those results answer.
    void endPass(const QString& path, bool answered);
    // Lets go of the innermost pass's path in the in-progress list; the queue's mutex is held.
    void releaseClaim(AnalyzeThreadsParams& p, const QString& path);

    static AnalyzeThreadsParams* _threadsParams;
    static QMutex s_paramsMutex;

    std::atomic<int> m_current {1};
    std::atomic<int> m_queued {0};
    std::atomic<bool> m_stopRequested {false};
    std::atomic<bool> m_abortCurrent {false};
    std::atomic<bool>* m_passRemoved = nullptr; // the innermost running pass's flag
    bool* m_passClaim = nullptr; // whether the innermost pass still holds its path in inProgress
    PassFunction m_pass;
    std::shared_ptr<quvara::analysis::KitFactory> m_kits;
};

// Releases what an analysis pass holds, in this order: loudness meter, beat tracker, key
// detector, section analyser, channel buffers, block buffer, stream, spare buffer.
void cleanup(unsigned int& stream, std::unique_ptr<quvara::analysis::BeatTracker>& beatTracker,
    std::unique_ptr<quvara::analysis::KeyDetector>& keyDetector,
    std::unique_ptr<quvara::analysis::LoudnessMeter>& loudnessMeter, std::vector<std::vector<float>>& channelBuffers,
    std::vector<float>& blockBuffer, std::unique_ptr<quvara::analysis::SectionAnalyser>& sectionAnalyser,
    std::vector<unsigned char>& spare);

} // namespace dj::audio
