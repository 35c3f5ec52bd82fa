// Exports of the playlist tree to files, and the JSON playlist file read back.
#include "dbase/LoadedLibraryFixture.h"
#include "dbase/PlaylistFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QSignalSpy>

using namespace dj::dbase;

namespace {

// Builds small playlist trees in the library database, exports them to files or imports JSON text,
// and compares the resulting files, signals and tree. list() registers a record below its parent's
// path, so a folder has to be added before its children. exportTo() starts an export, waits for
// its end and turns the done and fail signals into a bool. The replace question goes to a handler
// that counts in m_asked and returns m_replace, so a test picks the answer before it exports.
class PlaylistExportTest : public quvara::test::LoadedLibraryFixture
{
protected:
    void SetUp() override
    {
        LoadedLibraryFixture::SetUp();
        // The handler captures this, so it must not outlive the test object; TearDown() puts
        // nullptr in its place.
        LibraryServices::setReplaceQuestion([this](const QString&) {
            ++m_asked;
            return m_replace;
        });
        QDir().mkpath(out());
    }
    void TearDown() override
    {
        LoadedLibraryFixture::TearDown();
        LibraryServices::setReplaceQuestion(nullptr);
    }
    static QString out() { return QDir::homePath() + "/export"; }
    // The tracks are set before addPlaylist(), so the record is complete when the database
    // receives it.
    InternalPlaylistPtr list(InternalPlaylistType_enum type, const QString& parent, const QString& name,
        const QList<QString>& tracks = {})
    {
        auto record = InternalPlaylistPtr::create(type, parent, name, QString());
        record->SetTracks(tracks);
        db()->addPlaylist(parent, record, false);
        return record;
    }
    // Runs one export to its end; true when it succeeded.
    bool exportTo(const InternalPlaylistPtr& record, int format, bool copy, const QString& title = "out")
    {
        // Both spies exist before the request, so an outcome emitted inside
        // ProcessExportPlaylist() itself is counted too.
        QSignalSpy done(db(), &FPlaylistDatabase::exportDone);
        QSignalSpy failed(db(), &FPlaylistDatabase::exportFail);
        // The path carries no suffix; the format decides it: 0 gives out.m3u, 1 out.pls, 2
        // out.xspf and 3 out.json.
        db()->ProcessExportPlaylist(export_information {out() + "/" + title, format, copy, record});
        db()->waitForExport();
        // An export has to report one outcome: neither silence nor both signals will do.
        EXPECT_EQ(done.size() + failed.size(), 1);
        return done.size() == 1;
    }
    // A file that cannot be opened reads as empty bytes, so an unchanged-file check needs content
    // known to be there.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    int m_asked = 0;
    bool m_replace = true;
};

TEST_F(PlaylistExportTest, JsonExportNamesCopiesOnceAndNeverOverwrites)
{
    const QString intro1 = makeFile(musicFolder() + "/a/Intro.mp3");
    const QString intro2 = makeFile(musicFolder() + "/b/Intro.mp3");
    const QString shared = makeFile(musicFolder() + "/shared.mp3");
    const auto folder = list(PLAYLIST_TYPE_FOLDER, "#", "Set");
    // "One" and "Two" share shared.mp3 and hold different files that are both called Intro.mp3;
    // missing.mp3 has no file behind it.
    list(PLAYLIST_TYPE_PLAYLIST, "#/Set", "One", {intro1, shared, "/gone/missing.mp3"});
    list(PLAYLIST_TYPE_PLAYLIST, "#/Set", "Two", {intro2, shared});

    ASSERT_TRUE(exportTo(folder, 3, true));
    const QJsonObject root = QJsonDocument::fromJson(read(out() + "/out.json")).object();
    EXPECT_EQ(root["name"].toString(), "Set");
    EXPECT_EQ(root["type"].toInt(), 1);
    const QJsonArray children = root["children"].toArray();
    ASSERT_EQ(children.size(), 2);
    // Copied tracks are named relative to the JSON file, while the missing one keeps its full
    // path.
    EXPECT_EQ(children[0].toObject()["trackList"].toArray(),
        (QJsonArray {"Intro.mp3", "shared.mp3", "/gone/missing.mp3"}));
    // The second Intro.mp3 collides with the first and becomes Intro_2.mp3, whereas shared.mp3 is
    // the same source again and reuses its one copy.
    EXPECT_EQ(children[1].toObject()["trackList"].toArray(), (QJsonArray {"Intro_2.mp3", "shared.mp3"}));
    for (const char* name : {"Intro.mp3", "Intro_2.mp3", "shared.mp3"})
        EXPECT_TRUE(QFile::exists(out() + "/" + name)) << name;

    // Again into the same folder: asked, and refused before anything is written.
    const QByteArray before = read(out() + "/out.json");
    QSignalSpy notices(db(), &FPlaylistDatabase::send_error);
    // m_replace is still true here, so replacing out.json is allowed and the refusal comes from
    // the track copies already in the folder, as the notice naming Intro.mp3 shows.
    EXPECT_FALSE(exportTo(folder, 3, true));
    EXPECT_EQ(m_asked, 1);
    EXPECT_EQ(read(out() + "/out.json"), before);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0][2].value<dj::UIDJError>().text.contains("Intro.mp3"));

    // "No" to the replace question leaves the old file byte-identical.
    m_replace = false;
    // Without copying, the existing tracks cannot be the reason, which leaves the "no" answer as
    // the cause of the failure.
    EXPECT_FALSE(exportTo(folder, 3, false));
    EXPECT_EQ(read(out() + "/out.json"), before);

}

TEST_F(PlaylistExportTest, FileFormatsWriteTheShownListOnlyWhenItIsTheRecords)
{
    const QString a = makeFile(musicFolder() + "/a.mp3");
    const QString b = makeFile(musicFolder() + "/b.mp3");
    const auto record = list(PLAYLIST_TYPE_PLAYLIST, "#", "L", {a});
    auto shownTrack = TrackPtr::create(QFileInfo(b), false, false);
    // The shown list holds b while the record holds a, so the path in an exported file tells which
    // of the two was written.
    db()->setChannelTracks({shownTrack}, 0);

    ASSERT_TRUE(exportTo(record, 0, false));
    EXPECT_EQ(M3UPlaylist(QFileInfo(out() + "/out.m3u")).GetTracksPaths(), QList<QString> {a});
    // From here the shown list counts as that of "#/L", and the later exports write b although the
    // record itself still holds a.
    db()->SetPlaylist("#/L", true);
    ASSERT_TRUE(exportTo(record, 1, false));
    EXPECT_EQ(PLSPlaylist(QFileInfo(out() + "/out.pls")).GetTracksPaths(), QList<QString> {b});
    ASSERT_TRUE(exportTo(record, 2, false));
    EXPECT_EQ(XSPFPlaylist(QFileInfo(out() + "/out.xspf"), false).GetTracksPaths(), QList<QString> {b});

    // Unwritable destination, unknown format.
    const auto locked = export_information {"/proc/none/out", 0, false, record};
    QSignalSpy failed(db(), &FPlaylistDatabase::exportFail);
    db()->ProcessExportPlaylist(locked);
    db()->waitForExport();
    // No wait follows, so the failure for an unknown format has to be emitted before this call
    // returns.
    db()->ProcessExportPlaylist(export_information {out() + "/x", 7, false, record});
    EXPECT_EQ(failed.size(), 2);
}

TEST_F(PlaylistExportTest, JsonImportIsBoundedAndKeepsNamesInOneSegment)
{
    const QString folder = QDir::homePath() + "/import";
    makeFile(folder + "/a.mp3");
    makeFile(QDir::homePath() + "/outside.mp3");
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(folder + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return folder + "/" + name;
    };
    // The slash in "A/B" would split the path, so the name becomes A_B. Of the tracks, a.mp3 is
    // completed to the file beside the JSON, ../outside.mp3 stays as written although that file
    // exists, and the number 5 is dropped. The child's empty name turns into Untitled and its
    // unusable type into a plain playlist.
    const QString good = write("good.json",
        R"({"name":"A/B","type":4,"order":9,"trackList":["a.mp3","../outside.mp3","/abs/x.mp3",5],
            "children":[{"name":"","type":"x","trackList":"none"}]})");
    QSignalSpy refresh(db(), &FPlaylistDatabase::RefreshPlaylists);
    // "nowhere" is no path in the tree; the import lands below "#" instead.
    db()->ImportPlaylist("nowhere", good);
    // Two records are added, yet the tree is refreshed once for the whole file.
    EXPECT_EQ(refresh.size(), 1);
    const InternalPlaylistPtr top = db()->getPlaylistByFullPath("#/A_B");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->getType(), PLAYLIST_TYPE_FOLDER);
    EXPECT_EQ(top->getTracks(), (QList<QString> {folder + "/a.mp3", "../outside.mp3", "/abs/x.mp3"}));
    const InternalPlaylistPtr child = db()->getPlaylistByFullPath("#/A_B/Untitled");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->getType(), PLAYLIST_TYPE_PLAYLIST);
    EXPECT_EQ(db()->lastStandardPlaylistPath(), "#/A_B/Untitled");

    // The loops open 65 nested children and close them again, which makes 66 levels of valid JSON,
    // so a refusal must come from the depth and not from the syntax.
    QByteArray deep = R"({"name":"n")";
    for (int i = 0; i < 65; ++i)
        deep += R"(,"children":[{"name":"n")";
    for (int i = 0; i < 65; ++i)
        deep += "}]";
    deep += "}";
    const qsizetype before = db()->getPlaylists("#", false).size();
    QSignalSpy notices(db(), &FPlaylistDatabase::send_error);
    // One file is too deep, one has an array as its root and one does not parse; each costs a
    // notice and adds nothing to the tree.
    for (const QString& bad : {write("deep.json", deep), write("array.json", "[1,2]"), write("broken.json", "{\"a\":")})
        db()->ImportPlaylist("#", bad);
    EXPECT_EQ(db()->getPlaylists("#", false).size(), before);
    EXPECT_EQ(notices.size(), 3);
}

// A file of many sibling lists and one of many tracks: numbering a new list used to walk
// its siblings, and each track searched the list it joined.
TEST_F(PlaylistExportTest, JsonImportOfLongListsStaysLinear)
{
    const QString folder = QDir::homePath() + "/import";
    QDir().mkpath(folder);
    struct Case
    {
        const char* what;
        int lists;
        int tracks;
    };
    const Case cases[] = {{"100,000 sibling lists", 100000, 0}, {"100,000 tracks", 1, 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name differs per case (Top100000, Top1), so the second import does not meet the
        // first one's folder.
        const QByteArray top = "Top" + QByteArray::number(c.lists);
        QByteArray json = R"({"name":")" + top + R"(","type":1,"children":[)";
        for (int i = 0; i < c.lists; ++i) {
            json += (i ? ",{\"name\":\"L" : "{\"name\":\"L") + QByteArray::number(i) + "\",\"trackList\":[";
            for (int t = 0; t < c.tracks; ++t)
                json += (t ? ",\"/m/" : "\"/m/") + QByteArray::number(t) + ".mp3\"";
            json += "]}";
        }
        json += "]}";
        const QString path = folder + "/" + QString::number(c.lists) + ".json";
        {
            // The inner block closes the file, which flushes it to disk before the import opens
            // it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(json);
        }
        QElapsedTimer timer;
        timer.start();
        db()->ImportPlaylist("#", path);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("%s: %.3f s (bound 30)\n", c.what, seconds);
        EXPECT_LT(seconds, 30.0);
        const QList<InternalPlaylistPtr> children = db()->getPlaylists("#/" + QString::fromLatin1(top), false);
        EXPECT_EQ(children.size(), c.lists);
        // EXPECT_EQ does not stop the test, so first() needs its own guard against an empty list.
        if (c.tracks > 0 && !children.isEmpty()) {
            EXPECT_EQ(children.first()->getTracks().size(), c.tracks);
        }
    }
}

} // namespace
