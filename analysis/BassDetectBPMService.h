#pragma once

// The library's way to the analysis workers: creates BassDetectBPMThread workers and
// forwards the queue calls to them.

#include "dbase/LibraryServices.h"

namespace dj::audio {

class BassDetectBPMService final : public dj::dbase::AnalysisService
{
public:
    QThread* createWorker() override;
    void updateTracksToAnalyze(QThread* worker, const dj::stAnalyzeTracksPriority& request) override;
    void start(QThread* worker) override;
    void stop(QThread* worker) override;
    void removeFile(QThread* worker, const QString& path) override;
    void setBatch(const QList<QString>& paths) override;
    dj::AudioAnalyzeData skipFile(const QString& path) override;
    bool isAnalyzing() override;
    bool hasQueuedTracks() override;
    void deleteStaticParam() override;

    // Installs the service for the library and names the beat tracker; call once at
    // start-up, before the library opens.
    static void install();
};

} // namespace dj::audio
