// Pictures of the main window for review: every layout row in the dark and the light
// theme, the stem pads, a sampler page, the browser's side panel on the suggestions and the
// modal cover, written as PNG files.
//   quvara_mainwindow_shots --out <folder> [--rows 0,3] [--verify]
// The window is built and wired as the program does it, on a real engine playing into a
// null output, with the demo tracks in the decks; the light pictures come after pressing
// the browser's dark/light button, as a person switches.
#include "app/MainWindowWiring.h"
#include "audio/control/BassControl.h"
#include "audio/engine/AudioDevice.h"
#include "audio/engine/AudioElement.h"
#include "browser/browser_view.h"
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "platform/bass/bass.h"
#include "view/main/DJMainWindow.h"
#include "view/main/LayoutTable.h"
#include "view/main/deck/DJDeck.h"
#include "view/widgets/SvgButton.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace dj;
using namespace dj::view;

namespace {

constexpr int kSampleRate = 44100;

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits for the engine's answer, at most `ms`.
bool settleUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        settle(20);
        if (done())
            return true;
    }
    return false;
}

// The engine with its master on the first null output: it runs in real time, so the
// window's actions get the engine's own answers.
std::unique_ptr<audio::BassControl> startEngine()
{
    auto sound = global_settings.sound.get();
    sound.sampleRate = kSampleRate;
    sound.latency = -1;
    global_settings.sound.set(sound);
    BASS_Init(0, kSampleRate, 0);
    auto engine = std::make_unique<audio::BassControl>();
    audio::AudioElement master;
    master.type = audio::AUDIO_ELEMENT_MASTER;
    master.device = QSharedPointer<audio::AudioDevice>::create(QStringLiteral("Null output 1"),
        QStringLiteral("Null output 1"), QStringLiteral("null:output1"), QString(), audio::AUDIO_DEVICE_SYSTEM, -1, false);
    engine->invokeAndWait([&] { engine->setElements({master}); });
    engine->initAndWait(0);
    return engine;
}

// The demo tracks, in turn, in the four decks.
void loadDemoTracks(DJMainWindow* window)
{
    const QStringList tracks = QDir(get_demo_directory(false)).entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name);
    if (tracks.isEmpty()) {
        std::fprintf(stderr, "main window pictures: no demo tracks in %s\n", qPrintable(get_demo_directory(false)));
        return;
    }
    for (int deck = 1; deck <= 4; ++deck) {
        const QString path = QDir(get_demo_directory(false)).filePath(tracks[(deck - 1) % tracks.size()]);
        window->receive_action(UIActionEnum::load, deck, control_value::string(path));
    }
}

// A click on the browser's dark/light button.
bool pressThemeSwitch(DJMainWindow* window)
{
    auto* button = window->findChild<SvgButton*>(QStringLiteral("_darkLightButton"));
    if (!button)
        return false;
    const QPointF centre = QRectF(button->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
    return true;
}

// Mean brightness of an image, 0-255; a blank picture has almost no spread.
double meanLevel(const QImage& image, double* spread)
{
    double sum = 0;
    double sum2 = 0;
    int n = 0;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) {
            const double v = qGray(image.pixel(x, y));
            sum += v;
            sum2 += v * v;
            ++n;
        }
    const double mean = sum / n;
    *spread = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
    return mean;
}

QString layoutFileName(int row)
{
    return QString::fromLatin1(kLayoutTable[size_t(row)].name)
        .replace(QLatin1Char(' '), QLatin1Char('_'))
        .replace(QLatin1Char('+'), QLatin1Char('p'));
}

} // namespace

int main(int argc, char** argv)
{
    // Null outputs in place of the sound cards, unless the caller chose other ones.
    ::setenv("QUVARA_NULL_AUDIO", "outputs:1,silent", 0);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"out", "folder for the pictures", "folder", "build/screenshots"});
    parser.addOption({"rows", "layout rows, comma separated", "rows", "0,1,2,3,4,5,6"});
    parser.addOption({"verify", "fail when a picture is blank or the light ones are not brighter"});
    parser.process(app);
    registerCoreMetaTypes();
    const QString out = parser.value("out");
    QDir().mkpath(out);
    QList<int> rows;
    for (const QString& r : parser.value("rows").split(','))
        rows.append(r.toInt());

    // The once-per-settings-file stems warning is a modal box: seen already.
    settings_manager::instance()->set_property(SETTINGS_GENERAL, QStringLiteral("stem-warning-shown"), QStringLiteral("1"));
    global_settings.lightTheme = false;
    std::unique_ptr<audio::BassControl> engine = startEngine();
    std::unique_ptr<DJMainWindow> window(main::createMainWindow());
    main::initMainWindow(window.get());
    DecksConfig config;
    config.loaded = true;
    config.mode = DecksConfig::MODE_2H;
    main::wireMainWindow(window.get(), engine.get(), nullptr, config);
    window->enableWheel();
    window->setMinimumSize(0, 0);
    window->setGeometry(0, 0, 1920, 1080);
    window->show();
    settle(300);
    loadDemoTracks(window.get());
    settle(1500);

    std::array<double, 2> brightness {};
    int written = 0;
    bool blank = false;
    bool switched = true;
    for (int theme = 0; theme < 2; ++theme) {
        const char* themeName = theme ? "light" : "dark";
        if (theme == 1) {
            switched = pressThemeSwitch(window.get()) && global_settings.isLightTheme();
            settle(300);
        }
        for (int row : rows) {
            if (row < 0 || row >= kLayoutRows)
                continue;
            window->setLayout(row);
            settleUntil([&] { return window->currentLayoutIndex() == row; }, 3000);
            settle(300);
            const QImage image = window->grab().toImage();
            image.save(QStringLiteral("%1/%2-%3-%4.png").arg(out).arg(row).arg(layoutFileName(row), themeName));
            double spread = 0;
            brightness[size_t(theme)] += meanLevel(image, &spread);
            blank = blank || spread < 4.0 || image.size() != QSize(1920, 1080);
            ++written;
        }
        window->setLayout(0);
        settleUntil([&] { return window->currentLayoutIndex() == 0; }, 3000);
        settle(150);
        window->deck(1)->selectDeckTab(4);
        settle(150);
        window->deck(1)->grab().toImage().save(out + QStringLiteral("/stem-pads-%1.png").arg(themeName));
        window->deck(1)->selectDeckTab(0);
        window->setLayout(2);
        settleUntil([&] { return window->currentLayoutIndex() == 2; }, 3000);
        settle(300);
        window->deck(3)->grab().toImage().save(out + QStringLiteral("/sampler-page-%1.png").arg(themeName));
        // The browser's side panel open on the suggestions for the demo track on deck 1.
        window->setLayout(0);
        settleUntil([&] { return window->currentLayoutIndex() == 0; }, 3000);
        view::browser_view* browser = nullptr;
        for (auto* candidate : window->findChildren<view::browser_view*>())
            if (candidate->isVisible() && candidate->assistant())
                browser = candidate;
        if (browser) {
            browser->assistantButton()->setChecked(true);
            settle(600);
            window->grab().toImage().save(out + QStringLiteral("/browser-assistant-%1.png").arg(themeName));
            browser->assistantButton()->setChecked(false);
            settle(150);
        } else {
            std::fprintf(stderr, "main window pictures: no browser panel with the Assistant\n");
        }
        if (theme == 0) {
            QEvent blocked(QEvent::WindowBlocked);
            QApplication::sendEvent(window.get(), &blocked);
            settle(100);
            window->grab().toImage().save(out + "/modal-cover-dark.png");
            QEvent unblocked(QEvent::WindowUnblocked);
            QApplication::sendEvent(window.get(), &unblocked);
        }
    }
    const double pictures = double(std::max<qsizetype>(1, rows.size()));
    std::printf("main window pictures: %d in %s; mean level dark %.1f, light %.1f\n", written, qPrintable(out),
        brightness[0] / pictures, brightness[1] / pictures);

    window.reset();
    main::unwireEngine();
    engine.reset();
    if (parser.isSet("verify") && (!switched || blank || brightness[1] <= brightness[0])) {
        std::fprintf(stderr, "main window pictures: %s\n",
            !switched ? "the dark/light button did not switch the theme"
                      : "a picture is blank or the light theme is not brighter");
        return 1;
    }
    return 0;
}
