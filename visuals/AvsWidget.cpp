/*
 * Feeds two visual decks to one OpenGL renderer and shows the mixed picture. setTrack and
 * updateAudio record engine messages in decks and settings that the widget shares by reference
 * with its owner. On every tick updateAvs compares play positions, samples the waveform readers
 * into the decks' audio blocks, hands those to the renderer and asks for a repaint, for which
 * paintGL draws the state gathered by frameState. The renderer needs initializeGL to have
 * succeeded, so data uploads and size changes test for that first.
 */
#include "visuals/AvsWidget.h"

#include "analysis/WaveformReaderThread.h"
#include "audio/control/BassControl.h"
#include "core/AudioRecords.h"
#include "core/GLRenderer.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QOpenGLFunctions>

#include <cmath>

// Stands outside dj::visuals because visuals/AvsWindow.cpp declares the same category at global
// scope.
Q_LOGGING_CATEGORY(lcAvsWidget, "quvara.visuals")

namespace dj::visuals {

namespace {

double numberOf(const QVariant& value)
{
    if (value.canConvert<dj::AudioProp>() && value.metaType() == QMetaType::fromType<dj::AudioProp>())
        return value.value<dj::AudioProp>().uiValue;
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

} // namespace

const dj::GLRenderer& AvsWidget::openGLRenderer()
{
    // The static keeps the first answer for the life of the process, a failed probe included.
    static const dj::GLRenderer found = [] {
        if (!dj::GLRenderer::platformComposesOpenGL())
            return dj::GLRenderer {};
        QSurfaceFormat format;
        format.setVersion(3, 2);
        format.setProfile(QSurfaceFormat::CoreProfile);
        return dj::GLRenderer::probe(format);
    }();
    return found;
}

bool AvsWidget::openGLUsable()
{
    const dj::GLRenderer& found = openGLRenderer();
    // Pairs compare the major number first, so 4.0 passes and 3.1 does not.
    return found.valid && found.version >= qMakePair(3, 2);
}

AvsEngineReader AvsEngineReader::engine()
{
    // The control is looked up at each call, not held, so this reader can be made before a control
    // exists and gives zeros until then.
    AvsEngineReader reader;
    reader.seconds = [](int deck) {
        auto* control = dj::audio::BassControl::instanceIfCreated();
        return control ? control->getDeckSecondPosition(deck).second : 0.0;
    };
    reader.beatIndex = [](int deck) {
        auto* control = dj::audio::BassControl::instanceIfCreated();
        return control ? control->getDeckBeatPosition(deck, true) : 0;
    };
    reader.bpm = [](int deck) {
        auto* control = dj::audio::BassControl::instanceIfCreated();
        return control ? control->getDeckBpm(deck) : 0.0;
    };
    reader.pitch = [](int deck) {
        auto* control = dj::audio::BassControl::instanceIfCreated();
        return control ? control->getDeckPitch(deck) : 0.0;
    };
    return reader;
}

AvsWidget::AvsWidget(std::array<AvsDeck, 2>& decks, AvsSettings& settings, AvsEngineReader engine, QWidget* parent)
    : QOpenGLWidget(parent)
    , m_decks(decks)
    , m_settings(settings)
    , m_engine(std::move(engine))
    , m_renderer(std::make_unique<AvsRenderer>())
{
    setFocusPolicy(Qt::StrongFocus);
    // AvsWindow::onePixelResize shrinks the window to 1 by 1 and its resizeEvent waits for exactly
    // that size; a larger minimum here would prevent it.
    setMinimumSize(1, 1);
}

AvsWidget::~AvsWidget()
{
    for (int v = 0; v < 2; ++v)
        retireReaders(v);
    // The renderer's buffers belong to this widget's context.
    if (context()) {
        // Members are destroyed after this body, when the context is no longer current, so the
        // renderer has to go here.
        makeCurrent();
        m_renderer.reset();
        doneCurrent();
    }
}

void AvsWidget::makeReaders(int v)
{
    AvsDeck& deck = m_decks[size_t(v)];
    for (int r = 0; r < 2; ++r) {
        // Filled slots are kept, so repeated calls are harmless. The second reader gets a
        // zero-based number (deck 2 gives 1), fixed when it is made: a later setDecks does not
        // change it.
        if (deck.readers[size_t(r)].reader)
            continue;
        const int number = r == 0 ? -1 : (v == 0 ? m_settings.deckANumber : m_settings.deckBNumber) - 1;
        auto* reader = new WaveformReaderThread(nullptr, number, true);
        reader->setZoomLevel(WaveformReaderThread::kMinZoom);
        deck.readers[size_t(r)].reader = reader;
        // The reader only wakes the widget; its window is read through window().
        connect(reader, &WaveformReaderThread::textureUpdated, this, qOverload<>(&QWidget::update));
    }
}

void AvsWidget::retireReaders(int v)
{
    for (auto& slot : m_decks[size_t(v)].readers) {
        WaveformReaderThread* reader = slot.reader;
        slot.reader = nullptr;
        if (!reader)
            continue;
        reader->disconnect(this);
        // A retired reader deletes itself once its thread has ended.
        if (reader->isRunning()) {
            // Connected before the stop request, so that the end it causes is not missed. Nothing
            // waits for the thread here.
            connect(reader, &QThread::finished, reader, &QObject::deleteLater);
            reader->requestStop();
        } else {
            reader->deleteLater();
        }
    }
}

int AvsWidget::setTrack(int deck, const QString& path)
{
    int v = -1;
    if (deck == m_settings.deckANumber)
        v = 0;
    else if (deck == m_settings.deckBNumber)
        v = 1;
    if (v < 0)
        return -1;
    AvsDeck& d = m_decks[size_t(v)];
    d.hasTrack = !path.isEmpty();
    // No real position is negative, so the next updateAvs samples the new track even if the deck
    // stands where it stood before.
    d.lastPosition = -1.0;
    m_paths[size_t(v)] = path;
    if (d.hasTrack) {
        makeReaders(v);
        for (auto& slot : d.readers)
            if (slot.reader)
                slot.reader->loadTrack(path, true);
    } else {
        for (auto& slot : d.readers)
            if (slot.reader)
                slot.reader->unloadTrack();
    }
    return v;
}

void AvsWidget::setAnimations(unsigned int a, unsigned int b)
{
    if (a != 0xFFFFFFFFu)
        m_decks[0].presetIndex = a;
    if (b != 0xFFFFFFFFu)
        m_decks[1].presetIndex = b;
}

void AvsWidget::setDecks(unsigned int a, unsigned int b)
{
    m_settings.deckANumber = a == 0 ? 1 : int(a);
    m_settings.deckBNumber = b == 0 ? 2 : int(b);
}

void AvsWidget::setCrossfader()
{
    m_settings.mix = avsCrossfaderMix(m_side[0], m_side[1], m_crossfader);
}

void AvsWidget::updateAudio(dj::AUDIOEnum property, int deck, const QVariant& value)
{
    if (property == dj::AUDIO_CROSSFADER && deck == 0) {
        m_crossfader = numberOf(value);
        setCrossfader();
        return;
    }
    int v = -1;
    if (deck == m_settings.deckANumber)
        v = 0;
    else if (deck == m_settings.deckBNumber)
        v = 1;
    if (v < 0)
        return;
    switch (property) {
    case dj::AUDIO_DECK_VOLUME:
        (v == 0 ? m_settings.deckAVolume : m_settings.deckBVolume) = numberOf(value);
        break;
    case dj::AUDIO_PROPERTY_65:
        // Switching a side off clears it only if it is still the one in force: this property on,
        // then the opposite one on, then this one off leaves the side at -1.
        if (value.toBool())
            m_side[size_t(v)] = 1;
        else if (m_side[size_t(v)] == 1)
            m_side[size_t(v)] = 0;
        setCrossfader();
        break;
    case dj::AUDIO_PROPERTY_64:
        if (value.toBool())
            m_side[size_t(v)] = -1;
        else if (m_side[size_t(v)] == -1)
            m_side[size_t(v)] = 0;
        setCrossfader();
        break;
    default:
        break;
    }
}

void AvsWidget::updateAvs()
{
    for (int v = 0; v < 2; ++v) {
        AvsDeck& deck = m_decks[size_t(v)];
        if (deck.presetIndex > 2)
            break;
        if (!deck.hasTrack)
            continue;
        const int number = v == 0 ? m_settings.deckANumber : m_settings.deckBNumber;
        const double p = m_engine.seconds ? m_engine.seconds(number) : 0.0;
        // A deck that stands still costs no sampling. The readers work with a fraction of the
        // track: 60 s of 240 s is 0.25, and an unknown length gives 0.
        if (p != deck.lastPosition && std::isfinite(p)) {
            deck.lastPosition = p;
            const double f = deck.trackLength > 0.0 ? p / deck.trackLength : 0.0;
            for (int r = 0; r < 2; ++r) {
                WaveformReaderThread* reader = deck.readers[size_t(r)].reader;
                if (!reader) {
                    avsSampleReader(deck.audio, r, nullptr, nullptr, f, 0.0, 0.0);
                    continue;
                }
                reader->setPosition(f);
                const auto [start, end] = reader->window();
                reader->withImages([&](const unsigned char* waveform, const unsigned char* bands) {
                    avsSampleReader(deck.audio, r, waveform, bands, f, start, end);
                });
            }
            if (m_renderer->initialized() && context()) {
                // Ticks arrive outside paintGL, where Qt has not made the context current.
                makeCurrent();
                m_renderer->updateData(v, deck.audio);
                doneCurrent();
            }
        }
        const int b = m_engine.beatIndex ? m_engine.beatIndex(number) : 0;
        // lastBeat is only compared here. AvsWindow::tick stores the new beat after this call,
        // because it needs the old one for its own preset changes; a caller that never stored it
        // would get a beat on every tick.
        if (b != deck.lastBeat) {
            m_renderer->updateBeat(v, deck.audio);
            emit beat(v);
        }
    }
    update();
}

AvsFrameState AvsWidget::frameState() const
{
    AvsFrameState state;
    for (size_t v = 0; v < 2; ++v) {
        state.presetIndex[v] = m_decks[v].presetIndex;
        state.hasTrack[v] = m_decks[v].hasTrack;
    }
    state.enabledEffects = m_settings.enabledEffects;
    state.fxaa = m_settings.antiAliasing;
    // A crossfader of 0 shows deck A and 1 shows deck B. Mode 2 follows the mix, 25 giving 0.25,
    // with both volumes full; mode 1 holds the middle and lets the volumes weigh the decks.
    switch (m_settings.mixMode) {
    case 2:
        state.crossfader = m_settings.mix / 100.0;
        state.leftVolume = 1.0;
        state.rightVolume = 1.0;
        break;
    case 1:
        state.crossfader = 0.5;
        state.leftVolume = m_settings.deckAVolume / 100.0;
        state.rightVolume = m_settings.deckBVolume / 100.0;
        break;
    default:
        // The master index counts from 0 and deck numbers from 1. Any master other than deck A
        // selects deck B.
        if (m_settings.masterDeckIndex == m_settings.deckANumber - 1) {
            state.crossfader = 0.0;
            state.leftVolume = 1.0;
            state.rightVolume = 0.0;
        } else {
            state.crossfader = 1.0;
            state.leftVolume = 0.0;
            state.rightVolume = 1.0;
        }
        break;
    }
    return state;
}

void AvsWidget::initializeGL()
{
    if (!m_renderer->initialize(builtinPresets()))
        qCWarning(lcAvsWidget) << "no OpenGL 3.2 context: the visuals window stays black";
    else
        m_renderer->resize(size() * devicePixelRatio(), int(m_settings.qualityDivisor));
}

void AvsWidget::resizeGL(int w, int h)
{
    // The renderer works in device pixels: 640 by 360 at a ratio of 2 becomes 1280 by 720.
    if (m_renderer->initialized())
        m_renderer->resize(QSize(w, h) * devicePixelRatio(), int(m_settings.qualityDivisor));
}

void AvsWidget::paintGL()
{
    if (!m_renderer->initialized()) {
        context()->functions()->glClearColor(0, 0, 0, 1);
        context()->functions()->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // QOpenGLWidget draws into a framebuffer of its own, so the final picture must go there and
    // not to framebuffer 0.
    m_renderer->render(defaultFramebufferObject(), frameState());
}

void AvsWidget::keyReleaseEvent(QKeyEvent* event)
{
    QOpenGLWidget::keyReleaseEvent(event);
    emit releaseKey(event->key());
}

void AvsWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    QOpenGLWidget::mouseDoubleClickEvent(event);
    // Reported as F11, so the window handles a double click and the key by the same path.
    emit releaseKey(Qt::Key_F11);
}

} // namespace dj::visuals
