// Pictures of the main window for review: every layout row in the dark and the light
// theme, the modal cover and the sampler page, written as PNG files.
//   quvara_mainwindow_shots --out <folder> [--rows 0,3] [--verify]
// The engine's answers to the window's layout and deck-mode actions are played back here,
// so the pictures show each layout as the running program arranges it.
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "view/main/DJMainWindow.h"
#include "view/main/LayoutTable.h"
#include "view/main/deck/DJDeck.h"
#include "view/skin/EngineFeed.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <cmath>
#include <cstdio>

using namespace dj;
using namespace dj::view;

namespace {

// Runs a local event loop for the given time instead of sleeping, so that queued answers, timers
// and repaints are handled while main waits. A blocking sleep would leave the window unchanged
// before each picture.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Plays the engine's part for the window's own actions.
void answerLikeTheEngine(DJMainWindow* window)
{
    QObject::connect(window, &GUIView::send_ui_action, window, [window](UIActionEnum action, int channel, control_value value) {
        // The answer is queued rather than called directly, so it reaches the window after the
        // code that sent the action has returned, on a later pass of the event loop. A settle call
        // in main gives it that pass.
        auto later = [window](AUDIOEnum property, int deck, QVariant v) {
            QMetaObject::invokeMethod(window, [=] { window->received_audio_property_changed(property, deck, v); },
                Qt::QueuedConnection);
        };
        switch (action) {
        case UIActionEnum::set_deck_mode: later(AUDIO_DECK_MODE, channel, int(value.number)); break;
        // The layout travels in the value's kind field, while the mode above and the page count
        // below are in number.
        case UIActionEnum::show_layout_id: later(AUDIO_PROPERTY_141, 0, int(value.kind)); break;
        case UIActionEnum::set_number_of_sampler_pages:
            later(AUDIO_SAMPLER_PAGE, channel, QVariant::fromValue(SamplerPageInfo {int(value.number), 0}));
            break;
        default: break;
        }
    });
}

// Deck's sampler slots as a loaded pack shows them: names, colours, one sample playing
// half-way, one waiting for its quantised start.
void fillSamplers(DJMainWindow* window, int deck)
{
    // The colour index is slot plus row modulo 4, which shifts the order by one from slot to slot:
    // slot 1 row 1 takes index 2, #3cb44b, and slot 2 row 1 takes index 3, #2e86de.
    static const char* kColours[] = {"#e0462e", "#f0a020", "#3cb44b", "#2e86de"};
    AUDIODeckSamplersInfo info;
    for (int slot = 1; slot <= 4; ++slot) {
        AUDIOSamplerSlotInfo entry;
        entry.slot = slot;
        entry.current = slot == 4 ? -1 : 0;
        for (int row = 1; row <= 4; ++row) {
            // Slot 3 gets three samples instead of four, so the picture also shows a slot that is
            // not full.
            if (slot == 3 && row == 4)
                break;
            entry.titles << QStringLiteral("Sample %1-%2 with a long descriptive name").arg(slot).arg(row);
            entry.paths << QStringLiteral("/pack/%1-%2.wav").arg(slot).arg(row);
            entry.colors << QString::fromLatin1(kColours[(slot + row) % 4]);
        }
        info.entries << entry;
    }
    window->received_audio_property_changed(AUDIO_SAMPLES, deck, QVariant::fromValue(info));
    // Deck and slot share one number, deck times 1000 plus slot: deck 3 gives 3001. The path
    // equals the first path of slot 1 above.
    window->received_audio_property_changed(AUDIO_PROPERTY_1, deck * 1000 + 1,
        QVariant::fromValue(AUDIOLength {8.0, false, QStringLiteral("/pack/1-1.wav")}));
    AudioSongPos pos;
    // Decks count from 1 and the array from 0. Position 4.0 against the length 8.0 sent above puts
    // slot 1 half-way.
    pos.slotPositions[size_t(deck - 1)] = {4.0, 0.0, 0.0, 0.0};
    pos.slotSampleIndexes[size_t(deck - 1)] = {0, 1, -1, -1};
    // Slot 2 waits at 0.3 of its quantised start; -1 is also the value a sampler cell begins with.
    pos.slotQuantizeProgress[size_t(deck - 1)] = {-1.0, 0.3, -1.0, -1.0};
    emit EngineFeed::instance()->send_audio_position_changed(AUDIO_POSITION, 0, QVariant::fromValue(pos));
}

// Mean brightness of an image, 0-255; a blank picture has almost no spread.
double meanLevel(const QImage& image, double* spread)
{
    // Reads every seventh pixel both ways, which for 1920 by 1080 is 275 times 155, or 42625
    // samples. The spread is the standard deviation: half the samples at 0 and half at 100 give
    // mean 50 and spread 50. The clamp to zero keeps a rounding error on a flat image from putting
    // a negative number under the root.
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

} // namespace

int main(int argc, char** argv)
{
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

    std::array<double, 2> brightness {};
    int written = 0;
    bool blank = false;
    for (int theme = 0; theme < 2; ++theme) {
        // The theme is set before the window is built, since helpers such as themed convert a
        // colour at the moment they are called. Each pass therefore makes a window of its own.
        global_settings.lightTheme = theme == 1;
        DJMainWindow window;
        answerLikeTheEngine(&window);
        DecksConfig config;
        config.loaded = true;
        config.mode = DecksConfig::MODE_2H;
        window.loadDeckConfig(config);
        window.init();
        window.enableWheel();
        // Lifting the minimum size lets the window take exactly the 1920 by 1080 that the blank
        // test below expects.
        window.setMinimumSize(0, 0);
        window.setGeometry(0, 0, 1920, 1080);
        window.show();
        settle(300);
        for (int row : rows) {
            if (row < 0 || row >= kLayoutRows)
                continue;
            window.setLayout(row);
            settle(250);
            const QImage image = window.grab().toImage();
            // Spaces and plus signs in the layout's name are replaced for the file name, so a name
            // like "A+B C" would become "ApB_C".
            const QString name = QStringLiteral("%1/%2-%3-%4.png")
                                     .arg(out)
                                     .arg(row)
                                     .arg(QString::fromLatin1(kLayoutTable[size_t(row)].name).replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('+'), QLatin1Char('p')))
                                     .arg(theme ? "light" : "dark");
            image.save(name);
            double spread = 0;
            brightness[size_t(theme)] += meanLevel(image, &spread);
            // Once set, blank stays set for both themes. A spread under 4 counts as blank, and so
            // does any other pixel size, such as 3840 by 2160 from a display scale of 2.
            blank = blank || spread < 4.0 || image.size() != QSize(1920, 1080);
            ++written;
        }
        // Going back to row 0 makes the deck pictures independent of which rows were asked for.
        window.setLayout(0);
        settle(150);
        window.deck(1)->selectDeckTab(4);
        settle(100);
        window.deck(1)->grab().toImage().save(out + QStringLiteral("/stem-pads-%1.png").arg(theme ? "light" : "dark"));
        window.deck(1)->selectDeckTab(0);
        window.setLayout(2);
        settle(250);
        fillSamplers(&window, 3);
        settle(100);
        window.deck(3)->grab().toImage().save(out + QStringLiteral("/sampler-page-%1.png").arg(theme ? "light" : "dark"));
        if (theme == 0) {
            // Qt sends WindowBlocked to a window when a modal dialog covers it. Sending it by hand
            // brings up the cover without opening a dialog, and WindowUnblocked takes it away
            // again.
            QEvent blocked(QEvent::WindowBlocked);
            QApplication::sendEvent(&window, &blocked);
            settle(100);
            window.grab().toImage().save(out + "/modal-cover-dark.png");
            QEvent unblocked(QEvent::WindowUnblocked);
            QApplication::sendEvent(&window, &unblocked);
        }
    }
    std::printf("main window pictures: %d in %s; mean level dark %.1f, light %.1f\n", written, qPrintable(out),
        brightness[0] / std::max<qsizetype>(1, rows.size()), brightness[1] / std::max<qsizetype>(1, rows.size()));
    // Both themes run through the same rows, so the brightness sums can be compared without
    // averaging. Without the verify option the exit code is 0 whatever the pictures show.
    if (parser.isSet("verify") && (blank || brightness[1] <= brightness[0])) {
        std::fprintf(stderr, "main window pictures: a picture is blank or the light theme is not brighter\n");
        return 1;
    }
    return 0;
}
