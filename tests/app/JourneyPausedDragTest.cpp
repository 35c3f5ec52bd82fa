// A paused deck's waveform dragged, then the deck played: what a person hears after the drag.
// The program of its own, started on a fresh profile: its deck 1 holds the first demo track.
#include "JourneyProgram.h"
#include "JourneyWidgetsMatch.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace quvara::test {

namespace {

void report(const QString& what, double value, const QString& bound)
{
    std::printf("[journey paused drag] %s = %.3f (bound %s)\n", qPrintable(what), value, qPrintable(bound));
    std::fflush(stdout);
}

} // namespace

class PausedDragJourney : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = std::make_unique<JourneyProgram>();
        QElapsedTimer timer;
        timer.start();
        s_started = s_program->start();
        std::printf("[journey] program start took %.1f s\n", double(timer.elapsed()) / 1000.0);
    }
    static void TearDownTestSuite() { s_program.reset(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_program->log().toStdString();
        ASSERT_TRUE(s_program->isRunning()) << s_program->log().toStdString();
    }
    JourneyProgram& program() { return *s_program; }
    void pause(int ms) { QThread::msleep(ulong(ms)); }
    JourneyWidget needWhere(const std::function<bool(const JourneyWidget&)>& match, const char* what)
    {
        return needOnScreen(program(), match, what);
    }

    static std::unique_ptr<JourneyProgram> s_program;
    static bool s_started;
};

std::unique_ptr<JourneyProgram> PausedDragJourney::s_program;
bool PausedDragJourney::s_started = false;

// The first start's stems notice is modal: everything after it needs it gone.
TEST_F(PausedDragJourney, FirstStartNoticeIsAnswered)
{
    QString why;
    EXPECT_TRUE(program().answerFirstStartNotice(&why)) << why.toStdString();
}

// Deck 1 paused at the start of its track, its waveform zoomed out and pulled leftwards as
// a person looks for a place: once with quick moves, twice resting between moves (each move
// a scratch of its own); then PLAY. The deck is heard from the moment it moves, every time:
// the same again a few times over, each from the start of the track.
TEST_F(PausedDragJourney, ADeckPlayedAfterItsPausedWaveformWasDraggedIsHeard)
{
    constexpr int kRounds = 4;
    const JourneyWidget view = needWhere([](const JourneyWidget& w) { return w.name == "rhythm_view1"; }, "deck 1's waveform");
    const auto zoomButton = [&](const char* name) {
        return needWhere([&](const JourneyWidget& w) { return w.name == name && w.rect.left() >= view.rect.right(); },
            name);
    };
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(program().setDeckPlaying(1, false)) << "deck 1 does not pause";
        // Back to the start of the track: a click at the left end of its overview.
        const JourneyWidgets list = program().widgets();
        for (const JourneyWidget& w : list)
            if (w.name == "hGlobalWaveform" && w.rect.center().x() < 960) {
                program().click(QPoint(w.rect.left() + 1, w.centre().y()));
                break;
            }
        pause(300);
        const JourneyWidget zoomOut = zoomButton("widget_5");
        for (int press = 0; press < 3; ++press) {
            program().click(zoomOut);
            pause(300);
        }
        pause(1500); // the zoom reaches the waveform through the engine
        const int y = view.centre().y();
        for (const char* rest : {"0.02", "0.12", "0.12"}) {
            program().dragWaveform(QPoint(view.rect.right() - 20, y), 50, 10, rest);
            pause(700);
        }
        program().click(zoomButton("widget_6"));

        // PLAY, pressed once: heard from when the button lights (a busy program takes the
        // press late), listened to for 10 s at most.
        const std::optional<JourneyWidget> play = program().waitForName("play_button_deck1", 1);
        ASSERT_TRUE(play) << "no play button on deck 1";
        program().click(*play);
        const bool lit = program().waitUntil([](const JourneyWidgets& now) {
            const JourneyWidget* w = findIn(now, "play_button_deck1", 1);
            return w && w->lit;
        }, 20000);
        ASSERT_TRUE(lit) << "the play button does not light";
        QElapsedTimer sinceLit;
        sinceLit.start();
        double level = -180.0;
        do {
            const JourneySound heard = program().listen(1.5);
            level = rmsDb(heard.mono(0, heard.frames()));
        } while (level <= -40.0 && sinceLit.elapsed() < 10000);
        report(QString("round %1: master level while deck 1 plays after the drags, %2 s after PLAY lit (dBFS)")
                   .arg(round)
                   .arg(double(sinceLit.elapsed()) / 1000.0, 0, 'f', 1),
            level, "> -40");
        EXPECT_GT(level, -40.0) << "deck 1 plays silent after a drag of its paused waveform";
        EXPECT_TRUE(program().deckMoving(1)) << "deck 1 does not move after PLAY";
        ASSERT_TRUE(program().setDeckPlaying(1, false)) << "deck 1 does not pause";
    }
}

} // namespace quvara::test
