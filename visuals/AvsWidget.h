#pragma once

// The OpenGL view of the visuals window: two visual decks, each showing one of the three
// compiled-in presets, mixed into one picture. The decks' audio comes from waveform readers
// sampled around the play position on every tick.
#include "core/AUDIOEnum.h"
#include "visuals/AvsRenderer.h"

#include <QOpenGLWidget>
#include <QPointer>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>

class WaveformReaderThread;

namespace dj {
struct GLRenderer;
}

namespace dj::visuals {

// What the widget reads of the engine, per engine deck; injectable for tests.
struct AvsEngineReader {
    std::function<double(int deck)> seconds;
    std::function<int(int deck)> beatIndex;
    // The deck's tempo in BPM; unset reads as 0.
    std::function<double(int deck)> bpm;
    // The deck's pitch in percent; unset reads as 0.
    std::function<double(int deck)> pitch;
    // The engine's reader (the running engine, or zeros without one).
    static AvsEngineReader engine();
};

struct AvsDeck {
    struct Reader {
        QPointer<WaveformReaderThread> reader;
    };
    std::array<Reader, 2> readers;
    uint32_t presetIndex = 0;
    int lastBeat = 0;
    double lastPosition = -1.0;
    double trackLength = 0.0;
    bool hasTrack = false;
    AvsAudioBlock audio;
    // From the deck's last tempo results: BPM (0 without one) and first beat in seconds.
    double tempo = 0.0;
    double firstBeat = 0.0;
};

struct AvsSettings {
    double mix = 50.0;
    double deckAVolume = 100.0;
    double deckBVolume = 100.0;
    int lyricsDeckIndex = 0;
    int masterDeckIndex = 0;
    int deckANumber = 1;
    int deckBNumber = 2;
    bool antiAliasing = false;
    unsigned int qualityDivisor = 2;
    QList<int> enabledEffects {-2, -1, 3, 6, 15, 18, 36, 37, 40, 43};
    int mixMode = 0; // the settings' "mix": 0 master deck, 1 faders, 2 crossfader
};

class AvsWidget : public QOpenGLWidget {
    Q_OBJECT
public:
    AvsWidget(std::array<AvsDeck, 2>& decks, AvsSettings& settings, AvsEngineReader engine,
        QWidget* parent = nullptr);
    ~AvsWidget() override;

    // The visual deck (0 or 1) that shows the engine deck, or -1 when neither does.
    int setTrack(int deck, const QString& path);
    void setAnimations(unsigned int a, unsigned int b);
    void setDecks(unsigned int a, unsigned int b);
    void setCrossfader();
    void updateAudio(dj::AUDIOEnum property, int deck, const QVariant& value);
    // Per tick: audio blocks around the play positions and the decks' beats.
    void updateAvs();

    // The final mix's settings for this frame, from the mixing mode.
    AvsFrameState frameState() const;
    bool renderingReady() const { return m_renderer->initialized(); }
    const AvsRenderer& renderer() const { return *m_renderer; }

    // Whether this platform can give the widget an OpenGL 3.2 context and compose it into a
    // window (the offscreen and minimal platforms cannot).
    static bool openGLUsable();
    // What renders that context, probed once (invalid where the platform composes none).
    static const dj::GLRenderer& openGLRenderer();

    // The three compiled-in presets.
    static std::array<QByteArray, AvsRenderer::kSlots> builtinPresets();

signals:
    void releaseKey(int key);
    void resizeWindow();
    void beat(int visualDeck);

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int w, int h) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void makeReaders(int v);
    void retireReaders(int v);

    std::array<AvsDeck, 2>& m_decks;
    AvsSettings& m_settings;
    AvsEngineReader m_engine;
    std::unique_ptr<AvsRenderer> m_renderer;
    std::array<int, 2> m_side {0, 0};
    double m_crossfader = 50.0;
    std::array<QString, 2> m_paths;
};

} // namespace dj::visuals
