// A folder imported through the library's menu in the real program under Xvfb, as a new user
// does it: the status line counts the files while they are stored, and All Songs, showing,
// lists them when the import ends.
#include "JourneyProgram.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace quvara::test {

namespace {

constexpr int kFiles = 500;

void report(const QString& what, double value, const QString& bound)
{
    std::printf("[journey import] %s = %.3f (bound %s)\n", qPrintable(what), value, qPrintable(bound));
    std::fflush(stdout);
}

const JourneyWidget* named(const JourneyWidgets& list, const QString& name)
{
    for (const JourneyWidget& w : list)
        if (w.name == name && !w.rect.isEmpty())
            return &w;
    return nullptr;
}

class ImportJourney : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_program = std::make_unique<JourneyProgram>();
        s_folder = s_program->home() + "/Music/Import Me";
        // Short, silent and each a file of its own, in nested folders as a music folder is.
        WavSpec small;
        small.sampleRate = 8000;
        small.channels = 1;
        for (int i = 0; i < kFiles && s_written; ++i) {
            const QString folder = s_folder + QString("/%1/%2").arg(i / 100).arg(i / 10 % 10);
            s_written = QDir().mkpath(folder)
                && writeSilence(folder + QString("/clip %1.wav").arg(i, 3, 10, QChar('0')), 2.0, small);
        }
        QElapsedTimer timer;
        timer.start();
        s_started = s_written && s_program->start();
        std::printf("[journey import] program start took %.1f s\n", double(timer.elapsed()) / 1000.0);
    }
    static void TearDownTestSuite() { s_program.reset(); }

    JourneyProgram& program() { return *s_program; }

    // The modal stems notice of a first start, answered.
    void answerFirstStartNotice()
    {
        const auto isNotice = [](const JourneyWidget& w) { return w.text.contains("STEMs requires", Qt::CaseInsensitive); };
        const std::optional<JourneyWidget> notice = program().waitFor(isNotice, 120000);
        if (!notice)
            return;
        if (const std::optional<JourneyWidget> ok = program().nearestWithText(*notice, "OK"))
            program().click(*ok);
        program().waitUntil([&](const JourneyWidgets& now) { return std::none_of(now.begin(), now.end(), isNotice); });
    }

    static std::unique_ptr<JourneyProgram> s_program;
    static QString s_folder;
    static bool s_written;
    static bool s_started;
};

std::unique_ptr<JourneyProgram> ImportJourney::s_program;
QString ImportJourney::s_folder;
bool ImportJourney::s_written = true;
bool ImportJourney::s_started = false;

} // namespace

TEST_F(ImportJourney, ImportFolderCountsTheFilesAndListsThemInAllSongs)
{
    ASSERT_TRUE(s_written) << "the clips could not be written";
    ASSERT_TRUE(s_started) << program().log().toStdString();
    answerFirstStartNotice();

    // All Songs shown, then its button opens the library's menu.
    const auto allSongs = [](const JourneyWidget& w) { return w.className == "row" && w.text.trimmed() == "All Songs"; };
    const std::optional<JourneyWidget> row = program().waitFor(allSongs);
    ASSERT_TRUE(row) << "no All Songs in the tree";
    program().click(QPoint(row->rect.left() + 30, row->centre().y()));
    const auto importItem = [](const JourneyWidget& w) { return w.className == "menuitem" && w.text == "Import Folder"; };
    // The button sits right of the name, where the name's width puts it.
    std::optional<JourneyWidget> item;
    for (int x = row->rect.left() + 60; x < row->rect.right() && !item; x += 6) {
        program().click(QPoint(x, row->centre().y()));
        item = program().waitFor(importItem, 1500);
    }
    ASSERT_TRUE(item) << "the All Songs button opened no menu with Import Folder";
    program().click(*item);

    // The folder dialog: its name field takes the folder, Return chooses it.
    const auto nameField = [](const JourneyWidget& w) { return w.name == "fileNameEdit"; };
    const std::optional<JourneyWidget> field = program().waitFor(nameField);
    ASSERT_TRUE(field) << "no folder dialog";
    program().click(*field);
    program().key("ctrl+a");
    program().type(s_folder);
    program().key("Return");
    EXPECT_TRUE(program().waitUntil([&](const JourneyWidgets& now) {
        return std::none_of(now.begin(), now.end(), nameField);
    })) << "the folder dialog stayed";

    // While the files are stored the status line counts them; at the end the list shows them.
    // The alert line may show its text in capitals.
    static const QRegularExpression count("(\\d+) (files found|remaining)|Import finished: (\\d+) files",
        QRegularExpression::CaseInsensitiveOption);
    QStringList seen;
    int rows = 0;
    QString total;
    const bool listed = program().waitUntil([&](const JourneyWidgets& list) {
        if (const JourneyWidget* alert = named(list, "alertText")) {
            if (count.match(alert->text).hasMatch() && !seen.contains(alert->text))
                seen << alert->text;
        }
        rows = 0;
        for (const JourneyWidget& w : list)
            if (w.className == "row" && w.text.contains("clip "))
                ++rows;
        const JourneyWidget* info = named(list, "totalInfo");
        total = info ? info->text : QString();
        // The total counts the demo tracks of a first start too.
        return rows > 0 && total.section(' ', 0, 0).toInt() >= kFiles
            && seen.contains(QString("Import finished: %1 files").arg(kFiles), Qt::CaseInsensitive);
    }, 120000);
    report("status texts counting the import", seen.size(), ">= 1");
    report("rows of the imported clips on screen", rows, ">= 1");
    EXPECT_FALSE(seen.isEmpty()) << "the status line never counted the import";
    EXPECT_TRUE(listed) << "All Songs shows " << rows << " clip rows, total \"" << total.toStdString() << "\"";
    for (const QString& text : seen)
        std::printf("[journey import] status: %s\n", qPrintable(text));
    if (!listed) {
        const QString shot = QDir::tempPath() + "/journey-import-failed.png";
        program().screenshot().save(shot);
        QProcess count;
        count.start("sqlite3", {program().home() + "/Documents/Quvara/Quvara.db", "SELECT count(*) FROM tracks"});
        count.waitForFinished(10000);
        std::printf("[journey import] stored rows: %s\n", count.readAllStandardOutput().constData());
        std::printf("[journey import] screen at the end: %s\n%s\n", qPrintable(shot), qPrintable(program().log().right(6000)));
    }
}

} // namespace quvara::test
