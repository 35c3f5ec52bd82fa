// The real program killed (SIGKILL) at seeded moments of an import, an analysis and a
// playlist edit, each started by real input, and started again on the same profile each
// time: what the library had committed before a kill is there after it, a playlist on screen
// is kept, nothing is stored twice, a library SQLite opens cleanly is never called damaged,
// and importing the folders again completes what the killed imports left.
#include "JourneyDragSource.h"
#include "JourneyProgram.h"

#include "support/WavFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <unistd.h>

namespace quvara::test {

namespace {

// Each import brings this many files: enough that it lasts seconds, so its kill lands
// inside it. They are hard links to a few click tracks of their own tempos.
constexpr int kFolders = 10;
constexpr int kFilesPerFolder = 100;
constexpr int kOriginals = 40;
constexpr int kPlaylist = 0;
constexpr int kTrackEntry = 3; // a playlist's row for one of its tracks

// What the library holds, read from a copy of its files (the log with it) while the program
// is not running, so the read changes nothing the next start finds.
struct Snapshot
{
    bool read = false;
    QString check;
    int duplicates = -1;
    QSet<QString> tracks;
    QSet<QString> analysed;
    QHash<QString, int> playlists; // name -> entries
};

Snapshot readLibrary(const QString& folder)
{
    Snapshot s;
    QTemporaryDir copy;
    for (const char* suffix : {"", "-wal"})
        if (QFile::exists(folder + "/Quvara.db" + suffix))
            QFile::copy(folder + "/Quvara.db" + suffix, copy.path() + "/Quvara.db" + suffix);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "killed-library");
        db.setDatabaseName(copy.path() + "/Quvara.db");
        if (db.open()) {
            QSqlQuery q(db);
            s.read = true;
            if (q.exec("PRAGMA quick_check") && q.next())
                s.check = q.value(0).toString();
            if (q.exec("SELECT count(*) - count(DISTINCT absolutepath) FROM tracks") && q.next())
                s.duplicates = q.value(0).toInt();
            // An analysed track has its tempo or its waveform stored.
            if (q.exec("SELECT absolutepath, bpm > 0 OR length(waveform) > 0 FROM tracks"))
                while (q.next()) {
                    s.tracks << q.value(0).toString();
                    if (q.value(1).toInt() == 1)
                        s.analysed << q.value(0).toString();
                }
            if (q.exec(QString("SELECT name FROM playlists2 WHERE type = %1").arg(kPlaylist)))
                while (q.next())
                    s.playlists[q.value(0).toString()] = 0;
            // The person's own lists; the program's list of tracks still to analyse empties as
            // the analysis goes.
            if (q.exec(QString("SELECT name, count(*) FROM playlists2 WHERE type = %1 GROUP BY name").arg(kTrackEntry)))
                while (q.next())
                    if (s.playlists.contains(q.value(0).toString()))
                        s.playlists[q.value(0).toString()] = q.value(1).toInt();
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("killed-library");
    return s;
}

// What `before` held that `after` lacks, as text for a failure; empty when nothing is lost.
QString lost(const Snapshot& before, const Snapshot& after)
{
    QStringList missing;
    for (const QString& path : before.tracks)
        if (!after.tracks.contains(path))
            missing << "track " + path;
    for (const QString& path : before.analysed)
        if (!after.analysed.contains(path))
            missing << "analysis of " + path;
    for (auto it = before.playlists.cbegin(); it != before.playlists.cend(); ++it)
        if (!after.playlists.contains(it.key()) || after.playlists.value(it.key()) < it.value())
            missing << QString("playlist %1 (%2 entries, now %3)").arg(it.key()).arg(it.value()).arg(after.playlists.value(it.key()));
    return missing.mid(0, 10).join('\n') + (missing.size() > 10 ? QString("\n... %1 in all").arg(missing.size()) : QString());
}

const JourneyWidget* visible(const JourneyWidgets& list, const std::function<bool(const JourneyWidget&)>& is)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const JourneyWidget& w) { return is(w) && !w.rect.isEmpty(); });
    return it == list.end() ? nullptr : &*it;
}

// The status line's import note once the import's files are read.
bool importFinished(const JourneyWidgets& list)
{
    return visible(list, [](const JourneyWidget& w) {
        return w.name == "alertText" && w.text.contains("Import finished", Qt::CaseInsensitive);
    }) != nullptr;
}

bool isAllSongs(const JourneyWidget& w)
{
    return w.className == "row" && w.text.trimmed() == "All Songs";
}

bool isTrackTable(const JourneyWidget& w)
{
    return w.className.endsWith("TrackListView");
}

bool isMenuItem(const JourneyWidget& w, const QString& text)
{
    return w.className == "menuitem" && w.text.trimmed() == text && w.enabled;
}

bool isButton(const JourneyWidget& w, const QString& text, int window)
{
    return w.className.contains("Button") && QString(w.text).remove('&').trimmed() == text && w.window == window;
}

class LibraryKills : public ::testing::Test
{
protected:
    // What is on screen, for a failure: the rows, the labels, the buttons and the status line
    // of each window.
    std::string screen()
    {
        std::string text;
        int lines = 0;
        for (const JourneyWidget& w : program.widgets())
            if (!w.rect.isEmpty() && !w.text.isEmpty()
                && (w.className == "row" || w.className == "QLabel" || w.className == "QPushButton" || w.modal || w.name == "alertText")
                && lines++ < 60)
                text += "\n  [" + std::to_string(w.window) + (w.modal ? " modal] " : "] ") + w.className.toStdString() + ": "
                    + w.text.left(80).toStdString();
        return text;
    }

    JourneyProgram program;
    QString library() const { return program.home() + "/Documents/Quvara"; }
    QString music() const { return program.home() + "/Music/kills"; }

    // A start on the profile; what it logs from then on in startLog().
    bool start()
    {
        m_logFrom = program.log().size();
        return program.start();
    }
    QString startLog() { return program.log().mid(m_logFrom); }

    // A modal notice over the window (the stems notice of a first start) answered with OK,
    // as a person would; waits up to `timeoutMs` for one.
    void answerNotices(int timeoutMs)
    {
        std::optional<JourneyWidget> modal;
        program.waitUntil([&](const JourneyWidgets& list) {
            if (const JourneyWidget* found = visible(list, [](const JourneyWidget& w) { return w.modal; }))
                modal = *found;
            return modal.has_value();
        }, timeoutMs);
        if (!modal)
            return;
        const JourneyWidgets list = program.widgets();
        if (const JourneyWidget* ok = visible(list, [&](const JourneyWidget& w) { return isButton(w, "OK", modal->window); }))
            program.click(*ok);
        program.waitUntil([&](const JourneyWidgets& now) {
            return !visible(now, [&](const JourneyWidget& w) { return w.modal && w.window == modal->window; });
        }, 10000);
    }

    bool showAllSongs()
    {
        const std::optional<JourneyWidget> row = program.waitFor(isAllSongs);
        if (!row)
            return false;
        program.click(QPoint(row->rect.left() + 30, row->centre().y()));
        return true;
    }

    // Drops `files` from another program onto the widget `target` finds.
    bool dropOn(const QStringList& files, const std::function<bool(const JourneyWidget&)>& target)
    {
        const std::optional<JourneyWidget> on = program.waitFor(target);
        if (!on)
            return false;
        m_sources.push_back(std::make_unique<DragSource>(program, files, QRect(1500, 900, 160, 100)));
        return m_sources.back()->waitReady() && m_sources.back()->dropOn(QPoint(1580, 950), on->centre());
    }

    // The library's menu behind the All Songs row's button, then "Analyze" and "Yes".
    bool analyze()
    {
        const std::optional<JourneyWidget> row = program.waitFor(isAllSongs);
        if (!row)
            return false;
        // The button is drawn after the row's name; where exactly depends on the font, so
        // the row is pressed from left to right until the menu opens.
        bool open = false;
        for (int x = m_menuX > 0 ? m_menuX : row->rect.left() + 40; x < row->rect.right() && !open; x += 6) {
            program.click(QPoint(x, row->centre().y()));
            open = program.waitUntil([](const JourneyWidgets& list) {
                return visible(list, [](const JourneyWidget& w) { return isMenuItem(w, "Analyze"); }) != nullptr;
            }, 1500);
            if (open)
                m_menuX = x;
        }
        if (!open)
            return false;
        const std::optional<JourneyWidget> item = program.waitFor([](const JourneyWidget& w) { return isMenuItem(w, "Analyze"); });
        if (!item)
            return false;
        program.click(*item);
        std::optional<JourneyWidget> yes;
        if (!program.waitUntil([&](const JourneyWidgets& list) {
                const JourneyWidget* question = visible(list, [](const JourneyWidget& w) { return w.text.contains("reanalyze the entire library"); });
                if (const JourneyWidget* b = question ? visible(list, [&](const JourneyWidget& w) { return isButton(w, "Yes", question->window); }) : nullptr)
                    yes = *b;
                return yes.has_value();
            }))
            return false;
        program.click(*yes);
        return true;
    }

    // All Songs' tracks selected, and "Add to Playlist" → "New Playlist" of their menu, named
    // in its question: a new playlist of them.
    bool addPlaylist(const QString& name)
    {
        const std::optional<JourneyWidget> track
            = program.waitFor([](const JourneyWidget& w) { return w.className == "row" && w.text.startsWith("clicks "); });
        if (!track)
            return false;
        const QPoint at(track->rect.left() + 40, track->centre().y());
        program.click(at);
        program.key("ctrl+a");
        program.xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "3"});
        for (const char* entry : {"Add to Playlist", "New Playlist"}) {
            const std::optional<JourneyWidget> item
                = program.waitFor([&](const JourneyWidget& w) { return isMenuItem(w, entry); }, 20000);
            if (!item)
                return false;
            program.click(*item);
        }
        // The dump may give every widget one window id: the question's field is the one on its
        // rectangle (the main window's search field is not).
        std::optional<JourneyWidget> field;
        program.waitUntil([&](const JourneyWidgets& list) {
            const JourneyWidget* modal = visible(list, [](const JourneyWidget& w) { return w.className == "ExportFormatPopup"; });
            if (const JourneyWidget* f = modal ? visible(list, [&](const JourneyWidget& w) { return w.className.contains("LineEdit") && modal->rect.contains(w.rect); }) : nullptr)
                field = *f;
            return field.has_value();
        });
        if (!field)
            return false;
        program.click(*field);
        program.key("ctrl+a");
        program.type(name);
        program.key("Return");
        return true;
    }

    std::vector<std::unique_ptr<DragSource>> m_sources; // each serves its drop while it lives
    qsizetype m_logFrom = 0;
    int m_menuX = 0;
};

} // namespace

TEST_F(LibraryKills, KilledAtSeededMomentsOfAnImportAnAnalysisAndAPlaylistEdit)
{
    // Each import brings a folder of new short click tracks (in nested folders) the analysis
    // finds a tempo in, so every import is under way when its kill may land.
    const QString originals = program.home() + "/originals";
    for (int i = 0; i < kOriginals; ++i)
        ASSERT_TRUE(QDir().mkpath(originals)
            && writeClicks(QString("%1/clicks %2.wav").arg(originals).arg(i), 100.0 + 2 * i, 6.0, 0.9, WavSpec {44100, 1}));
    const auto roundFolder = [&](int round) { return music() + QString("/round %1").arg(round); };
    const auto makeFolder = [&](int round) {
        for (int f = 0; f < kFolders; ++f)
            for (int i = 0; i < kFilesPerFolder; ++i) {
                const QString path = QString("%1/set %2/clicks %3.wav").arg(roundFolder(round)).arg(f).arg(i, 3, 10, QChar('0'));
                const QString original = QString("%1/clicks %2.wav").arg(originals).arg(i % kOriginals);
                if (!QDir().mkpath(QFileInfo(path).absolutePath())
                    || ::link(QFile::encodeName(original).constData(), QFile::encodeName(path).constData()) != 0)
                    return false;
            }
        return true;
    };
    const auto storedOf = [&](const Snapshot& s, int round) {
        const QString prefix = roundFolder(round) + "/";
        return int(std::count_if(s.tracks.cbegin(), s.tracks.cend(), [&](const QString& p) { return p.startsWith(prefix); }));
    };

    const unsigned seed = 75;
    std::mt19937 random(seed);
    std::printf("[journey kills] seed %u\n", seed);
    const char* const kinds[] = {"import", "analysis", "playlist"};
    // How long after the input each kind may run before it ends: the kill lands within it.
    // The first import runs to its end, which bounds when the later ones are killed. A kill
    // that finds none of its files stored, or all of them, narrows that window from below
    // or above (its end note comes once the new tracks are analysed too), so the kills come
    // to land while the files are being stored.
    const int spreadMs[] = {0, 12000, 2000};
    std::pair<int, int> importWindowMs {0, 0};
    Snapshot before;
    for (int round = 0; round < 20; ++round) {
        const int kind = round % 3;
        const bool measure = kind == 0 && importWindowMs.second == 0;
        const int delay = measure ? 0
            : kind == 0             ? std::uniform_int_distribution<int>(importWindowMs.first, importWindowMs.second)(random)
                                    : std::uniform_int_distribution<int>(0, spreadMs[kind])(random);
        if (measure)
            std::printf("[journey kills] round %d: %s, run to its end to measure its span\n", round, kinds[kind]);
        else if (kind == 0)
            std::printf("[journey kills] round %d: %s, killed %d ms after the input (drawn in %d-%d ms)\n", round,
                kinds[kind], delay, importWindowMs.first, importWindowMs.second);
        else
            std::printf("[journey kills] round %d: %s, killed %d ms after the input\n", round, kinds[kind], delay);
        std::fflush(stdout);
        SCOPED_TRACE(QString("round %1, %2, killed %3 ms in").arg(round).arg(kinds[kind]).arg(delay).toStdString());

        ASSERT_TRUE(start()) << program.log().toStdString();
        if (round == 0) {
            QString why;
            ASSERT_TRUE(program.answerFirstStartNotice(&why)) << why.toStdString() << screen();
        } else {
            answerNotices(3000);
        }
        EXPECT_FALSE(startLog().contains("damaged")) << startLog().toStdString();
        EXPECT_TRUE(QDir(library()).entryList({"Quvara_damaged_*"}).isEmpty());
        ASSERT_TRUE(showAllSongs()) << "no All Songs row" << screen()
                                    << (program.isRunning() ? "" : "\nthe program has ended; it logged:\n")
                                    << (program.isRunning() ? std::string() : startLog().right(6000).toStdString());

        if (kind == 0) {
            ASSERT_TRUE(makeFolder(round));
            QElapsedTimer span;
            span.start();
            ASSERT_TRUE(dropOn({roundFolder(round)}, isTrackTable)) << "the folder was not dropped on the track list" << screen();
            if (measure) {
                ASSERT_TRUE(program.waitUntil(importFinished, JourneyProgram::kStartTimeoutMs)) << "the import did not end" << screen();
                importWindowMs = {0, int(span.elapsed())};
                std::printf("[journey kills] an import of %d files ended in %d ms\n", kFolders * kFilesPerFolder, importWindowMs.second);
            }
        } else if (kind == 2) {
            const QString name = QString("Set %1").arg(round);
            ASSERT_TRUE(addPlaylist(name)) << "the playlist was not made" << screen();
            // The question is answered and the list shows in the tree: the person made it.
            ASSERT_TRUE(program.waitFor([&](const JourneyWidget& w) { return w.className == "row" && w.text.trimmed() == name; }))
                << "the new playlist is not in the tree" << screen();
        } else {
            ASSERT_TRUE(analyze()) << "the library's Analyze could not be started" << screen();
        }
        QThread::msleep(ulong(delay));
        ASSERT_TRUE(program.kill());
        m_sources.clear();

        const Snapshot after = readLibrary(library());
        ASSERT_TRUE(after.read) << "the library cannot be opened after round " << round;
        EXPECT_EQ(after.check, "ok");
        EXPECT_EQ(after.duplicates, 0);
        const QString missing = lost(before, after);
        EXPECT_TRUE(missing.isEmpty()) << missing.toStdString();
        if (kind == 0) {
            const int stored = storedOf(after, round);
            std::printf("[journey kills] round %d: killed with %d of %d files of the import stored\n", round, stored,
                kFolders * kFilesPerFolder);
            if (!measure && stored == 0)
                importWindowMs.first = std::min(delay, importWindowMs.second);
            else if (!measure && stored == kFolders * kFilesPerFolder)
                importWindowMs.second = std::max(delay, importWindowMs.first);
        }
        if (kind == 2) {
            EXPECT_GT(after.playlists.value(QString("Set %1").arg(round)), 0) << "the playlist made before the kill is lost";
        }
        std::printf("[journey kills] after round %d: %lld tracks, %lld analysed, %lld playlists\n", round,
            qlonglong(after.tracks.size()), qlonglong(after.analysed.size()), qlonglong(after.playlists.size()));
        std::fflush(stdout);
        before = after;
    }

    // A last start imports every folder again, which completes what the killed imports left,
    // and a clean quit keeps all of it.
    ASSERT_TRUE(start()) << program.log().toStdString();
    answerNotices(3000);
    EXPECT_FALSE(startLog().contains("damaged")) << startLog().toStdString();
    ASSERT_TRUE(showAllSongs()) << "no All Songs row" << screen();
    ASSERT_TRUE(dropOn({music()}, isTrackTable)) << "the folders were not dropped on the track list" << screen();
    EXPECT_TRUE(program.waitUntil(importFinished, JourneyProgram::kStartTimeoutMs)) << "the second import did not end" << screen();
    m_sources.clear();
    EXPECT_TRUE(program.closeMainWindow());
    EXPECT_EQ(program.waitForExit(2 * JourneyProgram::kWaitMs), 0) << program.log().toStdString();
    const Snapshot last = readLibrary(library());
    EXPECT_EQ(last.check, "ok");
    EXPECT_EQ(last.duplicates, 0);
    const QString missing = lost(before, last);
    EXPECT_TRUE(missing.isEmpty()) << missing.toStdString();
    EXPECT_TRUE(QDir(library()).entryList({"Quvara_damaged_*"}).isEmpty());
    for (int round = 0; round < 20; round += 3)
        EXPECT_EQ(storedOf(last, round), kFolders * kFilesPerFolder) << "round " << round << "'s folder after the second import";
    // The kills landed inside the work, not only before or after it.
    EXPECT_FALSE(last.analysed.isEmpty());
    EXPECT_FALSE(last.playlists.isEmpty());
}

} // namespace quvara::test
