// Journeys through the tempo and beat-grid editors, the stem pads and the visuals, on a
// profile of their own: a tempo typed in Manual Edit survives the song-information panel, a
// first beat moved in the grid editor stays moved when the track is loaded again, the deck's
// waveform colours by the stems that play, and the visuals window moves with the music or
// says what to do.
#include "JourneyProgram.h"

#include "support/Gallery.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace quvara::test {

namespace {

void report(const char* journey, const QString& what, double value, const QString& bound)
{
    std::printf("[journey %s] %s = %.6g (bound %s)\n", journey, qPrintable(what), value, qPrintable(bound));
    std::fflush(stdout);
}

void pause(int ms)
{
    QThread::msleep(ulong(ms));
}

// The track table's rows: the only rows whose text joins columns.
bool isTrackRow(const JourneyWidget& w)
{
    return w.className == "row" && w.text.count(" | ") >= 2 && w.rect.height() >= 8;
}

QString titleOf(const JourneyWidget& row)
{
    return row.text.section(" | ", 0, 0).trimmed();
}

// The cell of a row that reads as a tempo ("128.0"); NaN when none does.
double tempoOf(const QString& row)
{
    for (const QString& cell : row.split(" | ")) {
        bool ok = false;
        const double bpm = cell.trimmed().toDouble(&ok);
        if (ok && cell.contains(u'.') && bpm >= 40.0 && bpm <= 300.0)
            return bpm;
    }
    return std::nan("");
}

std::function<bool(const JourneyWidget&)> pushButton(const QString& text)
{
    return [text](const JourneyWidget& w) {
        return w.className == "QPushButton" && QString(w.text).remove(u'&').trimmed() == text;
    };
}

// How a waveform's pixels are drawn: in colour (a stem that plays), in the flat dark grey
// of the part of the track no playing stem covers, or neither (background, grid, markers).
struct WaveColours
{
    int coloured = 0;
    int grey = 0;
};

WaveColours waveColours(const QImage& picture)
{
    WaveColours counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            const int high = std::max({r, g, b});
            const int low = std::min({r, g, b});
            if (high - low <= 6 && std::abs(high - 32) <= 6)
                ++counts.grey;
            else if (high >= 60 && high - low >= 40)
                ++counts.coloured;
        }
    return counts;
}

} // namespace

class GridStemsJourney : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = std::make_unique<JourneyProgram>();
        QElapsedTimer timer;
        timer.start();
        s_started = s_program->start();
        std::printf("[journey grid-stems] program start took %.1f s\n", double(timer.elapsed()) / 1000.0);
        if (s_started)
            s_noticeAnswered = s_program->answerFirstStartNotice(&s_why);
    }
    static void TearDownTestSuite() { s_program.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_program->log().toStdString();
        ASSERT_TRUE(s_program->isRunning()) << s_program->log().toStdString();
        ASSERT_TRUE(s_noticeAnswered) << s_why.toStdString();
    }

    JourneyProgram& program() { return *s_program; }

    // The first widget on screen matching `match`; fails the journey when none appears.
    JourneyWidget need(const std::function<bool(const JourneyWidget&)>& match, const char* what, int timeoutMs = 60000)
    {
        const std::optional<JourneyWidget> w
            = program().waitFor([&](const JourneyWidget& x) { return !x.rect.isEmpty() && match(x); }, timeoutMs);
        EXPECT_TRUE(w.has_value()) << "nothing on screen is " << what << screenText();
        return w.value_or(JourneyWidget {});
    }

    JourneyWidget needNamed(const QString& name, int deck = -100)
    {
        return need([&](const JourneyWidget& w) { return w.name == name && (deck == -100 || w.deck == deck); },
            qPrintable(name));
    }

    // Rows, menu entries and buttons on screen, for a failure's message.
    std::string screenText()
    {
        std::string text;
        for (const JourneyWidget& w : program().widgets())
            if (!w.rect.isEmpty() && !w.text.isEmpty()
                && (w.className == "row" || w.className == "menuitem" || w.className == "QPushButton"
                    || w.className.endsWith("ComboBox") || w.className.endsWith("Box")))
                text += "\n  " + w.className.toStdString() + " " + w.name.toStdString() + ": " + w.text.toStdString();
        return text;
    }

    // "Demo Songs" under Playlists, until the table lists two tracks.
    std::vector<JourneyWidget> showDemoSongs()
    {
        std::vector<JourneyWidget> rows;
        for (int attempt = 0; attempt < 3 && rows.size() < 2; ++attempt) {
            const std::optional<JourneyWidget> list = program().waitFor(
                [](const JourneyWidget& w) { return w.className == "row" && w.text == "Demo Songs" && !w.rect.isEmpty(); },
                20000);
            if (!list)
                continue;
            program().click(*list);
            program().waitUntil([&](const JourneyWidgets& now) {
                rows.clear();
                for (const JourneyWidget& w : now)
                    if (isTrackRow(w))
                        rows.push_back(w);
                return rows.size() >= 2;
            }, 20000);
        }
        EXPECT_GE(rows.size(), 2u) << "Demo Songs lists no two tracks" << screenText();
        return rows;
    }

    std::optional<JourneyWidget> rowTitled(const QString& title, int timeoutMs = 10000)
    {
        return program().waitFor([&](const JourneyWidget& w) { return isTrackRow(w) && titleOf(w) == title; }, timeoutMs);
    }

    // A click a quarter into the row, off the buttons of its cells.
    void selectRow(const JourneyWidget& row)
    {
        program().click(QPoint(row.rect.left() + row.rect.width() / 4, row.centre().y()));
        program().waitUntil([&](const JourneyWidgets& now) {
            return std::any_of(now.begin(), now.end(), [&](const JourneyWidget& w) { return isTrackRow(w) && w.lit && titleOf(w) == titleOf(row); });
        }, 5000);
    }

    // The tempo the library stored for the track of that title; NaN when it holds none.
    double storedTempo(const QString& title)
    {
        double bpm = std::nan("");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "grid-stems");
            db.setDatabaseName(program().home() + "/Documents/Quvara/Quvara.db");
            db.setConnectOptions("QSQLITE_OPEN_READONLY");
            if (db.open()) {
                QSqlQuery query(db);
                query.prepare("SELECT bpm FROM tracks WHERE absolutepath LIKE ?");
                query.addBindValue("%" + title + "%");
                if (query.exec() && query.next())
                    bpm = query.value(0).toDouble();
                query.finish();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("grid-stems");
        return bpm;
    }

    // The track deck 1 shows.
    QString deckTitle(int deck)
    {
        for (const JourneyWidget& w : program().widgets())
            if (w.name == "song_title_deck1" && w.deck == deck && !w.rect.isEmpty())
                return w.text.trimmed();
        return QString();
    }

    // Deck `deck`'s waveform as the dump shows it.
    std::optional<JourneyWidget> waveform(int deck)
    {
        return program().waitFor(
            [&](const JourneyWidget& w) { return w.name == QString("rhythm_view%1").arg(deck) && !w.rect.isEmpty(); }, 10000);
    }

    // Loads the table's row of that title on deck 1 as a person does from the keyboard:
    // the row selected, Shift+Left; true once the deck shows it.
    bool loadOnDeckOne(const QString& title)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::optional<JourneyWidget> row = rowTitled(title);
            if (!row)
                return false;
            selectRow(*row);
            program().key("shift+Left");
            if (program().waitUntil([&](const JourneyWidgets&) { return deckTitle(1).contains(title); }, 20000))
                return true;
        }
        return false;
    }

    // Chooses `entry` in a box on screen (the deck's mode box, its pad-mode box): a click on
    // the box, a press of the entry's row in the list it opens; true once `done` holds.
    bool chooseInBox(const std::function<bool(const JourneyWidget&)>& box, const QString& entry,
        const std::function<bool(const JourneyWidgets&)>& done)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::optional<JourneyWidget> found = program().waitFor(box, 10000);
            if (!found)
                return false;
            program().click(*found);
            const std::optional<JourneyWidget> row = program().waitFor(
                [&](const JourneyWidget& w) { return w.className == "row" && w.text.trimmed() == entry && !w.rect.isEmpty(); },
                5000);
            if (!row) {
                program().key("Escape");
                continue;
            }
            program().xdotool({"mousemove", "--sync", QString::number(row->centre().x()),
                QString::number(row->centre().y()), "sleep", "0.3", "click", "1"});
            if (program().waitUntil(done, 10000))
                return true;
        }
        return false;
    }

    static bool isPadModeBox(const JourneyWidget& w) { return w.name == "_trackMode" && !w.rect.isEmpty() && w.rect.left() < 960; }

    QString padModeCaption()
    {
        for (const JourneyWidget& w : program().widgets())
            if (isPadModeBox(w))
                return w.text;
        return "(no pad-mode box)";
    }

    // Deck 1's mode box: the icon box left of its pads, showing the mode's name.
    static bool isDeckModeBox(const JourneyWidget& w)
    {
        return w.className == "CustomPopupBox" && !w.rect.isEmpty() && w.rect.left() < 960
            && (w.text == "Track Player" || w.text == "Edit beat grid" || w.text == "Sampler"
                || w.text == "External Source");
    }

    // The settings window from the browser's gear, on its video-mixing tab; presses `button`
    // there and OK. True once the window is gone. A busy machine can take a press late or
    // while another window still lies over the spot: a step that shows nothing is made again,
    // as a person does, from opening the window on.
    bool chooseVisualsMode(const QString& button)
    {
        const auto settingsTab = [](const JourneyWidget& w) { return w.className == "tab" && w.name == "settingsTabBar"; };
        const auto settingsOpen = [&](const JourneyWidgets& now) {
            return std::any_of(now.begin(), now.end(), [&](const JourneyWidget& w) { return settingsTab(w) && !w.rect.isEmpty(); });
        };
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (!settingsOpen(program().widgets())) {
                program().raiseWindow("Quvara");
                program().click(need([](const JourneyWidget& w) { return w.tip == "Browser settings"; }, "the browser's gear"));
            }
            const std::optional<JourneyWidget> tab = program().waitFor(
                [&](const JourneyWidget& w) {
                    return settingsTab(w) && !w.rect.isEmpty() && w.text.contains("VJING", Qt::CaseInsensitive);
                },
                30000);
            if (!tab)
                continue;
            program().raiseWindow("Quvara");
            program().click(*tab);
            const std::optional<JourneyWidget> mode = program().waitFor(
                [&](const JourneyWidget& w) { return w.name == button && !w.rect.isEmpty(); }, 30000);
            if (!mode)
                continue;
            program().click(*mode);
            pause(1000);
            program().click(need(pushButton("OK"), "the settings window's OK"));
            if (program().waitUntil([&](const JourneyWidgets& now) { return !settingsOpen(now); }))
                return true;
        }
        ADD_FAILURE() << "the settings window's VJING tab did not show " << qPrintable(button) << " in three tries"
                      << screenText();
        return false;
    }

    // The title bar's visuals button pressed until it shows `on`: a busy program takes a press
    // late, so each press is watched for a while before the next, which would undo it.
    bool setVisuals(bool on)
    {
        const auto isButton = [](const JourneyWidget& w) { return w.name == "vjing" && !w.rect.isEmpty(); };
        for (int press = 0; press < 3; ++press) {
            program().raiseWindow("Quvara");
            program().click(need(isButton, "the visuals button"));
            if (program().waitUntil([&](const JourneyWidgets& now) {
                    return std::any_of(now.begin(), now.end(), [&](const JourneyWidget& w) { return isButton(w) && w.lit == on; });
                }, 20000))
                return true;
        }
        return false;
    }

    static std::unique_ptr<JourneyProgram> s_program;
    static bool s_started;
    static bool s_noticeAnswered;
    static QString s_why;
};

std::unique_ptr<JourneyProgram> GridStemsJourney::s_program;
bool GridStemsJourney::s_started = false;
bool GridStemsJourney::s_noticeAnswered = false;
QString GridStemsJourney::s_why;

// A demo song's tempo typed in the track menu's Analyze -> Manual Edit shows in the table and
// in the song-information panel, and the panel's OK keeps it and stores it.
TEST_F(GridStemsJourney, ManualTempoSurvivesTheSongInfoPanel)
{
    const std::vector<JourneyWidget> rows = showDemoSongs();
    ASSERT_GE(rows.size(), 2u);
    const QString title = titleOf(rows.front());
    // The first start analyses the demo songs: a song shows its tempo once it is measured
    // (none before), which on a busy machine can take a while.
    double before = std::nan("");
    program().waitUntil([&](const JourneyWidgets& now) {
        for (const JourneyWidget& w : now)
            if (isTrackRow(w) && titleOf(w) == title) {
                before = tempoOf(w.text);
                return !std::isnan(before);
            }
        return false;
    }, 180000);
    report("7", "tempo the table shows before the edit", before, "a tempo, not 130");
    ASSERT_FALSE(std::isnan(before)) << rows.front().text.toStdString();
    ASSERT_NE(std::lround(before), 130);
    selectRow(rows.front());

    ASSERT_TRUE(program().chooseFromRowMenu(
        [&](const JourneyWidget& w) { return isTrackRow(w) && titleOf(w) == title; }, "Analyze", "Manual Edit"))
        << "the menu offered no Analyze -> Manual Edit" << screenText();
    const JourneyWidget field = needNamed("m_bpm");
    program().click(field);
    program().key("ctrl+a");
    program().type("130");
    program().click(need([&](const JourneyWidget& w) { return pushButton("OK")(w) && w.window == field.window; },
        "the Edit BPM dialog's OK"));
    double shown = std::nan("");
    const bool inTable = program().waitUntil([&](const JourneyWidgets&) {
        const std::optional<JourneyWidget> row = rowTitled(title, 2000);
        shown = row ? tempoOf(row->text) : std::nan("");
        return shown == 130.0;
    }, 20000);
    report("7", "tempo the table shows after Manual Edit", shown, "130");
    ASSERT_TRUE(inTable);

    // The song-information panel opened for the row shows the edited tempo.
    if (const std::optional<JourneyWidget> row = rowTitled(title))
        selectRow(*row);
    program().click(need([](const JourneyWidget& w) { return w.tip == "Song Info"; }, "the Song Info button"));
    QString panelTempo;
    const bool panelShows = program().waitUntil([&](const JourneyWidgets& now) {
        const auto field = std::find_if(now.begin(), now.end(),
            [](const JourneyWidget& w) { return w.name == "bpmField" && !w.rect.isEmpty(); });
        panelTempo = field == now.end() ? QString() : field->text;
        return panelTempo.toDouble() == 130.0;
    }, 20000);
    std::printf("[journey 7] the panel's BPM field reads \"%s\"\n", qPrintable(panelTempo));
    EXPECT_TRUE(panelShows) << "the panel shows " << panelTempo.toStdString();
    saveToGallery(program().screenshot(), "journey_song_info_tempo");

    // Its OK keeps it: in the table, and in the library's record.
    program().click(needNamed("okButton"));
    pause(1500);
    const std::optional<JourneyWidget> after = rowTitled(title);
    ASSERT_TRUE(after.has_value());
    report("7", "tempo the table shows after the panel's OK", tempoOf(after->text), "130");
    EXPECT_EQ(tempoOf(after->text), 130.0);
    double stored = std::nan("");
    const bool kept = program().waitUntil([&](const JourneyWidgets&) {
        stored = storedTempo(title);
        return std::abs(stored - 130.0) < 0.01;
    }, 30000);
    report("7", "tempo the library stored", stored, "130");
    EXPECT_TRUE(kept);
}

// Deck 1's mode box -> "Edit beat grid": the pad-mode box names the editor instead of going
// blank, the GRID arrows move the first beat, and the track loaded again (after another one)
// keeps the moved grid. A pad mode chosen in that box closes the editor.
TEST_F(GridStemsJourney, GridEditorMovesTheFirstBeatForGood)
{
    const std::vector<JourneyWidget> rows = showDemoSongs();
    ASSERT_GE(rows.size(), 2u);
    const QString title = deckTitle(1);
    ASSERT_FALSE(title.isEmpty()) << "deck 1 shows no track";
    QString other;
    for (const JourneyWidget& row : rows)
        if (!title.contains(titleOf(row)))
            other = titleOf(row);
    ASSERT_FALSE(other.isEmpty()) << "no other demo song than deck 1's " << title.toStdString();
    QString mine;
    for (const JourneyWidget& row : rows)
        if (title.contains(titleOf(row)))
            mine = titleOf(row);
    ASSERT_FALSE(mine.isEmpty()) << "deck 1's track is not among the demo songs";
    const auto firstBeat = [&] {
        const std::optional<JourneyWidget> view = waveform(1);
        return view ? view->firstBeat : -1.0;
    };
    // The analysis of the demo tracks gives the grid.
    ASSERT_TRUE(program().waitUntil([&](const JourneyWidgets&) { return firstBeat() >= 0.0; }, 300000))
        << "deck 1's waveform shows no beat grid";
    const double before = firstBeat();
    report("8", "deck 1's first beat before the edit (track fraction)", before, ">= 0");
    const QString captionBefore = padModeCaption();

    ASSERT_TRUE(chooseInBox(isDeckModeBox, "Edit beat grid", [&](const JourneyWidgets& now) {
        return std::any_of(now.begin(), now.end(), [](const JourneyWidget& w) { return w.name == "rightSlow" && !w.rect.isEmpty() && w.rect.left() < 960; });
    })) << "the mode box opened no beat-grid editor" << screenText();
    const QString caption = padModeCaption();
    std::printf("[journey 8] pad-mode box: \"%s\" before, \"%s\" with the grid editor\n", qPrintable(captionBefore),
        qPrintable(caption));
    EXPECT_EQ(caption.toStdString(), "BEAT GRID");
    saveToGallery(program().screenshot(), "journey_grid_editor");

    const JourneyWidget move = need([](const JourneyWidget& w) { return w.name == "rightSlow" && w.rect.left() < 960; },
        "the GRID MOVE arrow");
    for (int press = 0; press < 4; ++press) {
        program().click(move);
        pause(300);
    }
    double moved = before;
    const bool changed = program().waitUntil([&](const JourneyWidgets&) {
        moved = firstBeat();
        return moved >= 0.0 && std::abs(moved - before) > 1e-7;
    }, 20000);
    report("8", "deck 1's first beat after four presses of MOVE (track fraction)", moved, "!= before");
    ASSERT_TRUE(changed) << "the first beat did not move";

    // A pad mode chosen in the box closes the editor; then another track, and this one again.
    ASSERT_TRUE(chooseInBox(isPadModeBox, captionBefore, [&](const JourneyWidgets& now) {
        return padModeCaption() == captionBefore
            && std::none_of(now.begin(), now.end(), [](const JourneyWidget& w) { return w.name == "rightSlow" && !w.rect.isEmpty() && w.rect.left() < 960; });
    })) << "the editor did not close" << screenText();
    ASSERT_TRUE(loadOnDeckOne(other)) << "deck 1 did not load " << other.toStdString();
    ASSERT_TRUE(loadOnDeckOne(mine)) << "deck 1 did not load " << mine.toStdString() << " again";
    double reloaded = -1.0;
    const bool kept = program().waitUntil([&](const JourneyWidgets&) {
        reloaded = firstBeat();
        return std::abs(reloaded - moved) < 1e-6;
    }, 60000);
    report("8", "deck 1's first beat after loading the track again (track fraction)", reloaded, "the moved one");
    EXPECT_TRUE(kept) << "before " << before << ", moved " << moved << ", reloaded " << reloaded;
}

// Deck 1 plays from the start of its track and stands once its played part is full; on its
// STEMS pads DRUMS is muted, then BASS, MELODY and VOCALS, then every stem is brought back.
// With some stems muted the waveform keeps colour where the stems that play lie and is grey
// where only muted ones do: each stem muted more greys more of it and leaves less colour (the
// low band gone with BASS too), never full colour; with every stem muted it is a dark grey
// silhouette (with the red line at zero); with all of them back it is in full colour again.
// The separation starts at the first mute and on a busy machine runs slower than the track
// plays (the part it has not reached is grey whatever plays): so the deck stands, and each
// picture is judged once the waveform draws the stems the pads show, its fade over, from
// stem images whole over the played part.
TEST_F(GridStemsJourney, WaveformColoursByTheStemsThatPlay)
{
    const std::optional<JourneyWidget> overview = program().waitFor(
        [](const JourneyWidget& w) { return w.name == "hGlobalWaveform" && !w.rect.isEmpty() && w.rect.center().x() < 960; },
        10000);
    ASSERT_TRUE(overview.has_value()) << "no overview of deck 1";
    program().click(QPoint(overview->rect.left() + 1, overview->centre().y()));
    ASSERT_TRUE(program().setDeckPlaying(1, true)) << "deck 1 does not play";
    const auto stopDeck = qScopeGuard([&] { program().setDeckPlaying(1, false); });
    ASSERT_TRUE(chooseInBox(isPadModeBox, "STEMS", [](const JourneyWidgets& now) {
        return std::count_if(now.begin(), now.end(), [](const JourneyWidget& w) {
            return w.className.endsWith("StemsButton") && !w.rect.isEmpty() && w.rect.left() < 960;
        }) == 4;
    })) << "the pad-mode box shows no stem pads" << screenText();
    std::vector<JourneyWidget> pads;
    for (const JourneyWidget& w : program().widgets())
        if (w.className.endsWith("StemsButton") && !w.rect.isEmpty() && w.rect.left() < 960)
            pads.push_back(w);
    ASSERT_EQ(pads.size(), 4u);
    // Vocal, melody, bass, drums: left to right.
    std::sort(pads.begin(), pads.end(), [](const JourneyWidget& a, const JourneyWidget& b) { return a.rect.left() < b.rect.left(); });
    const std::optional<JourneyWidget> view = waveform(1);
    ASSERT_TRUE(view.has_value());
    // The part of the track that has played, left of the play position at the middle.
    const QRect played(view->rect.left() + 20, view->rect.top(), view->rect.width() / 2 - 30, view->rect.height());
    WaveColours now;
    const auto look = [&](const QString& playing, const std::function<bool()>& holds, const QString& bound) {
        const bool held = program().waitUntil([&](const JourneyWidgets&) {
            now = waveColours(program().screenshot().copy(played));
            return holds();
        }, 60000);
        saveToGallery(program().screenshot().copy(view->rect), QString("journey_stems_%1").arg(QString(playing).replace(' ', '_')));
        report("9", QString("waveform pixels in colour, %1 playing").arg(playing), now.coloured, bound);
        report("9", QString("waveform pixels in dark grey, %1 playing").arg(playing), now.grey, bound);
        return held;
    };
    // A pad pressed until it shows the stem playing or muted (a busy program may miss a press).
    const auto setPad = [&](int pad, bool playing) {
        const auto isOn = [&] {
            for (const JourneyWidget& w : program().widgets())
                if (w.rect == pads[size_t(pad)].rect && w.className.endsWith("StemsButton"))
                    return w.lit;
            return !playing;
        };
        for (int attempt = 0; attempt < 3 && isOn() != playing; ++attempt) {
            program().click(pads[size_t(pad)]);
            program().waitUntil([&](const JourneyWidgets&) { return isOn() == playing; }, 5000);
        }
        EXPECT_EQ(isOn(), playing) << "stem pad " << pad;
    };
    // Until the waveform draws the stems `on` (its fade over) and, with some muted, its stem
    // images are whole up to the play position: over all of the played part.
    QElapsedTimer sinceMute;
    const auto drawsTheStems = [&](const std::array<bool, 4>& on, const QString& playing) {
        const bool someMuted = std::find(on.begin(), on.end(), false) != on.end();
        double to = -1.0;
        double at = -1.0;
        std::vector<double> weights;
        const bool drawn = program().waitUntil([&](const JourneyWidgets& list) {
            for (const JourneyWidget& w : list)
                if (w.name == view->name && !w.rect.isEmpty()) {
                    to = w.stemsTo;
                    at = w.position;
                    weights = w.stems;
                }
            bool drawsOn = weights.size() == 4;
            for (size_t k = 0; drawsOn && k < 4; ++k)
                drawsOn = weights[k] == (on[k] ? 1.0 : 0.0);
            return drawsOn && (!someMuted || (at > 0.0 && to >= at));
        }, 300000);
        QStringList shown;
        for (const double weight : weights)
            shown << QString::number(weight, 'g', 3);
        report("9", QString("stem images whole up to (track fraction), %1 playing, %2 s after the first mute; "
                            "play position %3, stem weights drawn %4")
                        .arg(playing)
                        .arg(double(sinceMute.elapsed()) / 1000.0, 0, 'f', 1)
                        .arg(at, 0, 'f', 4)
                        .arg(shown.join(' ')),
            to, someMuted ? "the play position or more, weights as the pads" : "weights as the pads");
        return drawn;
    };
    const auto fullColour = [&] { return now.coloured > 10000 && now.grey * 40 < now.coloured; };
    const auto silhouette = [&] { return now.grey > 1000 && now.coloured * 4 < now.grey; };

    // The played part full: the track's start scrolled out past its left edge.
    const QRect leftEdge(played.topLeft(), QSize(40, played.height()));
    const auto filled = [&](const JourneyWidgets&) {
        return waveColours(program().screenshot().copy(leftEdge)).coloured > 400;
    };
    EXPECT_TRUE(program().waitUntil(filled, 120000)) << "the played part never fills";
    ASSERT_TRUE(program().setDeckPlaying(1, false)) << "deck 1 does not stop";
    EXPECT_TRUE(look("all four stems", fullColour, "colour > 10000 and > 40 x the grey"));
    setPad(3, false);
    sinceMute.start();
    ASSERT_TRUE(drawsTheStems({true, true, true, false}, "all but DRUMS"))
        << "the separation did not reach the played part";
    const auto partlyGrey = [&] { return now.coloured > 10000 && now.grey > 300 && now.grey * 40 > now.coloured; };
    EXPECT_TRUE(look("all but DRUMS", partlyGrey, "colour > 10000, grey > 300 and > 1/40 of the colour"));
    // The rest muted one by one: more grey and less colour with each.
    const char* const names[] = {"VOCALS", "MELODY", "BASS"};
    for (int pad = 2; pad >= 1; --pad) {
        const WaveColours before = now;
        setPad(pad, false);
        const QString playing = pad == 2 ? "VOCALS and MELODY" : "VOCALS";
        std::array<bool, 4> on {};
        for (int k = 0; k < pad; ++k)
            on[size_t(k)] = true;
        ASSERT_TRUE(drawsTheStems(on, playing))
            << "the waveform does not draw the stems with " << names[pad] << " muted";
        const auto greyer = [&] {
            return now.grey > before.grey * 6 / 5 && now.coloured * 10 < before.coloured * 9 && !fullColour();
        };
        EXPECT_TRUE(look(playing, greyer,
            QString("grey > 1.2 x %1 and colour < 0.9 x %2 (the step before)").arg(before.grey).arg(before.coloured)))
            << names[pad] << " muted as well";
    }
    const WaveColours before = now;
    setPad(0, false);
    ASSERT_TRUE(drawsTheStems({false, false, false, false}, "none"));
    EXPECT_TRUE(look("none", [&] { return silhouette() && now.coloured < before.coloured; },
        QString("grey > 1000 and > 4 x the colour (the line at zero), colour < %1").arg(before.coloured)));
    for (int pad = 0; pad < 4; ++pad)
        setPad(pad, true);
    ASSERT_TRUE(drawsTheStems({true, true, true, true}, "all four stems again"));
    EXPECT_TRUE(look("all four stems again", fullColour, "colour > 10000 and > 40 x the grey"));
}

// Settings -> VJING: a press on the chosen mode (Off, on this fresh profile) chooses none,
// which shows the title bar's visuals button; it opens the presets' window, whose picture
// moves while deck 1 plays. With Video loops chosen and no loops to play, the video window
// says what to do.
TEST_F(GridStemsJourney, VisualsShowThePresetsAndSayWhatLoopsNeed)
{
    ASSERT_TRUE(chooseVisualsMode("offButton")) << "the settings window did not close";
    ASSERT_TRUE(program().setDeckPlaying(1, true)) << "deck 1 does not play";
    const auto stopDeck = qScopeGuard([&] { program().setDeckPlaying(1, false); });
    const auto isVisualsWindow = [](const JourneyWidget& w) {
        return w.className.endsWith("AvsWindow") && !w.rect.isEmpty();
    };
    const auto noVisualsWindow
        = [&](const JourneyWidgets& list) { return std::none_of(list.begin(), list.end(), isVisualsWindow); };
    ASSERT_TRUE(setVisuals(true)) << "the visuals button does not light";
    // Its first frames on the software rasteriser may take minutes on a busy machine.
    const std::optional<JourneyWidget> window = program().waitFor(isVisualsWindow, 180000);
    ASSERT_TRUE(window.has_value()) << "no visuals window within 180 s";
    const auto closeVisuals = qScopeGuard([&] {
        if (noVisualsWindow(program().widgets()))
            return;
        setVisuals(false);
        program().waitUntil(noVisualsWindow, 60000);
    });
    const QSize half = window->rect.size() / 2;
    const QRect middle = QRect(window->rect.topLeft() + QPoint(half.width() / 2, half.height() / 2), half);
    pause(3000);
    const QImage first = program().screenshot().copy(middle);
    int differing = 0;
    QElapsedTimer watched;
    watched.start();
    while (differing <= 1000 && watched.elapsed() < 30000) {
        pause(500);
        differing = std::max(differing, differingPixels(first, program().screenshot().copy(middle)));
    }
    saveToGallery(program().screenshot(), "journey_visuals_no_mode");
    report("10", QString("pixels of the visuals' middle that changed while deck 1 plays, watched %1 s")
                     .arg(double(watched.elapsed()) / 1000.0, 0, 'f', 1),
        differing, "> 1000");
    EXPECT_GT(differing, 1000);
    EXPECT_TRUE(setVisuals(false)) << "the visuals button stays lit";
    EXPECT_TRUE(program().waitUntil(noVisualsWindow, 60000)) << "the visuals window stays on screen";

    // Video loops, with none downloaded or imported.
    ASSERT_TRUE(chooseVisualsMode("videoButton")) << "the settings window did not close";
    const auto offAgain = qScopeGuard([&] { chooseVisualsMode("offButton"); });
    const auto isText = [](QRgb p) {
        return qRed(p) > 150 && std::abs(qRed(p) - qGreen(p)) < 8 && std::abs(qRed(p) - qBlue(p)) < 8;
    };
    const QImage plain = program().screenshot();
    ASSERT_TRUE(setVisuals(true)) << "the visuals button does not light";
    // The message's light grey text on the black of the video window.
    int textPixels = 0;
    QImage shot;
    const bool says = program().waitUntil([&](const JourneyWidgets&) {
        shot = program().screenshotOf("Quvara Video");
        // Pixels that became light grey text: the message over the window's black (the main
        // window's own texts beneath it are covered, not counted).
        textPixels = 0;
        for (int y = 0; y < shot.height() && y < plain.height(); ++y)
            for (int x = 0; x < shot.width() && x < plain.width(); ++x)
                textPixels += isText(shot.pixel(x, y)) && !isText(plain.pixel(x, y)) ? 1 : 0;
        return textPixels > 400;
    }, 120000);
    saveToGallery(shot, "journey_video_no_loops");
    report("10", "light text pixels on screen while the video window plays no loop", textPixels, "> 400");
    EXPECT_TRUE(says) << "the video window says nothing";
    EXPECT_TRUE(setVisuals(false)) << "the visuals button stays lit";
    // The child ends with its window (a sanitized child on a busy machine takes a while); the
    // main window takes the clicks after that.
    EXPECT_TRUE(program().waitUntil(
        [&](const JourneyWidgets&) { return program().visibleWindows("Quvara Video").isEmpty(); }, 90000))
        << "the video window stays";
}

} // namespace quvara::test
