#pragma once

// The worker behind a deck's detailed waveform: decodes a window of the loaded track around
// the play position with a decoder of its own and fills 512 × 512 RGBA8 images, one row at
// a time: the envelope (16-bit maximum and minimum per column) and three band colours.

#include "core/Enums.h"
#include "core/ZeroPages.h"
#include "platform/bass/bass.h"

#include <QList>
#include <QMutex>
#include <QQueue>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class WaveformReaderThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kImageSide = 512;
    static constexpr int kImageBytes = kImageSide * kImageSide * 4;
    static constexpr int kWindowColumns = kImageSide * kImageSide;
    static constexpr double kDefaultZoom = 0.002100655; // seconds per column
    static constexpr double kMinZoom = 6.5645e-5;
    static constexpr double kMaxZoom = 0.033610481;

    WaveformReaderThread(QObject* parent, int deck, bool noStems);
    ~WaveformReaderThread() override;

    // The separated audio of one deck, as the reader reads it: up to `count` stereo frames of
    // one stem from track frame `frame`, fewer (down to 0) where the separation has not got to.
    class StemAudio
    {
    public:
        virtual ~StemAudio() = default;
        virtual qint64 read(float (*destination)[2], qint64 frame, qint64 count, int stem) = 0;
        // Frames separated so far from the track start, or -1 when unknown.
        virtual qint64 separatedFrames() const { return -1; }
    };
    // A deck's stems: its separated audio (null when it has none) and its active stems
    // (dj::StemOutputType values).
    struct DeckStems
    {
        std::shared_ptr<StemAudio> audio;
        QList<int> activeStems;
    };
    // Answers for a deck index (0-based); the application installs one backed by the engine.
    // Without one no deck has stems. Any thread may ask.
    using StemsSource = std::function<DeckStems(int deckIndex)>;
    static void setStemsSource(StemsSource source);
    // Completed leading rows of the stem images (tests and the display).
    int completedStemRows() const;
    // How far the stem images that withAllImages last handed out were whole (track
    // fraction; -1 when none were): what the waveform drew its stems from.
    double stemsTakenTo() const { return m_stemsTakenTo.load(); }

    void loadTrack(const QString& path, bool reset);
    void unloadTrack();
    void setZoomLevel(double secondsPerColumn);

    // The stem images; any other value gives the full-mix image. Without stems the stem
    // buffers stay zeroed.
    const unsigned char* getStemsData(dj::StemOutputType stem);
    const unsigned char* getStemsFft(dj::StemOutputType stem);
    double getPixelValueInSeconds() const { return m_zoom.load(); }
    QString getTrack() const;
    bool restart() const { return m_seeking.load(); }
    // The window as track fractions; start < 0 while there is none.
    std::pair<double, double> window() const;

    // Runs reader with the images locked against the worker's row writes, so that what it
    // copies or uploads is never half a row old.
    void withImages(const std::function<void(const unsigned char* waveform, const unsigned char* bands)>& reader);
    // The same with the stem images too (vocals, melody, bass, drums).
    struct Images
    {
        const unsigned char* waveform;
        const unsigned char* bands;
        std::array<const unsigned char*, 4> stemWaveforms;
        std::array<const unsigned char*, 4> stemBands;
        // Rows of the full-mix images written since the previous withAllImages, inclusive;
        // firstRow > lastRow when none was.
        int firstRow;
        int lastRow;
    };
    void withAllImages(const std::function<void(const Images& images)>& reader);
    // Asks the worker to end without waiting for it: it stops within one row and the thread
    // then finishes. Whoever retires a reader deletes it once finished has been emitted.
    void requestStop();

    void computeWaveform(const unsigned& frames, const double& framesPerColumn, unsigned char* image,
        const unsigned& row, const BASS_CHANNELINFO& info, float& lastSample, float* samples, int& refreshCounter,
        const double& windowStart, const double& windowEnd, unsigned long long totalFrames, bool& refreshed,
        bool pacedRefresh, QQueue<unsigned short>& minimumQueue, QQueue<unsigned short>& maximumQueue);
    void computeFft(const unsigned& frames, const double& framesPerColumn, const unsigned& row,
        const BASS_CHANNELINFO& info, const int& bytesPerFrame, float* samples, double* bandSums,
        QQueue<double>* bandQueues, unsigned char* image);

public slots:
    void setPosition(double position);
    void updateStems(bool on);

signals:
    void textureUpdated(double start, double end);

protected:
    void run() override;

private:
    struct Pass;
    struct StemRun;
    void showTrack(HSTREAM stream, const QString& path);
    DeckStems queryStems() const;
    static bool stemModeOf(const DeckStems& stems);
    // The stem rows from `firstRow` on (0 restarts them); true when the path changed.
    bool computeStemRows(StemRun& run, const DeckStems& stems, bool restart, double start, double end);
    void clearStemImages(int fromRow);
    double playPosition() const;
    void clearImages();

    QString m_path;
    std::atomic<bool> m_stop {false};
    // Ten images of a megabyte each per reader, and several readers per deck: zero pages
    // until the reader writes them.
    using ImageBuffer = std::vector<unsigned char, dj::ZeroPageAllocator<unsigned char>>;
    ImageBuffer m_mainWaveform;
    std::array<ImageBuffer, 4> m_stemWaveforms;
    std::array<ImageBuffer, 4> m_stemBands;
    int m_completedStemRows = 0;
    ImageBuffer m_mainBands;
    std::atomic<int64_t> m_windowStart {-1};
    std::atomic<double> m_position {-1.0};
    std::atomic<double> m_zoom {kDefaultZoom};
    QWaitCondition m_wake;
    mutable QMutex m_mutex;
    QMutex m_imageLock;
    // Under m_imageLock: the full-mix rows written since the last withAllImages.
    void markRows(int first, int last);
    int m_firstChangedRow = 0;
    int m_lastChangedRow = kImageSide - 1;
    // Under m_imageLock: how far the stem images are whole (track fraction; -1 when none are).
    double m_stemsWholeTo = -1.0;
    std::atomic<double> m_stemsTakenTo {-1.0};
    bool m_noStems = false;
    int m_deck = 0;
    std::atomic<bool> m_seeking {false};
    bool m_stemsRequested = false;
    bool m_stemsSuspended = false;
    bool m_stemMode = false;
    // Each loadTrack starts a new generation; a failed opening is retried only in a new one.
    quint64 m_generation = 0;
    // Counts the setters' wake-ups, so that the worker never sleeps through one.
    quint64 m_wakeups = 0;
    quint64 m_failedGeneration = ~quint64(0);
    std::atomic<double> m_windowStartFraction {-1.0};
    std::atomic<double> m_windowEndFraction {-1.0};
};
