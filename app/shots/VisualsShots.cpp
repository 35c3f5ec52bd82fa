// Pictures of the visuals window for review: each compiled-in preset on both visual decks
// with the crossfader at 0, 50 and 100, and one with antialiasing on, written as PNG files.
//   quvara_visuals_shots --out <folder> [--verify]
// The window is the program's, on its probed surface format, in mode 0, fed by a generated click track on decks 1 and 2
// through its own waveform readers; the engine's positions and beats come from a clock this
// program advances by one tick per frame, so every picture is taken after the same 120 frames.
#include "analysis/WaveformReaderThread.h"
#include "app/ProgramEntry.h"
#include "core/AudioRecords.h"
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "visuals/AvsWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace dj::visuals;

namespace {

constexpr int kFrames = 120;
constexpr double kTickSeconds = 0.016;
constexpr double kTrackSeconds = 30.0;
constexpr double kBeatSeconds = 0.5; // 120 BPM

// A 16-bit stereo click track: a decaying low thump on every beat over a soft two-tone pad,
// so the waveform and the spectrum both move with the beat.
bool writeClickTrack(const QString& path)
{
    constexpr int rate = 44100;
    const int frames = int(kTrackSeconds * rate);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 data = quint32(frames) * 4;
    out.writeRawData("RIFF", 4);
    out << quint32(36 + data);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << quint32(rate) << quint32(rate * 4) << quint16(4) << quint16(16);
    out.writeRawData("data", 4);
    out << data;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double sinceBeat = std::fmod(t, kBeatSeconds);
        const double thump = std::exp(-sinceBeat * 18.0) * std::sin(2.0 * M_PI * 55.0 * sinceBeat * (1.0 + 2.0 * std::exp(-sinceBeat * 40.0)));
        const double pad = 0.15 * (std::sin(2.0 * M_PI * 220.0 * t) + std::sin(2.0 * M_PI * 331.0 * t));
        const auto sample = qint16(std::lround(std::clamp(0.8 * thump + pad, -1.0, 1.0) * 30000.0));
        out << sample << sample;
    }
    return out.status() == QDataStream::Ok;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The engine as the window reads it: both decks playing the track from the clock, deck 2 a
// few seconds further on (so the two decks of one preset differ), on the track's beats.
struct Clock {
    double seconds = 1.0;
    static double offset(int deck) { return deck == 2 ? 7.3 : 0.0; }
    AvsEngineReader reader()
    {
        AvsEngineReader r;
        r.seconds = [this](int deck) { return seconds + offset(deck); };
        r.beatIndex = [this](int deck) { return int(std::floor((seconds + offset(deck)) / kBeatSeconds)); };
        r.bpm = [](int) { return 120.0; };
        r.pitch = [](int) { return 0.0; };
        return r;
    }
};

bool readersReady(const AvsWindow& window)
{
    for (const AvsDeck& deck : window.decks())
        for (const AvsDeck::Reader& slot : deck.readers) {
            if (!slot.reader)
                return false;
            const auto [start, end] = slot.reader->window();
            if (!(end > start))
                return false;
        }
    return true;
}

// One frame: a tick of the window, then its paint, waited for.
void frame(AvsWindow& window, Clock& clock)
{
    clock.seconds += kTickSeconds;
    QEventLoop loop;
    const auto swapped = QObject::connect(window.widget(), &QOpenGLWidget::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    window.updateAvs();
    loop.exec();
    QObject::disconnect(swapped);
}

double meanGrey(const QImage& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            sum += qGray(image.pixel(x, y));
    return sum * 4.0 / double(image.width() * image.height());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    dj::registerCoreMetaTypes();
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder for the PNG files."), QStringLiteral("folder")});
    parser.addOption({QStringLiteral("verify"), QStringLiteral("Fail when a picture is black or antialiasing changes nothing.")});
    parser.process(app);
    const QString out = parser.value(QStringLiteral("out"));
    if (out.isEmpty() || !QDir().mkpath(out)) {
        std::fprintf(stderr, "visuals pictures: --out names no folder\n");
        return 2;
    }
    if (!AvsWidget::openGLUsable()) {
        std::fprintf(stderr, "visuals pictures: no OpenGL 3.2 context on this display\n");
        return 2;
    }

    // Mode 0, crossfader mixing, the presets kept as this program chooses them.
    dj::cfg_vjing cfg;
    cfg.enable = 1;
    cfg.mode = 0;
    cfg.mix = 2;
    cfg.length = 0;
    cfg.quality = 2;
    cfg.msaa = 1;
    cfg.fxaa = false;
    dj::global_settings.vjing.set(cfg);

    QTemporaryDir tracks;
    const QString track = tracks.filePath(QStringLiteral("click-120.wav"));
    if (!tracks.isValid() || !writeClickTrack(track)) {
        std::fprintf(stderr, "visuals pictures: cannot write the click track\n");
        return 2;
    }

    Clock clock;
    // The surface format the program probes at start.
    AvsWindow window(dj::main::getAvsFormat(), clock.reader());
    window.resizeAvs(1280, 720);
    window.moveAvs(QPoint(0, 0));
    window.showNormalAvs();
    settle(300);
    if (!window.widget()) {
        std::fprintf(stderr, "visuals pictures: the window made no visuals view in mode 0\n");
        return 1;
    }
    dj::AUDIOLength length;
    length.length = kTrackSeconds;
    length.path = track;
    for (int deck = 1; deck <= 2; ++deck) {
        window.updateAudio(dj::AUDIO_PROPERTY_8, deck, track);
        window.updateAudio(dj::AUDIO_PROPERTY_1, deck, QVariant::fromValue(length));
        window.updateAudio(dj::AUDIO_PLAY_STATE, deck, 0);
    }
    // Deck 1 on the crossfader's side A, deck 2 on side B: the mix is the crossfader.
    window.updateAudio(dj::AUDIO_PROPERTY_64, 1, true);
    window.updateAudio(dj::AUDIO_PROPERTY_65, 2, true);
    QElapsedTimer waited;
    waited.start();
    while (!readersReady(window) && waited.elapsed() < 20000)
        settle(50);
    if (!readersReady(window))
        std::fprintf(stderr, "visuals pictures: the waveform readers gave no window in 20 s\n");

    int failures = 0;
    // A picture after 120 frames; saved when it has a name.
    const auto shoot = [&](int preset, int crossfader, const QString& name) {
        window.widget()->setAnimations(unsigned(preset), unsigned(preset));
        window.updateAudio(dj::AUDIO_CROSSFADER, 0, double(crossfader));
        clock.seconds = 1.0;
        for (int f = 0; f < kFrames; ++f)
            frame(window, clock);
        const QImage image = window.widget()->grabFramebuffer();
        const double grey = meanGrey(image);
        std::printf("%s: %dx%d, mean grey %.1f\n", qPrintable(name.isEmpty() ? QStringLiteral("(unsaved)") : name),
            image.width(), image.height(), grey);
        if (!name.isEmpty() && !image.save(QDir(out).filePath(name + QStringLiteral(".png"))))
            ++failures;
        if (parser.isSet(QStringLiteral("verify")) && grey < 2.0) {
            std::fprintf(stderr, "visuals pictures: %s is black\n", qPrintable(name));
            ++failures;
        }
        return image;
    };
    for (int preset = 0; preset < AvsRenderer::kSlots; ++preset)
        for (int crossfader : {0, 50, 100})
            shoot(preset, crossfader, QStringLiteral("visuals_preset%1_crossfader%2").arg(preset).arg(crossfader));

    // The same picture again without antialiasing, to compare with.
    const QImage plain = shoot(2, 50, QString());
    cfg.fxaa = true;
    dj::global_settings.vjing.set(cfg);
    window.updateSettings(dj::SETTINGS_VJING);
    settle(300);
    const QImage smooth = shoot(2, 50, QStringLiteral("visuals_preset2_crossfader50_fxaa"));
    if (parser.isSet(QStringLiteral("verify")) && plain.size() == smooth.size() && plain == smooth) {
        std::fprintf(stderr, "visuals pictures: antialiasing changed nothing\n");
        ++failures;
    }
    window.closeWindow();
    settle(200);
    return failures == 0 ? 0 : 1;
}
