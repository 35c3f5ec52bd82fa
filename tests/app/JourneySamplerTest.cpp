// Sampler journeys through the real program: the layout with two samplers, a tone dropped
// from outside on a pad of deck 3 and heard on the master while every deck stands, a track
// row of the library dragged onto a pad, two slots swapped in the sample-pack editor and the
// pack saved and exported with the sampler's buttons, and the sampler's pages kept over a
// restart.
#include "JourneyDragSource.h"
#include "JourneyPresses.h"
#include "JourneyProgram.h"
#include "JourneyWidgetsMatch.h"

#include "support/WavFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace quvara::test {

namespace {

constexpr int kDeck = 3; // the first sampler deck of the layout
const char* const kDroppedTone = "pad-tone-3k"; // dropped from outside: 3 kHz
const char* const kRowTone = "row-tone-1k5"; // a row of the track table: 1.5 kHz

// A pad of deck 3: its play button (row 1 to 4 of slot 1 to 4).
bool isPad(const JourneyWidget& w, int slot, int row)
{
    return w.deck == kDeck * 1000 + slot && w.name == QString("sample%1_play_button").arg(row) && !w.rect.isEmpty();
}

// The name a pad shows: its label lies under its play button.
QString padName(const JourneyWidgets& list, int slot, int row)
{
    const JourneyWidget* pad = nullptr;
    for (const JourneyWidget& w : list)
        if (isPad(w, slot, row))
            pad = &w;
    if (!pad)
        return QString();
    for (const JourneyWidget& w : list)
        if (w.name == QString("sample%1Visual").arg(row) && !w.rect.isEmpty() && w.rect.contains(pad->centre()))
            return w.text;
    return QString();
}

} // namespace

class SamplerJourney : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = std::make_unique<JourneyProgram>();
        const QString home = s_program->home();
        s_written = writeSine(home + "/" + kDroppedTone + ".wav", 3000.0, 2.0, 0.5) && QDir().mkpath(home + "/Music")
            && writeSine(home + "/Music/" + kRowTone + ".wav", 1500.0, 2.0, 0.5);
        QElapsedTimer timer;
        timer.start();
        s_started = s_written && s_program->start();
        std::printf("[journey sampler] program start took %.1f s\n", double(timer.elapsed()) / 1000.0);
    }
    static void TearDownTestSuite() { s_program.reset(); }

    void SetUp() override
    {
        expectReady(program(), s_written, "the tones could not be written", s_started, s_answered);
    }

    void TearDown() override
    {
        if (s_started)
            closeDialogsLeftOpen();
    }

    JourneyProgram& program() { return *s_program; }
    void pause(int ms) { QThread::msleep(ulong(ms)); }

    JourneyWidget need(const QString& name, int deck = kAny, int timeoutMs = JourneyProgram::kWaitMs)
    {
        const std::optional<JourneyWidget> w = program().waitFor(
            [&](const JourneyWidget& x) { return x.name == name && (deck == kAny || x.deck == deck) && !x.rect.isEmpty(); },
            timeoutMs);
        EXPECT_TRUE(w.has_value()) << "no widget " << name.toStdString() << " of deck " << deck;
        return w.value_or(JourneyWidget {});
    }
    JourneyWidget needWhere(const std::function<bool(const JourneyWidget&)>& match, const char* what)
    {
        return needOnScreen(program(), match, what);
    }

    bool chooseLayout(const QString& name)
    {
        const auto isSelector = [](const JourneyWidget& w) { return w.name == "hLayoutSelection"; };
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::optional<JourneyWidget> selector = program().waitFor(isSelector, 5000);
            if (!selector)
                return false;
            if (selector->text == name)
                return true;
            program().click(*selector);
            const std::optional<JourneyWidget> row = program().waitFor(
                [&](const JourneyWidget& w) { return w.className == "row" && w.text == name && w.rect.top() < 200; }, 5000);
            if (!row)
                continue;
            program().click(row->centre());
            if (program().waitUntil([&](const JourneyWidgets& list) {
                    const JourneyWidget* w = findIn(list, "hLayoutSelection");
                    return w && w->text == name;
                }, 10000))
                return true;
        }
        return false;
    }

    // The pad once the layout has settled: where two dumps in a row show it.
    std::optional<JourneyWidget> settledPad(int slot, int row)
    {
        std::optional<JourneyWidget> pad;
        program().waitUntil([&](const JourneyWidgets& list) {
            for (const JourneyWidget& w : list) {
                if (isPad(w, slot, row)) {
                    const bool settled = pad && w.rect == pad->rect;
                    pad = w;
                    return settled;
                }
            }
            return false;
        }, 15000);
        return pad;
    }

    bool padNames(int slot, int row, const QString& name, int timeoutMs = 20000)
    {
        return program().waitUntil([&](const JourneyWidgets& list) { return padName(list, slot, row).contains(name); },
            timeoutMs);
    }

    // Presses a pad until the band of its tone rises by 30 dB on the master (three presses at
    // most: a press can be lost on a busy machine); the rise over the quiet before.
    double pressUntilHeard(int slot, int row, double lowHz, double highHz, int* presses)
    {
        const JourneySound before = program().listen(0.5);
        const double quiet = bandDb(before.mono(0, before.frames()), before.rate, lowHz, highHz);
        double tone = quiet;
        *presses = 0;
        while (*presses < 3 && tone - quiet < 30.0) {
            const std::optional<JourneyWidget> pad = program().waitFor([&](const JourneyWidget& w) { return isPad(w, slot, row); });
            if (!pad)
                break;
            program().click(*pad);
            ++*presses;
            const JourneySound after = program().listen(1.0);
            tone = bandDb(after.mono(0, after.frames()), after.rate, lowHz, highHz);
        }
        return tone - quiet;
    }

    // A pad stopped with a double click, as a person stops a looping sample.
    void stopPad(int slot, int row)
    {
        if (const std::optional<JourneyWidget> pad = program().waitFor([&](const JourneyWidget& w) { return isPad(w, slot, row); }))
            program().xdotool({"mousemove", "--sync", QString::number(pad->centre().x()), QString::number(pad->centre().y()),
                "click", "--repeat", "2", "--delay", "80", "1"});
        pause(500);
    }

    // The rows and buttons on screen, for a failure's message.
    std::string screenText()
    {
        std::string out;
        for (const JourneyWidget& w : program().widgets())
            if (!w.rect.isEmpty()
                && (w.className == "row" || w.className.contains("Button") || w.className == "QLabel" || w.deck == kDeck
                    || w.deck / 1000 == kDeck))
                out += "\n  " + w.className.toStdString() + " " + w.name.toStdString() + " (" + std::to_string(w.deck)
                    + "): " + w.text.toStdString();
        return out;
    }

    // Finder (the category strip's folder icon) -> Music in the tree, until the table lists
    // the row tone.
    bool openMusicFolder()
    {
        const auto treeRow = [&](const QString& text) {
            return program().waitFor(
                [&](const JourneyWidget& w) { return w.className == "row" && w.text == text && !w.rect.isEmpty(); }, 10000);
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::optional<JourneyWidget> music = treeRow("Music");
            if (!music) {
                const std::optional<JourneyWidget> finder = program().waitFor([](const JourneyWidget& w) {
                    return (w.tip == "Finder" || (w.className == "QLabel" && w.text == "Finder")) && !w.rect.isEmpty();
                }, 10000);
                if (!finder)
                    return false;
                program().click(*finder);
                music = treeRow("Music");
            }
            if (!music)
                continue;
            program().click(*music);
            if (program().waitFor([](const JourneyWidget& w) { return isTrackRow(w) && titleOf(w) == kRowTone; }, 20000))
                return true;
        }
        return false;
    }

    // `w` where the screen shows it: under openbox the program can believe the frameless save
    // question at the screen's top left while it shows centred, and a press where the program
    // lists a widget of it then misses. Its window is the first widget listed with its number.
    JourneyWidget placed(const JourneyWidget& w, const JourneyWidgets& list)
    {
        const auto top = std::find_if(list.begin(), list.end(), [&](const JourneyWidget& x) { return x.window == w.window; });
        if (top == list.end() || top->text.isEmpty())
            return w;
        const std::optional<QPoint> origin = program().windowOrigin(top->text, top->rect.size());
        JourneyWidget moved = w;
        if (origin)
            moved.rect.translate(*origin - top->rect.topLeft());
        return moved;
    }

    // Types `text` into the field named `name` as a person does: a click into it, and once
    // the field has the focus (a window manager hands a new dialog the focus late on a busy
    // machine, and keys typed before go to another window) everything in it selected and the
    // text typed; again while the field does not show it. True once it shows it; the tries
    // in `tries`.
    bool typeInto(const QString& name, const QString& text, int* tries = nullptr)
    {
        int attempt = 0;
        bool shown = false;
        while (attempt < 3 && !shown) {
            ++attempt;
            JourneyWidgets list;
            const bool listed = program().waitUntil([&](const JourneyWidgets& now) {
                list = now;
                return findIn(now, name) != nullptr;
            }, 10000);
            if (!listed)
                break;
            program().click(placed(*findIn(list, name), list));
            if (!program().waitUntil([&](const JourneyWidgets& dump) {
                    const JourneyWidget* field = findIn(dump, name);
                    return field && field->focus;
                }, 10000))
                continue;
            program().key("ctrl+a");
            program().type(text);
            shown = program().waitUntil([&](const JourneyWidgets& dump) {
                const JourneyWidget* field = findIn(dump, name);
                return field && field->text == text;
            }, 15000);
        }
        if (tries)
            *tries = attempt;
        return shown;
    }

    // Presses the button `button` of deck 3 until the widget `shown` of the dialog it opens
    // is on screen: a press a busy program lost opens nothing in half a minute (a modal
    // dialog that did open takes every later press off the main window). True once shown.
    bool openWith(const QString& button, const QString& shown, int* presses)
    {
        *presses = 0;
        while (*presses < 3) {
            const std::optional<JourneyWidget> at = program().waitFor(
                [&](const JourneyWidget& w) { return w.name == button && w.deck == kDeck && !w.rect.isEmpty(); }, 20000);
            if (!at)
                return false;
            program().click(*at);
            ++*presses;
            if (program().waitFor([&](const JourneyWidget& w) { return w.name == shown && !w.rect.isEmpty(); }, 30000))
                return true;
        }
        return false;
    }

    // A journey that stopped halfway can leave a dialog open, and the journeys after it would
    // start blocked by it: each modal window left is cancelled (its Cancel, else Escape),
    // the newest first, until none is left.
    void closeDialogsLeftOpen()
    {
        for (int round = 0; round < 6 && program().isRunning(); ++round) {
            const JourneyWidgets list = program().widgets();
            const JourneyWidget* dialog = nullptr;
            for (const JourneyWidget& w : list)
                if (w.modal && !w.rect.isEmpty() && (!dialog || w.window > dialog->window))
                    dialog = &w;
            if (!dialog)
                return;
            const int window = dialog->window;
            std::printf("[journey sampler] closing a dialog left open: %s %s\n", qPrintable(dialog->className),
                qPrintable(dialog->name));
            std::fflush(stdout);
            const JourneyWidget* cancel = nullptr;
            for (const JourneyWidget& w : list)
                if (w.window == window && w.className.contains("Button") && w.enabled && !w.rect.isEmpty()
                    && (w.name == "cancel" || w.name == "_cancelButton"
                        || QString(w.text).remove('&').compare("Cancel", Qt::CaseInsensitive) == 0))
                    cancel = &w;
            if (cancel)
                program().click(placed(*cancel, list));
            else
                program().key("Escape");
            program().waitUntil([&](const JourneyWidgets& now) {
                return std::none_of(now.begin(), now.end(),
                    [&](const JourneyWidget& w) { return w.window == window && w.modal && !w.rect.isEmpty(); });
            }, 15000);
        }
    }

    // The sample pack's description the program wrote under the profile, found by its folder.
    QString writtenPack(const QString& folderName)
    {
        QDirIterator it(program().home(), {"default.djs"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).dir().dirName() == folderName)
                return path;
        }
        return QString();
    }

    static inline std::unique_ptr<JourneyProgram> s_program;
    static inline bool s_written = false;
    static inline bool s_started = false;
    static inline bool s_answered = false;
};

// s1. A tone dropped from outside on a pad of deck 3 sounds on the master when the pad is
// pressed while neither deck 1 nor deck 2 plays.
TEST_F(SamplerJourney, PadSoundsWithEveryDeckStopped)
{
    ASSERT_TRUE(chooseLayout("2Decks Horizontal + 2 Samplers"));
    for (int deck = 1; deck <= 2; ++deck)
        ASSERT_TRUE(program().setDeckPlaying(deck, false)) << "deck " << deck << " does not stop";
    // Tried before it holds anything, as a person tries a pad: it stays silent and stays
    // ready for a sample.
    if (const std::optional<JourneyWidget> empty = settledPad(1, 1))
        program().click(*empty);
    pause(500);
    const QString wav = program().home() + "/" + kDroppedTone + ".wav";
    bool holds = false;
    std::vector<std::unique_ptr<DragSource>> sources; // each serves its drop while it lives
    for (int attempt = 0; attempt < 2 && !holds; ++attempt) {
        const std::optional<JourneyWidget> pad = settledPad(1, 1);
        ASSERT_TRUE(pad) << "no first pad on deck 3" << screenText();
        sources.push_back(std::make_unique<DragSource>(program(), wav, QRect(1500, 900, 160, 100)));
        DragSource& source = *sources.back();
        ASSERT_TRUE(source.waitReady()) << source.output().toStdString();
        ASSERT_TRUE(source.dropOn(QPoint(1580, 950), pad->centre())) << source.output().toStdString();
        holds = padNames(1, 1, kDroppedTone);
    }
    report("s1", "the pad names the dropped tone (1 = yes)", holds, "1");
    ASSERT_TRUE(holds) << screenText();
    pause(500);
    for (int deck = 1; deck <= 2; ++deck)
        EXPECT_FALSE(program().deckMoving(deck)) << "deck " << deck << " plays";
    int presses = 0;
    const double rise = pressUntilHeard(1, 1, 2900.0, 3100.0, &presses);
    report("s1", "presses of the pad until its tone sounded", presses, "<= 3");
    report("s1", "3 kHz band rise on the master with every deck stopped (dB)", rise, ">= 30");
    EXPECT_GE(rise, 30.0);
    stopPad(1, 1);
}

// s2. A row of the track table dragged onto a pad loads it there: the pad names it and plays it.
TEST_F(SamplerJourney, TrackRowDraggedOntoAPadLoadsIt)
{
    ASSERT_TRUE(chooseLayout("2Decks Horizontal + 2 Samplers"));
    ASSERT_TRUE(openMusicFolder()) << "the table does not list the music folder" << screenText();
    bool holds = false;
    int tries = 0;
    while (tries < 3 && !holds) {
        ++tries;
        const std::optional<JourneyWidget> row
            = program().waitFor([](const JourneyWidget& w) { return isTrackRow(w) && titleOf(w) == kRowTone; });
        ASSERT_TRUE(row) << "no row of the tone" << screenText();
        // Selected first, as a person picks the row before pulling it.
        program().click(QPoint(row->rect.left() + row->rect.width() / 4, row->centre().y()));
        pause(300);
        const std::optional<JourneyWidget> pad = settledPad(2, 1);
        ASSERT_TRUE(pad) << "no first pad of slot 2 on deck 3";
        program().drag(QPoint(row->rect.left() + row->rect.width() / 4, row->centre().y()), pad->centre());
        holds = padNames(2, 1, kRowTone, 15000);
    }
    report("s2", "drags until the pad named the row's track", tries, "<= 3");
    report("s2", "the pad names the dragged row (1 = yes)", holds, "1");
    ASSERT_TRUE(holds) << screenText();
    int presses = 0;
    const double rise = pressUntilHeard(2, 1, 1400.0, 1600.0, &presses);
    report("s2", "1.5 kHz band rise when the pad is pressed (dB)", rise, ">= 30");
    EXPECT_GE(rise, 30.0);
    stopPad(2, 1);
}

// s3. The sample-pack editor: a filled slot dragged onto an empty one swaps them, Ok puts the
// swap on the pads, and the save button (↓) saves the pack with the swap in it; the export
// button (↑) writes it as an archive.
TEST_F(SamplerJourney, SlotsSwappedInThePackEditorAndSaved)
{
    ASSERT_TRUE(chooseLayout("2Decks Horizontal + 2 Samplers"));
    ASSERT_TRUE(padNames(1, 1, kDroppedTone, 5000)) << "the dropped tone is not on its pad" << screenText();
    int presses = 0;
    ASSERT_TRUE(openWith("widget_24", "pushButtonSample1_1", &presses)) << "the pack editor does not open" << screenText();
    report("s3", "presses of the editor button until the editor opened", presses, "<= 3");
    const JourneyWidget from = need("pushButtonSample1_1");
    const JourneyWidget to = need("pushButtonSample1_3");
    EXPECT_EQ(from.text.toStdString(), kDroppedTone);
    EXPECT_TRUE(to.text.isEmpty()) << to.text.toStdString();
    bool swapped = false;
    for (int attempt = 0; attempt < 3 && !swapped; ++attempt) {
        program().drag(from.centre(), to.centre());
        swapped = program().waitUntil([&](const JourneyWidgets& list) {
            const JourneyWidget* a = findIn(list, "pushButtonSample1_1");
            const JourneyWidget* b = findIn(list, "pushButtonSample1_3");
            return a && b && a->text.isEmpty() && b->text == kDroppedTone;
        }, 5000);
    }
    report("s3", "the editor shows the two slots swapped (1 = yes)", swapped, "1");
    ASSERT_TRUE(swapped) << screenText();
    // Ok, again while the editor still shows it (a press a busy program lost).
    bool moved = false;
    for (int okClicks = 0; okClicks < 3 && !moved; ++okClicks) {
        const JourneyWidgets list = program().widgets();
        if (const JourneyWidget* ok = findIn(list, "apply"))
            program().click(placed(*ok, list));
        moved = program().waitUntil([&](const JourneyWidgets& now) {
            return padName(now, 1, 3).contains(kDroppedTone) && !padName(now, 1, 1).contains(kDroppedTone);
        }, 20000);
    }
    report("s3", "the pads show the swap after Ok (1 = yes)", moved, "1");
    ASSERT_TRUE(moved) << screenText();

    // ↓: the pack saved under a name of its own. The name is typed until its field shows it;
    // then Ok. A press a busy program lost leaves the question as it was, its name and its Ok
    // on screen (a taken one turns the question into a progress bar at once), and a person
    // presses Ok again.
    ASSERT_TRUE(openWith("widget_26", "_packNameLineEdit", &presses)) << "the save question does not open" << screenText();
    report("s3", "presses of the save button until its question opened", presses, "<= 3");
    int tries = 0;
    const bool named = typeInto("_packNameLineEdit", "Swapped Pack", &tries);
    report("s3", "tries until the question's name field showed the typed name", tries, "<= 3");
    ASSERT_TRUE(named) << "the pack's name field does not take the name" << screenText();
    QString saved;
    int okPresses = 0;
    QString pressedAt;
    const auto packWritten = [&](const JourneyWidgets&) { return !(saved = writtenPack("Swapped Pack")).isEmpty(); };
    while (saved.isEmpty()) {
        const JourneyWidgets list = program().widgets();
        const JourneyWidget* ok = findIn(list, "_confirmPushButton");
        if (!ok) { // taken: the pack thread writes the pack while the question shows its progress
            program().waitUntil(packWritten, 60000);
            break;
        }
        if (okPresses == 3)
            break;
        const JourneyWidget onScreen = placed(*ok, list);
        pressedAt = QString("%1,%2 (listed at %3,%4)")
                        .arg(onScreen.centre().x())
                        .arg(onScreen.centre().y())
                        .arg(ok->centre().x())
                        .arg(ok->centre().y());
        program().click(onScreen);
        ++okPresses;
        program().waitUntil([&](const JourneyWidgets& now) { return packWritten(now) || !findIn(now, "_confirmPushButton"); },
            30000);
    }
    report("s3", "presses of the question's Ok until the pack was saved", okPresses, "<= 3");
    ASSERT_FALSE(saved.isEmpty()) << "no Swapped Pack/default.djs under the profile; Ok last pressed at "
                                  << pressedAt.toStdString() << screenText()
                                  << program().log().right(4000).toStdString();
    // The question closes once the pack is whole.
    program().waitUntil([](const JourneyWidgets& now) { return !findIn(now, "_packNameLineEdit") && !findIn(now, "_progressBar"); },
        30000);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    ASSERT_TRUE(document.setContent(&file));
    QString firstCells;
    for (QDomElement sampler = document.documentElement().firstChildElement("sampler"); !sampler.isNull();
        sampler = sampler.nextSiblingElement("sampler"))
        if (sampler.attribute("idx") == "0")
            for (QDomElement sample = sampler.firstChildElement("sample"); !sample.isNull();
                sample = sample.nextSiblingElement("sample"))
                firstCells += sample.attribute("idx") + ":" + QFileInfo(sample.attribute("file")).completeBaseName() + " ";
    report("s3", "the saved pack holds the tone in cell 3 of slot 1 (1 = yes)", firstCells.contains(QString("2:") + kDroppedTone), "1");
    EXPECT_TRUE(firstCells.contains(QString("2:") + kDroppedTone)) << firstCells.toStdString();
    EXPECT_FALSE(firstCells.contains(QString("0:") + kDroppedTone)) << firstCells.toStdString();
    // Saved, the pack is the deck's: its pad keeps the tone.
    EXPECT_TRUE(padNames(1, 3, kDroppedTone)) << screenText();

    // ↑: the pack exported as an archive, to the file named in the save dialog. Return is
    // pressed again while the dialog still shows the name (a key a busy program lost).
    const QString archive = program().home() + "/exported.djz";
    ASSERT_TRUE(openWith("widget_25", "fileNameEdit", &presses)) << "the export's save dialog does not open" << screenText();
    report("s3", "presses of the export button until its save dialog opened", presses, "<= 3");
    const bool pathTyped = typeInto("fileNameEdit", archive, &tries);
    report("s3", "tries until the save dialog's name field showed the typed path", tries, "<= 3");
    ASSERT_TRUE(pathTyped) << "the save dialog's name field does not take the path" << screenText();
    const auto archiveWritten = [&](const JourneyWidgets& = {}) { return QFileInfo(archive).size() > 0; };
    int returns = 0;
    while (returns < 3) {
        const JourneyWidgets list = program().widgets();
        const JourneyWidget* field = findIn(list, "fileNameEdit");
        if (!field)
            break; // taken: the pack is being written into the archive
        // The path again, should the field have lost it or the focus (a completion popup).
        if ((field->text != archive || !field->focus) && !typeInto("fileNameEdit", archive))
            break;
        program().key("Return");
        ++returns;
        program().waitUntil([&](const JourneyWidgets& now) { return archiveWritten() || !findIn(now, "fileNameEdit"); },
            30000);
    }
    const bool written = program().waitUntil(archiveWritten, 60000);
    report("s3", "presses of Return in the save dialog", returns, "<= 3");
    report("s3", "the export wrote the archive (1 = yes)", written, "1");
    EXPECT_TRUE(written) << screenText();
}

// s4. The number of pages chosen for the sampler is kept over a restart.
TEST_F(SamplerJourney, PagesKeptOverARestart)
{
    ASSERT_TRUE(chooseLayout("2Decks Horizontal + 2 Samplers"));
    // 16 cells on one page -> 8 on each of two, with the pad count button of deck 3's panel
    // (the button sets the count of every sampler, so it carries no deck of its own).
    const std::optional<JourneyWidget> firstPad = settledPad(1, 1);
    ASSERT_TRUE(firstPad) << "no first pad on deck 3";
    const auto countButton = [&]() -> std::optional<JourneyWidget> {
        std::optional<JourneyWidget> nearest;
        for (const JourneyWidget& w : program().widgets())
            if (w.name == "_selectNumberOfVisibleSamples" && !w.rect.isEmpty()
                && (!nearest
                    || (w.centre() - firstPad->centre()).manhattanLength()
                        < (nearest->centre() - firstPad->centre()).manhattanLength()))
                nearest = w;
        return nearest;
    };
    bool two = false;
    for (int attempt = 0; attempt < 3 && !two; ++attempt) {
        const std::optional<JourneyWidget> count = countButton();
        ASSERT_TRUE(count) << "no pad count button on screen" << screenText();
        program().click(*count);
        if (const std::optional<JourneyWidget> entry = program().waitFor(
                [](const JourneyWidget& w) { return (w.className == "menuitem" || w.className == "row") && w.text.trimmed() == "8"; },
                5000))
            program().click(*entry);
        two = program().waitFor([](const JourneyWidget& w) { return w.name == "_showPage2Button" && w.deck == kDeck && !w.rect.isEmpty(); },
                  10000)
                  .has_value();
    }
    ASSERT_TRUE(two) << "deck 3 shows no second page" << screenText();

    ASSERT_TRUE(program().closeMainWindow());
    const int code = program().waitForExit(180000);
    report("s4", "exit code after closing", code, "0");
    ASSERT_EQ(code, 0) << program().log().toStdString();
    ASSERT_TRUE(program().start()) << program().log().toStdString();
    const bool kept = program().waitFor(
        [](const JourneyWidget& w) { return w.name == "_showPage2Button" && w.deck == kDeck && !w.rect.isEmpty(); }, 60000)
                          .has_value();
    report("s4", "deck 3 shows two pages after the restart (1 = yes)", kept, "1");
    EXPECT_TRUE(kept) << screenText();
    // The saved pack came back with the deck: its tone on page 2, cell 3 of slot 1.
    program().click(need("_showPage2Button", kDeck));
    EXPECT_TRUE(padNames(1, 3, kDroppedTone)) << screenText();
}

} // namespace quvara::test
