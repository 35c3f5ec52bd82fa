#pragma once

// Everything a deck's waveform shows, apart from how it is drawn: the reader that computes
// the detailed images, the chunk they cover, positions, beat grid, cues, loop and slicer,
// stretch, gain, stems weights, theme and the bar.beat counter. The OpenGL widget and the
// software widget both draw from one of these, so they show the same frame.
#include "view/waveform/Cue01Info.h"
#include "view/waveform/WaveformShading.h"

#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMatrix4x4>
#include <QObject>
#include <QRectF>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <array>
#include <functional>

class WaveformReaderThread;

namespace dj::view {

class WaveformState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kColumns = 262144; // columns of one chunk, one per device pixel at stretch 1
    static constexpr double kBandRatio = 26.0 / 33.0; // the waveform band's share of the height
    static constexpr int kFadeFrames = 100;

    WaveformState(const QFont& font, int deck, QObject* parent = nullptr);
    ~WaveformState() override;

    // The setters the element drives; positions are track fractions.
    void loadTrack(const QString& path);
    void unloadTrack();
    void setPositionForTrack(double position, double songEndThreshold, double slipPosition);
    void setBeatInfo(double firstBeat, double interval);
    void setBeats(const QList<double>& beats, double interval, int firstBeatIndex);
    void setCueInfo(const QList<Cue01Info>& cues, const QImage& labels, double rowHeight);
    void setLoopInfo(double loopStart, double loopLength, double slicerStart, double sliceLength);
    void setIntroOutro(double intro, double outro);
    void setStretch(double tempoRatio);
    void setIsloopMove(bool moving);
    void setSlip(bool on);
    void setGain(double gain);
    void setPositionIndicatorMainCueWillBeOverwritten(bool red);
    void setColor(const QString& colour);
    void setWaveformColorMatrix(const QMatrix4x4& matrix);
    // Takes the theme in force.
    void updateMode();
    void updateStems(bool stemsOn, bool stemsOff);
    // Whether the stem images are drawn: some stem is muted now or at the end of the fade.
    bool stemsInPlay() const;
    void setBlurTexture(const QList<unsigned char>& bytes);
    void setVertical(bool vertical);
    void setZoomLevel(double secondsPerColumn);
    // The clock of the blink and the stems fade (seconds); GetSeconds unless a test injects one.
    void setClock(std::function<double()> clock);

    // The counter text of a beat index: 0 → "1.1", 5 → "2.2", -1 → "-1.4".
    static QString computeText(double beat);

    int deck() const { return m_deck; }
    WaveformReaderThread* reader() const { return m_reader; }
    double zoom() const;
    bool isVertical() const { return m_vertical; }
    bool isLight() const { return m_light; }
    bool slip() const { return m_slip; }
    double stretch() const { return m_loopMove ? m_stretch[1] : m_stretch[0]; }
    double chunkStart() const { return m_chunkStart; }
    double chunkEnd() const { return m_chunkEnd; }
    bool hasChunk() const { return m_chunkEnd - m_chunkStart > 0.0; }
    double mainPosition() const { return m_position; }
    double loopMovePosition() const { return m_loopMovePosition; }
    bool loopMove() const { return m_loopMove; }
    double slipPosition() const { return m_slipPosition; }
    bool redPlayhead() const { return m_redPlayhead; }
    const QString& counterText() const { return m_counter; }
    const QString& colour() const { return m_colour; }
    const QFont& font() const { return m_font; }
    const QColor& clearColour() const { return m_clearColour; }
    const QList<Cue01Info>& cues() const { return m_cues; }
    const QImage& cueLabels() const { return m_labels; }
    double labelRowHeight() const { return m_rowHeight; }
    double sliceLength() const { return m_sliceLength; }
    const QList<unsigned char>& overviewBytes() const { return m_overview; }
    QMatrix4x4 colorMatrix() const { return m_colorMatrix; }
    double gain() const;

    // What one pass of a frame draws, in device pixels along the time axis.
    enum class MarkKind { First, Measure, Half, Other };
    struct BeatMark
    {
        double x;
        MarkKind kind;
    };
    struct Pass
    {
        double position = 0.0;
        double playheadX = 0.0;
        QVector<BeatMark> beats;
        QVector<std::pair<double, int>> flags; // x, pad colour
        QVector<double> arrows;
        QVector<std::pair<double, int>> labels; // x, row of the label image
        QVector<double> sliceNumbers; // x of slice 1 to 8
        double sliceWindowStart = 0.0;
    };
    // alongPixels: the view's extent along the time axis in device pixels; markMargin: the
    // bar mark's width in device pixels (marks that straddle an edge are still drawn).
    Pass planPass(int pass, double alongPixels, double markMargin) const;
    // Device x of track fraction p in a view of alongPixels centred on pos.
    double deviceX(double p, double pos, double alongPixels) const;
    // The vertical layout keeps cue labels and slice digits upright: their boxes in the
    // widget's own device pixels (time running down), for a cue line or slice centre at
    // device y, in a widget widthLogical wide at ratio. A label's top edge lies on its cue
    // line, near the right edge; a digit sits near the left edge.
    static QRectF uprightLabelBox(double y, double widthLogical, QSizeF label);
    static QRectF uprightDigitBox(double y, double widthLogical, double ratio, QSizeF digit);

    // Per pass: steps the stems fade (true while it runs; one step per frame at the target
    // frame rate, and the steps of the frames a slower drawing did not make), the waveform
    // and overlay values.
    bool advanceStemsFade();
    shading::WaveformUniforms waveformUniforms() const;
    shading::OverlayUniforms overlayUniforms(double pos, double sliceNumberSize);

    // The textures the drawing must take again: set by the setters, cleared by the widget.
    bool chunkDirty = true;
    bool labelsDirty = true;
    bool overviewDirty = true;

    // Step 1 of a frame: a reader stuck repositioning before its first chunk is replaced.
    void replaceStalledReader();
    // Repaints are requests, paced to the target frame rate, and never closer together than
    // kFrameBudgetFactor times what the last frame took to draw: a slow (software) frame
    // cannot take the whole interface thread, whatever the number of decks. What a frame
    // takes is the interface thread's own work (its CPU time), not the wall time of the
    // paint: on a busy machine the thread waits for a core mid-frame, and counting the wait
    // would space the frames seconds apart while the deck plays.
    static constexpr int kFrameBudgetFactor = 8;
    // Frames drawn on the CPU are paced by their cost too; OpenGL frames by the rate alone.
    void setCostPaced(bool on) { m_costPaced = on; }
    void requestFrame();
    // For the shared frame clock: whether this deck's own budget allows a frame now, and
    // the frame's release.
    bool frameBudgetSpent() const;
    void releaseFrame();
    void frameStarted();
    void frameFinished();
    // Marks a frame from construction to destruction.
    struct FrameScope
    {
        explicit FrameScope(WaveformState* state) : m_state(state) { m_state->frameStarted(); }
        ~FrameScope() { m_state->frameFinished(); }
        FrameScope(const FrameScope&) = delete;
        FrameScope& operator=(const FrameScope&) = delete;
        WaveformState* m_state;
    };
    int framesDrawn() const { return m_frames; }
    // Where the grid's first beat lies (track fraction; -1 without a grid).
    double firstBeat() const { return m_firstBeat; }
    qint64 lastFrameCostMs() const { return m_lastFrameCostMs; }

public slots:
    void textureUpdated(double start, double end);

signals:
    void frameDue();
    void updateCueTexture();
    void updateWaveform(bool stemsOn);
    void updatePosition(double position);

private:
    void createReader();
    void retireReader();
    void updateBeatGrid();
    bool tempoSteady() const;
    void refreshPosition();

    int m_deck;
    QFont m_font;
    QString m_colour;
    bool m_light = false;
    QColor m_clearColour {Qt::black};
    bool m_vertical = true;
    bool m_slip = false;
    bool m_loopMove = false;
    bool m_redPlayhead = false;
    WaveformReaderThread* m_reader = nullptr;
    double m_chunkStart = -1.0;
    double m_chunkEnd = -1.0;
    double m_firstBeat = -1.0;
    double m_interval = -1.0;
    QList<double> m_beats;
    int m_firstBeatIndex = 0;
    int m_beatIndex = -1;
    QList<Cue01Info> m_cues;
    QImage m_labels;
    double m_rowHeight = 0.0;
    double m_loopStart = 0.0;
    double m_loopLength = 0.0;
    double m_slicerStart = 0.0;
    double m_sliceLength = 0.0;
    double m_intro = 0.0;
    double m_outro = 1.0;
    double m_songEnd = 1.0;
    double m_blinkStart = -1.0;
    std::array<double, 2> m_stretch {1.0, 1.0};
    double m_position = 0.0;
    double m_loopMovePosition = 0.0;
    double m_slipPosition = 0.0;
    double m_gain = 1.0;
    std::array<float, 4> m_stems {1, 1, 1, 1};
    std::array<float, 4> m_stemsStep {0, 0, 0, 0};
    std::array<float, 4> m_stemsTarget {1, 1, 1, 1};
    int m_fadeCounter = kFadeFrames;
    double m_fadeStepAt = 0.0; // the clock at the fade's start or its last step
    bool m_stemsOff = false;
    QString m_counter;
    QList<unsigned char> m_overview;
    QMatrix4x4 m_colorMatrix;
    std::function<double()> m_clock;
    QElapsedTimer m_sinceFrame;
    qint64 m_frameStartCpuNs = -1;
    qint64 m_lastFrameCostMs = 0;
    bool m_costPaced = true;
    int m_frames = 0;
};

} // namespace dj::view
