// Library journeys in the real program under Xvfb: the playlists tree's menus and buttons
// as a person uses them, on a profile of its own.
#include "JourneyProgram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace quvara::test {

namespace {

void report(const char* journey, const QString& what, double value, const QString& bound)
{
    std::printf("[journey %s] %s = %.3f (bound %s)\n", journey, qPrintable(what), value, qPrintable(bound));
    std::fflush(stdout);
}

std::function<bool(const JourneyWidget&)> treeRow(const QString& text)
{
    return [text](const JourneyWidget& w) { return w.className == "row" && w.text == text; };
}

std::function<bool(const JourneyWidget&)> menuItem(const QString& text)
{
    return [text](const JourneyWidget& w) { return w.className == "menuitem" && w.text == text; };
}

std::function<bool(const JourneyWidget&)> button(const QString& text)
{
    return [text](const JourneyWidget& w) { return w.className == "QPushButton" && w.text.trimmed() == text; };
}

// The track table's rows: the only rows whose text joins columns.
std::vector<JourneyWidget> trackRows(const JourneyWidgets& list)
{
    std::vector<JourneyWidget> rows;
    for (const JourneyWidget& w : list)
        if (w.className == "row" && w.text.count(" | ") >= 2 && w.rect.height() >= 8)
            rows.push_back(w);
    return rows;
}

// The stars drawn in a rating cell: the 16-pixel slots (one a star) where the cell's
// pixels stand out from its commonest colour, counted from the left until one is bare.
int starsIn(const QImage& shot, const QRect& cell)
{
    QHash<QRgb, int> counts;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (shot.rect().contains(x, y))
                ++counts[shot.pixel(x, y)];
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    int stars = 0;
    for (int slot = 0; slot < 5; ++slot) {
        int inked = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left() + slot * 16 + 1; x < cell.left() + slot * 16 + 15 && x <= cell.right(); ++x)
                if (shot.rect().contains(x, y) && contrastRatio(shot.pixel(x, y), ground) > 2.0)
                    ++inked;
        if (inked < 8)
            break;
        ++stars;
    }
    return stars;
}

} // namespace

class LibraryJourney : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = std::make_unique<JourneyProgram>();
        s_started = s_program->start();
    }
    static void TearDownTestSuite() { s_program.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_program->log().toStdString();
        ASSERT_TRUE(s_program->isRunning()) << s_program->log().toStdString();
        if (!s_noticeAnswered) {
            // The first start's stems notice stands over the window until answered.
            QString why;
            EXPECT_TRUE(program().answerFirstStartNotice(&why)) << why.toStdString();
            s_noticeAnswered = true;
        }
    }

    JourneyProgram& program() { return *s_program; }

    JourneyWidget needWhere(const std::function<bool(const JourneyWidget&)>& match, const char* what)
    {
        return needOnScreen(program(), match, what);
    }

    void pause(int ms) { QThread::msleep(ulong(ms)); }

    void rightClick(const JourneyWidget& w)
    {
        program().xdotool({"mousemove", "--sync", QString::number(w.centre().x()), QString::number(w.centre().y()),
            "click", "3"});
    }

    // Types `text` into the line edit of the question window titled `title` and presses
    // Return; false when the text never reached the field. On a bare display the question
    // may not hold the keyboard yet: a person clicks into it.
    bool answer(const QString& title, const QString& text)
    {
        JourneyWidget field;
        const bool shown = program().waitUntil([&](const JourneyWidgets& list) {
            for (const JourneyWidget& window : list) {
                if (window.text != title || window.className == "QLabel" || window.className == "menuitem")
                    continue;
                const auto edit = std::find_if(list.begin(), list.end(), [&](const JourneyWidget& w) {
                    return window.rect.contains(w.rect) && w.className == "QLineEdit" && !w.rect.isEmpty();
                });
                if (edit != list.end()) {
                    field = *edit;
                    return true;
                }
            }
            return false;
        });
        EXPECT_TRUE(shown) << "no question titled " << title.toStdString() << " with a name field";
        if (!shown)
            return false;
        if (!typeInto(field, title, text))
            return false;
        program().key("Return");
        return true;
    }

    // Types `text` into the line edit `field` of the window titled `title`; false when the
    // text never reached the field.
    bool typeInto(const JourneyWidget& field, const QString& title, const QString& text)
    {
        const auto inField = [&](const JourneyWidget& w) {
            return w.rect == field.rect && w.className == "QLineEdit" && w.text == text;
        };
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!title.isEmpty())
                program().xdotool({"search", "--onlyvisible", "--name", "^" + title + "$", "windowfocus", "--sync"});
            program().click(field);
            pause(300);
            program().key("ctrl+a");
            program().type(text);
            if (program().waitFor(inField, 10000))
                return true;
        }
        for (const JourneyWidget& w : program().widgets())
            if (w.className == "QLineEdit")
                std::printf("[journey] question \"%s\": a field holds \"%s\" at %d,%d\n", qPrintable(title),
                    qPrintable(w.text), w.rect.x(), w.rect.y());
        return false;
    }

    // Picks the entry `downs` rows below the top of the list `name` opens, as a person does
    // with the keyboard in the open list; true once the list shows `expected`.
    bool pick(const QString& name, int downs, const QString& expected)
    {
        const auto shows = [&](const JourneyWidget& w) { return w.name == name && w.text == expected; };
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (program().waitFor(shows, 1500))
                return true;
            program().click(needWhere([&](const JourneyWidget& w) { return w.name == name; }, "the list"));
            pause(700);
            program().key("Home");
            for (int i = 0; i < downs; ++i)
                program().key("Down");
            program().key("Return");
        }
        return program().waitFor(shows, 5000).has_value();
    }

    // Opens the right-click menu of the tree row `row` and chooses `entry`.
    void choose(const QString& row, const QString& entry)
    {
        const JourneyWidget target = needWhere(treeRow(row), "the tree row");
        rightClick(target);
        program().click(needWhere(menuItem(entry), "the menu entry"));
    }

    // Dismisses whatever question or menu a failed step left over the window.
    void tidy()
    {
        for (int i = 0; i < 4; ++i) {
            const JourneyWidgets list = program().widgets();
            const auto open = std::find_if(list.begin(), list.end(), [](const JourneyWidget& w) {
                return w.modal || w.className == "menuitem" || w.className == "RenameDlg"
                    || w.className == "ExportFormatPopup" || w.className == "QMessageBox";
            });
            // The export's dialog is not modal: its own Cancel or Close puts it away.
            const auto exporting = std::find_if(list.begin(), list.end(),
                [](const JourneyWidget& w) { return w.className.endsWith("PlaylistExportDialog"); });
            const auto away = exporting == list.end()
                ? list.end()
                : std::find_if(list.begin(), list.end(), [&](const JourneyWidget& w) {
                      return w.window == exporting->window && !w.rect.isEmpty()
                          && (w.name == "cancelButton" || (w.name == "okButton" && w.text.trimmed() == "Close"));
                  });
            if (open == list.end() && away == list.end())
                return;
            if (open != list.end())
                program().key("Escape");
            else
                program().click(*away);
            pause(500);
        }
    }

    static std::unique_ptr<JourneyProgram> s_program;
    static bool s_started;
    static bool s_noticeAnswered;
};

std::unique_ptr<JourneyProgram> LibraryJourney::s_program;
bool LibraryJourney::s_started = false;
bool LibraryJourney::s_noticeAnswered = false;

// 8d. A playlist made from the demo songs' menu is renamed, exported as M3U (the file lists
// its tracks), cleared and deleted after its question from its own right-click menu; a
// folder and a smart playlist are made with the header's button. No track file goes with
// the playlist.
TEST_F(LibraryJourney, PlaylistIsRenamedExportedClearedAndDeletedFromItsMenu)
{
    const auto guard = qScopeGuard([this] { tidy(); });
    program().click(needWhere(treeRow("Demo Songs"), "Demo Songs in the tree"));
    std::vector<JourneyWidget> demo;
    ASSERT_TRUE(program().waitUntil([&](const JourneyWidgets& list) {
        demo = trackRows(list);
        return demo.size() >= 2;
    })) << "Demo Songs lists no tracks";
    pause(1000);
    demo = trackRows(program().widgets());
    const int demoCount = int(demo.size());

    // Every demo track into a new playlist through the track menu.
    program().click(demo.front());
    program().key("ctrl+a");
    pause(500);
    rightClick(demo.front());
    program().click(needWhere(menuItem("Add to Playlist"), "the track menu's Add to Playlist"));
    program().click(needWhere(menuItem("New Playlist"), "Add to Playlist's New Playlist"));
    ASSERT_TRUE(answer("Name", "Opening Set")) << "the name did not reach the field";
    ASSERT_TRUE(program().waitFor(treeRow("Opening Set"))) << "the new playlist is not in the tree";
    program().click(needWhere(treeRow("Opening Set"), "the new playlist"));
    int listed = 0;
    program().waitUntil([&](const JourneyWidgets& list) {
        listed = int(trackRows(list).size());
        return listed == demoCount;
    }, 20000);
    report("8d", "tracks the new playlist lists", listed, QString::number(demoCount) + " (the demo songs)");
    ASSERT_EQ(listed, demoCount);

    // Rename.
    choose("Opening Set", "Rename");
    ASSERT_TRUE(answer("Rename Playlist", "Peak Hour")) << "the new name did not reach the field";
    const bool renamed = program().waitUntil([](const JourneyWidgets& list) {
        return std::any_of(list.begin(), list.end(), treeRow("Peak Hour"))
            && std::none_of(list.begin(), list.end(), treeRow("Opening Set"));
    }, 20000);
    report("8d", "the tree shows the new name only (1 = yes)", renamed, "1");
    ASSERT_TRUE(renamed);

    // Export as M3U, into the profile's Playlist folder the dialog offers.
    choose("Peak Hour", "Export");
    const JourneyWidget exportButton = needWhere([](const JourneyWidget& w) { return w.name == "okButton"; }, "the export's Export");
    QString destination;
    QString title;
    for (const JourneyWidget& w : program().widgets()) {
        if (w.window == exportButton.window && w.name == "destinationEdit")
            destination = w.text;
        if (w.window == exportButton.window && w.name == "titleEdit")
            title = w.text;
    }
    // The dialog starts on JSON; a person picks M3U from its format list.
    const auto m3uChosen = [&](const JourneyWidget& w) {
        return w.window == exportButton.window && w.name == "formatChooser" && w.text == "M3U";
    };
    // The choice is pressed in the open list. Keys would not do: where a click on the list
    // was lost, a Return goes to the dialog's own button under focus (the destination's
    // "...", whose folder question then holds the dialog).
    for (int attempt = 0; attempt < 3 && !program().waitFor(m3uChosen, 2000); ++attempt) {
        program().click(needWhere([&](const JourneyWidget& w) {
            return w.window == exportButton.window && w.name == "formatChooser";
        }, "the export's format list"));
        const std::optional<JourneyWidget> m3uRow = program().waitFor(
            [&](const JourneyWidget& w) {
                return w.window != exportButton.window && w.className == "row" && w.text.trimmed() == "M3U"
                    && !w.rect.isEmpty();
            },
            5000);
        if (m3uRow)
            program().click(*m3uRow);
    }
    ASSERT_TRUE(program().waitFor(m3uChosen, 5000)) << "M3U could not be chosen";
    std::printf("[journey 8d] export of \"%s\" into %s\n", qPrintable(title), qPrintable(destination));
    // The button says "Wait" while the export runs and "Close" once it is done; a warning
    // would come as a message box. A press a busy program takes while the format list is
    // still closing is lost, and a person presses again.
    const auto exportSays = [&](const JourneyWidget& w, const char* text) {
        return w.window == exportButton.window && w.name == "okButton" && w.text.trimmed() == text;
    };
    bool taken = false;
    for (int press = 0; press < 3 && !taken; ++press) {
        program().click(exportButton);
        taken = program().waitUntil(
            [&](const JourneyWidgets& list) {
                return std::any_of(list.begin(), list.end(), [&](const JourneyWidget& w) {
                    return exportSays(w, "Wait") || exportSays(w, "Close") || w.className == "QMessageBox";
                });
            },
            10000);
    }
    const std::optional<JourneyWidget> close
        = program().waitFor([&](const JourneyWidget& w) { return exportSays(w, "Close"); }, 60000);
    if (!close)
        for (const JourneyWidget& w : program().widgets())
            if (w.window == exportButton.window || w.className == "QMessageBox" || w.className == "QLabel")
                std::printf("[journey 8d] after Export: %s %s \"%s\" (window %d)\n", qPrintable(w.className),
                    qPrintable(w.name), qPrintable(w.text), w.window);
    EXPECT_TRUE(close) << "the export did not finish (its button took a press: " << taken << ")";
    if (close)
        program().click(*close);
    const QString m3u = QDir(destination).filePath(title + ".m3u");
    ASSERT_TRUE(QFileInfo(m3u).isFile()) << "no " << m3u.toStdString();
    QFile file(m3u);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList paths;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        const QString entry = line.trimmed();
        if (!entry.isEmpty() && !entry.startsWith('#'))
            paths << entry;
    }
    const int present = int(std::count_if(paths.begin(), paths.end(), [](const QString& p) { return QFileInfo(p).isFile(); }));
    report("8d", QFileInfo(m3u).fileName() + ": lines naming an existing track file", present,
        QString::number(demoCount) + " of " + QString::number(paths.size()));
    EXPECT_TRUE(QFileInfo(m3u).fileName().startsWith("Peak Hour")) << m3u.toStdString();
    EXPECT_EQ(present, demoCount);
    EXPECT_EQ(int(paths.size()), demoCount);

    // Clear: the playlist stays, empty.
    program().click(needWhere(treeRow("Peak Hour"), "the renamed playlist"));
    pause(1000);
    choose("Peak Hour", "Clear");
    int left = -1;
    program().waitUntil([&](const JourneyWidgets& list) {
        left = int(trackRows(list).size());
        return left == 0;
    }, 20000);
    report("8d", "tracks left after Clear", left, "0");
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(program().waitFor(treeRow("Peak Hour"), 5000)) << "Clear removed the playlist itself";

    // A folder from the header's button.
    program().click(needWhere(
        [](const JourneyWidget& w) { return w.name == "buttonOptions" && w.rect.width() > 4; }, "the header's create button"));
    program().click(needWhere(menuItem("Add Folder"), "the header menu's Add Folder"));
    ASSERT_TRUE(answer("Name", "Crates")) << "the folder name did not reach the field";
    const bool folder = program().waitFor(treeRow("Crates"), 20000).has_value();
    report("8d", "the new folder is in the tree (1 = yes)", folder, "1");
    EXPECT_TRUE(folder);

    // A smart playlist of one rule, BPM greater than 126: of the demo songs (124 and 128
    // BPM) it lists exactly the faster one.
    program().click(needWhere(
        [](const JourneyWidget& w) { return w.name == "buttonOptions" && w.rect.width() > 4; }, "the header's create button"));
    program().click(needWhere(menuItem("Add Smart Playlist"), "the header menu's Add Smart Playlist"));
    ASSERT_TRUE(typeInto(needWhere([](const JourneyWidget& w) { return w.name == "textName"; }, "the list's name field"),
        "Smart Playlist", "Fast Ones"));
    if (!program().waitFor([](const JourneyWidget& w) { return w.name == "comboRuleName"; }, 3000))
        program().click(needWhere([](const JourneyWidget& w) { return w.name == "buttonAddConnections"; }, "Add new rule"));
    ASSERT_TRUE(pick("comboRuleName", 1, "BPM")) << "BPM could not be chosen";
    ASSERT_TRUE(pick("comboRuleParam", 3, "Greater than")) << "Greater than could not be chosen";
    ASSERT_TRUE(typeInto(needWhere([](const JourneyWidget& w) { return w.name == "textRuleValue"; }, "the rule's value"),
        "Smart Playlist", "126"));
    program().click(needWhere([](const JourneyWidget& w) { return w.name == "okButton"; }, "the smart list's OK"));
    program().click(needWhere(treeRow("Fast Ones"), "the smart playlist in the tree"));
    std::vector<JourneyWidget> fast;
    program().waitUntil([&](const JourneyWidgets& list) {
        fast = trackRows(list);
        return fast.size() == 1 && fast.front().text.contains("Night Shift");
    }, 20000);
    report("8d", "tracks the smart playlist BPM > 126 lists", int(fast.size()), "1 (Night Shift, 128 BPM)");
    ASSERT_EQ(fast.size(), 1u);
    EXPECT_TRUE(fast.front().text.contains("Night Shift")) << fast.front().text.toStdString();

    // Delete after its question; the track files stay.
    choose("Peak Hour", "Delete");
    program().click(needWhere(button("Delete"), "the question's Delete"));
    const bool gone = program().waitUntil([](const JourneyWidgets& list) {
        return std::none_of(list.begin(), list.end(), treeRow("Peak Hour"));
    }, 20000);
    report("8d", "the playlist is gone after Delete (1 = yes)", gone, "1");
    EXPECT_TRUE(gone);
    const int kept = int(std::count_if(paths.begin(), paths.end(), [](const QString& p) { return QFileInfo(p).isFile(); }));
    report("8d", "track files still there after Delete", kept, QString::number(paths.size()));
    EXPECT_EQ(kept, int(paths.size()));
}

// 8e. A demo song the program analysed (and so rewrote its tags) is moved outside the
// program; Relocate finds it in its new folder, and deck 1 loads and plays it from there.
TEST_F(LibraryJourney, RelocateFindsATrackMovedAfterItsAnalysisAndItPlays)
{
    const auto guard = qScopeGuard([this] { tidy(); });
    QString original;
    for (QDirIterator it(program().home(), {"Quvara - Night Shift.mp3"}, QDir::Files | QDir::Hidden,
             QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        if (path.contains("Demo Copy"))
            original = path;
    }
    ASSERT_FALSE(original.isEmpty()) << "no copy of the demo song in the profile";
    // The size the song was shipped with; the profile's copy may have been rewritten already
    // by an earlier journey's work on it.
    const qint64 sizeBefore
        = QFileInfo(QFileInfo(QUVARA_BINARY).dir().filePath("../Resources/Demo/Quvara - Night Shift.mp3")).size();
    ASSERT_GT(sizeBefore, 0) << "the shipped demo song is not beside the program";
    const auto nightShift = [&] {
        std::optional<JourneyWidget> row;
        program().waitUntil([&](const JourneyWidgets& list) {
            for (const JourneyWidget& w : trackRows(list))
                if (w.text.contains("Night Shift"))
                    row = w;
            return row.has_value();
        });
        return row;
    };
    program().click(needWhere(treeRow("Demo Songs"), "Demo Songs in the tree"));
    std::optional<JourneyWidget> row = nightShift();
    ASSERT_TRUE(row) << "Demo Songs does not list Night Shift";
    program().click(*row);
    rightClick(*row);
    program().click(needWhere(menuItem("Analyze"), "the track menu's Analyze"));
    program().click(needWhere(menuItem("All"), "Analyze's All"));
    QElapsedTimer clock;
    clock.start();
    while (QFileInfo(original).size() == sizeBefore && clock.elapsed() < 180000)
        pause(500);
    // The tags written whole: the size holds for a few seconds.
    for (qint64 last = -1; QFileInfo(original).size() != last && clock.elapsed() < 200000;) {
        last = QFileInfo(original).size();
        pause(3000);
    }
    const qint64 sizeAfter = QFileInfo(original).size();
    report("8e", QString("file size as shipped and after the analysis (bytes): %1 ->").arg(sizeBefore), double(sizeAfter),
        "changed");
    ASSERT_NE(sizeAfter, sizeBefore) << "the analysis did not rewrite the file's tags";

    const QString folder = program().home() + "/Moved Music";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString moved = folder + "/" + QFileInfo(original).fileName();
    ASSERT_TRUE(QFile::rename(original, moved));

    // Relocate asks for the folder to search. A press of the menu entry a busy program loses
    // leaves no question on screen, and a person opens the menu again.
    const auto pathField = [](const JourneyWidget& w) { return w.name == "fileNameEdit" && !w.rect.isEmpty(); };
    std::optional<JourneyWidget> path;
    for (int attempt = 0; attempt < 3 && !path; ++attempt) {
        row = nightShift();
        ASSERT_TRUE(row);
        program().click(*row);
        rightClick(*row);
        program().click(needWhere(menuItem("Relocate"), "the track menu's Relocate"));
        path = program().waitFor(pathField, 20000);
        const JourneyWidgets list = program().widgets();
        if (!path && std::any_of(list.begin(), list.end(), [](const JourneyWidget& w) { return w.modal; }))
            path = program().waitFor(pathField, 60000);
        if (!path) {
            for (const JourneyWidget& w : program().widgets()) {
                const bool window
                    = w.rect.width() > 100 && (w.modal || w.className.contains("Dialog") || w.className == "menuitem");
                if (window || (w.className == "row" && w.lit))
                    std::printf("[journey 8e] no folder question yet: %s \"%s\"%s\n", qPrintable(w.className),
                        qPrintable(w.text), w.lit ? " (selected)" : (w.modal ? " (modal)" : ""));
            }
            std::printf("[journey 8e] the song's file: %s at its first place (%lld bytes), %s where it was moved\n",
                QFileInfo::exists(original) ? "present" : "absent", QFileInfo(original).size(),
                QFileInfo::exists(moved) ? "present" : "absent");
            for (const JourneyWidget& w : program().widgets())
                if (w.text.contains("relocat", Qt::CaseInsensitive) || w.text.contains("missing", Qt::CaseInsensitive))
                    std::printf("[journey 8e] on screen: %s \"%s\"\n", qPrintable(w.className), qPrintable(w.text));
            const QStringList lines = program().log().split('\n');
            for (qsizetype i = std::max<qsizetype>(0, lines.size() - 15); i < lines.size(); ++i)
                std::printf("[journey 8e] program: %s\n", qPrintable(lines[i]));
            tidy();
        }
    }
    ASSERT_TRUE(path) << "nothing on screen is the folder question's path field";
    ASSERT_TRUE(typeInto(*path, QString(), folder)) << "the folder did not reach the field";
    program().key("Return");
    // The search runs in the relocation panel, which closes by itself once it is done; the
    // track then plays from its new place (below).
    const bool done = program().waitUntil([](const JourneyWidgets& list) {
        return std::none_of(list.begin(), list.end(), [](const JourneyWidget& w) {
            return w.name == "RelocateWidget" && !w.rect.isEmpty();
        });
    }, 60000);
    report("8e", "the relocation panel closed after its search (1 = yes)", done, "1");
    EXPECT_TRUE(done);

    // Deck 1 (paused, holding the other demo song) loads the relocated track and plays it.
    program().click(needWhere(treeRow("Demo Songs"), "Demo Songs in the tree"));
    row = nightShift();
    ASSERT_TRUE(row);
    program().click(*row);
    program().key("shift+Left");
    const bool loaded = program().waitFor([](const JourneyWidget& w) {
        return w.name == "song_title_deck1" && w.deck == 1 && w.text.contains("Night Shift");
    }).has_value();
    report("8e", "deck 1 shows the relocated track (1 = yes)", loaded, "1");
    ASSERT_TRUE(loaded);
    const bool playing = program().setDeckPlaying(1, true);
    report("8e", "deck 1 plays after its play button (1 = yes)", playing, "1");
    EXPECT_TRUE(playing);
    const JourneySound sound = program().listen(2.0);
    const double level = rmsDb(sound.mono(0, sound.frames()));
    report("8e", QString("master level while deck 1 plays the relocated track (dBFS, %1 frames)").arg(sound.frames()),
        level, "> -40");
    EXPECT_GT(level, -40.0);
    EXPECT_TRUE(program().setDeckPlaying(1, false)) << "deck 1 did not stop";
}

// 8f. A rating set with the stars of the track table's Rating column (shown from the header's
// menu) is kept: after the program is closed and started again the row shows the same stars.
// The other demo song's copy was moved away by 8e, and a start copies the demo songs again.
TEST_F(LibraryJourney, ARatingSetWithTheStarsIsShownAfterARestart)
{
    const auto guard = qScopeGuard([this] { tidy(); });
    // Where the Rating column crosses the row of the demo song, once both are on screen.
    const auto ratingCell = [&](QRect* cell) {
        return program().waitUntil([&](const JourneyWidgets& list) {
            const auto header = std::find_if(list.begin(), list.end(), [](const JourneyWidget& w) {
                return w.className.endsWith("TrackHeaderView") && !w.rect.isEmpty();
            });
            if (header == list.end())
                return false;
            const auto section = std::find_if(list.begin(), list.end(), [&](const JourneyWidget& w) {
                return w.className == "section" && w.text.compare("Rating", Qt::CaseInsensitive) == 0
                    && header->rect.intersects(w.rect);
            });
            const std::vector<JourneyWidget> rows = trackRows(list);
            const auto row = std::find_if(rows.begin(), rows.end(), [](const JourneyWidget& w) {
                return w.text.contains("First Light");
            });
            if (section == list.end() || row == rows.end())
                return false;
            *cell = QRect(QPoint(section->rect.left(), row->rect.top()), QPoint(section->rect.right(), row->rect.bottom()));
            return cell->width() >= 16 && header->rect.contains(section->rect);
        }, 20000);
    };
    QRect cell;
    // The stars the cell shows, watched for a while until they are the expected count.
    const auto starsShown = [&](int expected) {
        int shown = 0;
        for (int attempt = 0; attempt < 20 && shown != expected; ++attempt) {
            pause(500);
            if (ratingCell(&cell))
                shown = starsIn(program().screenshot(), cell);
        }
        return shown;
    };
    // The header's menu shows a column or hides it, as a person makes room for the Rating
    // column (it comes last, beyond the table's right edge, when first shown).
    const auto toggleColumn = [&](const QString& title) {
        rightClick(needWhere([](const JourneyWidget& w) { return w.className.endsWith("TrackHeaderView"); },
            "the track table's header"));
        program().click(needWhere([&](const JourneyWidget& w) {
            return w.className == "menuitem" && w.text.compare(title, Qt::CaseInsensitive) == 0;
        }, "the header menu's entry"));
        pause(500);
    };
    const auto sectionShown = [&](const QString& title) {
        const JourneyWidgets list = program().widgets();
        return std::any_of(list.begin(), list.end(), [&](const JourneyWidget& w) {
            return w.className == "section" && w.text.compare(title, Qt::CaseInsensitive) == 0;
        });
    };
    const auto bringRatingIntoView = [&] {
        if (ratingCell(&cell))
            return;
        if (!sectionShown("Rating"))
            toggleColumn("Rating");
        for (const char* wide : {"Cover Image", "First Seen"})
            if (!ratingCell(&cell) && sectionShown(wide))
                toggleColumn(wide);
    };
    program().click(needWhere(treeRow("Demo Songs"), "Demo Songs in the tree"));
    bringRatingIntoView();
    if (!ratingCell(&cell))
        for (const JourneyWidget& w : program().widgets())
            if (w.className == "section" || w.className.endsWith("TrackHeaderView") || w.className.endsWith("TrackListView")
                || w.text.contains("First Light"))
                std::printf("[journey 8f] %s \"%s\" at %d,%d %dx%d\n", qPrintable(w.className), qPrintable(w.text),
                    w.rect.x(), w.rect.y(), w.rect.width(), w.rect.height());
    ASSERT_TRUE(ratingCell(&cell)) << "the Rating column or the demo song's row is not on screen";
    report("8f", QString("Rating cell width (pixels) at %1,%2").arg(cell.x()).arg(cell.y()), cell.width(), ">= 16");

    // A person double-clicks the stars, moves to the third and clicks.
    const QPoint star(cell.left() + 40, cell.center().y());
    program().xdotool({"mousemove", "--sync", QString::number(cell.left() + 8), QString::number(star.y()), "click",
        "--repeat", "2", "--delay", "120", "1"});
    pause(700);
    program().xdotool({"mousemove", "--sync", QString::number(star.x() - 2), QString::number(star.y()), "sleep", "0.2",
        "mousemove", "--sync", QString::number(star.x()), QString::number(star.y()), "sleep", "0.3", "click", "1"});
    // Out of the cell, so no hover or editor stands over the stars.
    program().click(needWhere(treeRow("Demo Songs"), "Demo Songs in the tree"));
    int shown = starsShown(3);
    report("8f", "stars in the Rating cell after the click on the third", shown, "3");
    ASSERT_EQ(shown, 3);

    const auto columnTitles = [](const JourneyWidgets& list) {
        QStringList titles;
        for (const JourneyWidget& w : list)
            if (w.className == "section" && !w.text.isEmpty())
                titles << w.text;
        titles.sort();
        return titles;
    };
    const QStringList before = columnTitles(program().widgets());

    // Closed and started again on the same profile.
    ASSERT_TRUE(program().closeMainWindow());
    const int code = program().waitForExit(180000);
    report("8f", "exit code after closing", code, "0");
    ASSERT_EQ(code, 0) << program().log().toStdString();
    // What the library kept, as the next start reads it.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "journey-8f");
        db.setDatabaseName(program().home() + "/Documents/Quvara/Quvara.db");
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec("SELECT absolutepath, rating FROM tracks WHERE absolutepath LIKE '%First Light%'"));
        int stored = 0;
        while (query.next()) {
            std::printf("[journey 8f] library row %s: rating %s\n", qPrintable(query.value(0).toString()),
                qPrintable(query.value(1).toString()));
            stored = std::max(stored, query.value(1).toInt());
        }
        report("8f", "rating the library stored for the demo song", stored, "3");
        EXPECT_EQ(stored, 3);
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("journey-8f");
    ASSERT_TRUE(program().start()) << program().log().toStdString();
    if (program().waitFor([](const JourneyWidget& w) { return w.text.contains("STEMs requires", Qt::CaseInsensitive); },
            5000)) {
        EXPECT_TRUE(program().answerFirstStartNotice());
    }
    program().click(needWhere(treeRow("Demo Songs"), "Demo Songs in the tree"));
    // The columns chosen before are the table's columns again.
    QStringList after;
    const bool kept = program().waitUntil([&](const JourneyWidgets& list) {
        after = columnTitles(list);
        return after == before;
    }, 90000);
    if (!kept)
        std::printf("[journey 8f] columns before the restart: %s; after: %s\n", qPrintable(before.join(", ")),
            qPrintable(after.join(", ")));
    report("8f", "the columns chosen before the restart are shown after it (1 = yes)", kept, "1");
    bringRatingIntoView();
    shown = starsShown(3);
    report("8f", "stars in the Rating cell after the restart", shown, "3");
    EXPECT_EQ(shown, 3);
}

} // namespace quvara::test
