// Journeys about what the program does to the person's files, on a program of their own: the
// about page's release notes offer nothing to choose, and with "Write ID3 Tags" set to No an
// edited, cued and analysed track's file is left as it was while the library keeps the edits.
#include "JourneyProgram.h"
#include "JourneyWidgetsMatch.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace quvara::test {

namespace {

const JourneyWidget* findIn(const JourneyWidgets& list, const std::function<bool(const JourneyWidget&)>& match)
{
    for (const JourneyWidget& w : list)
        if (!w.rect.isEmpty() && match(w))
            return &w;
    return nullptr;
}

std::function<bool(const JourneyWidget&)> named(const QString& name, int deck = -100)
{
    return [=](const JourneyWidget& w) { return w.name == name && (deck == -100 || w.deck == deck); };
}

std::function<bool(const JourneyWidget&)> showing(const QString& text)
{
    return [=](const JourneyWidget& w) { return w.text.trimmed() == text; };
}

bool isSettingsTab(const JourneyWidget& w)
{
    return w.className == "tab" && w.name == "settingsTabBar";
}

// The audio files of a folder tree with a digest of each one's bytes.
QMap<QString, QByteArray> fileDigests(const QString& folder)
{
    QMap<QString, QByteArray> digests;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(".xml") || path.endsWith(".png") || path.endsWith(".jpg"))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            digests.insert(path, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    return digests;
}

} // namespace

class JourneyFiles : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = std::make_unique<JourneyProgram>();
        // The update catalogue on 127.0.0.1, its release already skipped and its news already
        // read, so that nothing is offered at the start; "Write ID3 Tags" chosen No.
        s_services = std::make_unique<QProcess>();
        s_services->start(QUVARA_MOCK_SERVICES);
        QString base;
        QElapsedTimer timer;
        timer.start();
        QString printed;
        while (base.isEmpty() && timer.elapsed() < 30000 && s_services->waitForReadyRead(1000)) {
            printed += QString::fromUtf8(s_services->readAllStandardOutput());
            base = QRegularExpression("<update-catalogue-url>([^<]+)</update-catalogue-url>").match(printed).captured(1);
        }
        const QString documents = s_program->home() + "/Documents/Quvara";
        QDir().mkpath(documents);
        {
            QFile config(documents + "/config.xml");
            if (!base.isEmpty() && config.open(QIODevice::WriteOnly))
                s_catalogue = config.write(
                                  QString("<config><general><update-catalogue-url>%1</update-catalogue-url></general>"
                                          "<about><latest_version>9.0</latest_version><news-id>1</news-id></about>"
                                          "<browser><write-tags>0</write-tags></browser>"
                                          "</config>")
                                      .arg(base)
                                      .toUtf8())
                    > 0;
        }
        s_started = s_program->start();
    }
    static void TearDownTestSuite()
    {
        s_program.reset();
        if (s_services) {
            s_services->kill();
            s_services->waitForFinished(5000);
            s_services.reset();
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_program->log().toStdString();
        ASSERT_TRUE(s_program->isRunning()) << s_program->log().toStdString();
        answerFirstStartNotice();
    }

    JourneyProgram& program() { return *s_program; }

    JourneyWidget need(const std::function<bool(const JourneyWidget&)>& match, const char* what,
        int timeoutMs = JourneyProgram::kWaitMs)
    {
        const std::optional<JourneyWidget> w
            = program().waitFor([&](const JourneyWidget& x) { return !x.rect.isEmpty() && match(x); }, timeoutMs);
        EXPECT_TRUE(w.has_value()) << "nothing on screen is " << what;
        return w.value_or(JourneyWidget {});
    }
    QString textOf(const QString& name, int deck)
    {
        const JourneyWidgets list = program().widgets();
        const JourneyWidget* w = findIn(list, named(name, deck));
        return w ? w->text : QString();
    }

    // The stems notice of the first start is modal; it is answered once.
    void answerFirstStartNotice()
    {
        if (s_noticeAnswered)
            return;
        const auto isNotice = [](const JourneyWidget& w) { return w.text.contains("STEMs requires", Qt::CaseInsensitive); };
        const std::optional<JourneyWidget> notice = program().waitFor(isNotice);
        s_noticeAnswered = true;
        if (!notice)
            return;
        const JourneyWidgets list = program().widgets();
        const JourneyWidget* ok = nullptr;
        for (const JourneyWidget& w : list)
            if (w.text.trimmed() == "OK" && !w.rect.isEmpty()
                && (!ok
                    || (w.centre() - notice->centre()).manhattanLength()
                        < (ok->centre() - notice->centre()).manhattanLength()))
                ok = &w;
        ASSERT_TRUE(ok) << "the stems notice has no OK button";
        program().click(*ok);
        ASSERT_TRUE(program().waitUntil(
            [&](const JourneyWidgets& now) { return std::none_of(now.begin(), now.end(), isNotice); }));
    }

    // The settings window is on the tab titled `title` (any case) and shows `widget`.
    bool waitForPage(const QString& title, const QString& widget)
    {
        return program().waitUntil([&](const JourneyWidgets& list) {
            const JourneyWidget* tab = findIn(list, [](const JourneyWidget& w) { return isSettingsTab(w) && w.lit; });
            return tab && tab->text.compare(title, Qt::CaseInsensitive) == 0 && findIn(list, named(widget));
        });
    }
    // The browser page, from the gear, or from its tab when an earlier journey left the
    // window open.
    bool openBrowserSettings()
    {
        if (findIn(program().widgets(), isSettingsTab))
            return showTab("BROWSER", "label_Browser_Details");
        program().click(need([](const JourneyWidget& w) { return w.tip == "Browser settings"; }, "the browser's gear"));
        return waitForPage("BROWSER", "label_Browser_Details");
    }
    // The program's log lines that mention `word`.
    std::string logLines(const QString& word)
    {
        QStringList lines;
        for (const QString& line : program().log().split('\n'))
            if (line.contains(word, Qt::CaseInsensitive))
                lines << line;
        return lines.join('\n').toStdString();
    }
    bool showTab(const QString& title, const QString& widget)
    {
        program().click(need(
            [&](const JourneyWidget& w) { return isSettingsTab(w) && w.text.compare(title, Qt::CaseInsensitive) == 0; },
            "the settings tab"));
        return waitForPage(title, widget);
    }
    // The page's OK; true once the settings window is gone.
    bool pressOk()
    {
        program().click(need(
            [](const JourneyWidget& w) { return w.className == "QPushButton" && w.text.trimmed() == "OK"; }, "OK"));
        return program().waitUntil([](const JourneyWidgets& now) {
            return !findIn(now, [](const JourneyWidget& w) { return isSettingsTab(w); })
                && findIn(now, named("play_button_deck1", 1));
        });
    }

    static std::unique_ptr<JourneyProgram> s_program;
    static std::unique_ptr<QProcess> s_services;
    static bool s_started;
    static bool s_catalogue;
    static bool s_noticeAnswered;
};

std::unique_ptr<JourneyProgram> JourneyFiles::s_program;
std::unique_ptr<QProcess> JourneyFiles::s_services;
bool JourneyFiles::s_started = false;
bool JourneyFiles::s_catalogue = false;
bool JourneyFiles::s_noticeAnswered = false;

// 1. The about page's "What's new" opens the release notes with their close button and no
// UPDATE, Remind me later or Skip the release.
TEST_F(JourneyFiles, AboutPageReleaseNotesShowOnlyTheNotes)
{
    ASSERT_TRUE(s_catalogue) << "quvara_mock_services printed no catalogue address";
    ASSERT_TRUE(openBrowserSettings());
    ASSERT_TRUE(showTab("ABOUT", "releaseNotes"));
    const JourneyWidget notes = need(showing("What's new in version 9.0"), "the release-notes link");
    if (notes.rect.isEmpty()) {
        const JourneyWidgets list = program().widgets();
        const JourneyWidget* link = findIn(list, named("releaseNotes"));
        FAIL() << "the link shows \"" << (link ? link->text.toStdString() : "(none)") << "\"; update log:\n"
               << logLines("update") << "\n" << logLines("catalogue");
    }
    program().click(notes);
    const JourneyWidget title = need(showing("RELEASE NOTE - [9.0]"), "the release notes' title");
    const JourneyWidgets list = program().widgets();
    int choices = 0;
    for (const char* choice : {"UPDATE", "Remind me later", "Skip the release"})
        if (const JourneyWidget* shown = findIn(list, showing(choice))) {
            ++choices;
            ADD_FAILURE() << choice << " is on screen at " << shown->rect.x() << "," << shown->rect.y();
        }
    report("f1", "choice buttons on the about page's release notes", choices, "0");
    const JourneyWidget* close = findIn(list, [](const JourneyWidget& w) { return w.tip == "Close"; });
    report("f1", "the release notes show a close button (1 = yes)", close != nullptr, "1");
    ASSERT_TRUE(close);
    program().click(*close);
    EXPECT_TRUE(program().waitUntil(
        [&](const JourneyWidgets& now) { return !findIn(now, showing(title.text.trimmed())); }))
        << "the release notes stayed after their close button";
    EXPECT_TRUE(pressOk());
    // Nothing there stored the release as skipped beyond what the profile held.
    QFile config(program().home() + "/Documents/Quvara/config.xml");
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_EQ(config.readAll().count("<latest_version>9.0</latest_version>"), 1);
}

// 2. A profile whose "Write ID3 Tags" is No (the browser page shows it so): the track on
// deck 1 is renamed in the list, given a hot cue and analysed, the program quits, and every
// demo file is byte for byte the copy of the program's own, while the library holds the new
// title and the cue.
TEST_F(JourneyFiles, WriteTagsNoLeavesTheFilesAndTheLibraryKeepsTheEdits)
{
    ASSERT_TRUE(openBrowserSettings());
    const JourneyWidgets page = program().widgets();
    const auto choice = [&](const char* name) {
        for (const JourneyWidget& w : page)
            if (w.name == name)
                return w.lit;
        ADD_FAILURE() << "the page has no " << name;
        return false;
    };
    EXPECT_TRUE(choice("radioWriteTagsNo"));
    EXPECT_FALSE(choice("radioWriteTagsYes"));
    ASSERT_TRUE(pressOk());

    // The copies the first start made of the program's demo tracks.
    const QString demo = program().home() + "/Documents/Quvara/Demo Copy";
    const QString shipped = QFileInfo(QUVARA_BINARY).absolutePath() + "/../Resources/Demo";
    const QMap<QString, QByteArray> originals = fileDigests(shipped);
    ASSERT_FALSE(originals.isEmpty()) << "no demo files in " << shipped.toStdString();

    // The deck's track in the Demo Songs list: its title edited in place.
    const QString deckTitle = textOf("song_title_deck1", 1).trimmed();
    ASSERT_FALSE(deckTitle.isEmpty());
    program().click(need(
        [](const JourneyWidget& w) { return w.className == "row" && w.text == "Demo Songs"; }, "the Demo Songs list"));
    const auto titleOf = [](const JourneyWidget& row) { return row.text.section(" | ", 0, 0).trimmed(); };
    const auto trackRow = [&](const QString& title) {
        return [=](const JourneyWidget& w) {
            return w.className == "row" && w.text.count(" | ") >= 2 && !title.isEmpty() && titleOf(w) == title;
        };
    };
    const QString edited = "Renamed Without Tags";
    const JourneyWidget row = need(
        [&](const JourneyWidget& w) { return trackRow(titleOf(w))(w) && deckTitle.contains(titleOf(w)); },
        "the deck's track in Demo Songs");
    // The default columns are the icon, the cover, the number, then the title.
    const QPoint titleCell(row.rect.left() + row.rect.width() / 4, row.centre().y());
    program().click(titleCell);
    program().xdotool({"mousemove", "--sync", QString::number(titleCell.x()), QString::number(titleCell.y()), "click",
        "--repeat", "2", "--delay", "80", "1"});
    QThread::msleep(800);
    program().key("ctrl+a");
    program().type(edited);
    program().key("Return");
    const bool renamed = program().waitFor(trackRow(edited), 20000).has_value();
    report("f2", "the list shows the edited title (1 = yes)", renamed, "1");
    ASSERT_TRUE(renamed);

    // A hot cue away from the start, and the analysis of the selected row.
    for (const JourneyWidget& w : program().widgets())
        if (w.name == "hGlobalWaveform" && w.rect.center().x() < 960) {
            program().click(QPoint(w.rect.left() + w.rect.width() / 3, w.centre().y()));
            break;
        }
    QThread::msleep(500);
    program().click(need(named("pad0_1", 1), "hot cue 1 of deck 1"));
    // The row's menu: Analyze, All; the library's stop button shows while it runs.
    const JourneyWidget editedRow = need(trackRow(edited), "the edited row");
    program().xdotool({"mousemove", "--sync", QString::number(titleCell.x()), QString::number(editedRow.centre().y()),
        "click", "3"});
    const auto menuItem = [](const QString& text) {
        return [=](const JourneyWidget& w) { return w.className == "menuitem" && w.text == text; };
    };
    const JourneyWidget analyze = need(menuItem("Analyze"), "the row menu's Analyze");
    program().xdotool({"mousemove", "--sync", QString::number(analyze.centre().x()), QString::number(analyze.centre().y()),
        "sleep", "0.4"});
    program().click(need(menuItem("All"), "Analyze, All"));
    const auto stopShown = [](const JourneyWidgets& now) {
        return findIn(now, [](const JourneyWidget& w) { return w.tip == "Stop analyze"; }) != nullptr;
    };
    const bool started = program().waitUntil(stopShown, 20000);
    std::printf("[journey f2] the analysis showed its stop button: %d\n", int(started));
    EXPECT_TRUE(program().waitUntil([&](const JourneyWidgets& now) { return !stopShown(now); }, 300000))
        << "the analysis did not end";

    ASSERT_TRUE(program().closeMainWindow());
    const int code = program().waitForExit(180000);
    report("f2", "exit code after closing", code, "0");
    EXPECT_EQ(code, 0) << program().log().toStdString();

    const QMap<QString, QByteArray> after = fileDigests(demo);
    int changed = 0;
    int compared = 0;
    for (auto it = originals.cbegin(); it != originals.cend(); ++it) {
        const QString copy = QDir(demo).filePath(QDir(shipped).relativeFilePath(it.key()));
        if (!after.contains(copy))
            continue;
        ++compared;
        if (after.value(copy) != it.value()) {
            ++changed;
            ADD_FAILURE() << "changed: " << copy.toStdString();
        }
    }
    report("f2", "demo files compared with the program's own", compared, ">= 2");
    EXPECT_GE(compared, 2);
    report("f2", "demo files that differ from the program's own", changed, "0");
    QStringList hidden = QDir(demo).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\."));
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(", ").toStdString();

    // The library kept the edits: the stored rows as the next start reads them.
    int titled = 0;
    int cues = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "journey-library");
        db.setDatabaseName(program().home() + "/Documents/Quvara/Quvara.db");
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        query.prepare("SELECT t.absolutepath, (SELECT COUNT(*) FROM trackCues c WHERE c.trackId = t.absolutepath) "
                      "FROM tracks t WHERE t.title = ?");
        query.addBindValue(edited);
        ASSERT_TRUE(query.exec());
        while (query.next()) {
            ++titled;
            cues += query.value(1).toInt();
            std::printf("[journey f2] library row \"%s\": %s, %d cues\n", qPrintable(edited),
                qPrintable(query.value(0).toString()), query.value(1).toInt());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("journey-library");
    report("f2", "library rows with the edited title", titled, "1");
    EXPECT_EQ(titled, 1) << "the library lost the edited title";
    report("f2", "cues the library holds for the track", cues, ">= 1");
    EXPECT_GE(cues, 1);
}

} // namespace quvara::test
