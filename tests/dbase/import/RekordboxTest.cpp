// The rekordbox collection: export of a real library, import of written collections, their
// round trip and the files the reader refuses.
#include "ImportLibraryFixture.h"
#include "dbase/import/RekordboxThread.h"

#include <QDomDocument>
#include <QXmlStreamReader>
#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>

using namespace dj::dbase;

namespace {

// Drives the real job thread against the fixture's library. The helpers put tracks and lists in,
// runJob exports or imports one file, and the tests then read the written XML or look at the
// records that rbLoaded delivered.
class RekordboxTest : public quvara::test::ImportLibraryFixture
{
protected:
    void TearDown() override
    {
        // The export hook is static, so one left set would reach into the exports of later tests.
        // A failed ASSERT leaves the test body before its own reset, which is why the hook is
        // cleared here too.
        RekordboxThread::exportCheck() = nullptr;
        ImportLibraryFixture::TearDown();
    }

    // Makes a real file, sets the tags and puts the record straight into the library under its
    // absolute path. That path is what playlists name a track by, and what the round trip looks
    // the original up with. Key and rating are given in their stored text form, such as "23" and
    // "3".
    TrackPtr addTrack(const QString& path, const QString& title, const QString& key, const QString& rating,
        const QMap<int, dj::AudioCue>& cues = {})
    {
        auto track = TrackPtr::create(QFileInfo(makeFile(path)), false, false);
        track->setTag(ColTitle, title);
        track->setTag(ColKey, key);
        track->setTag(ColRating, rating);
        track->setTag(ColBpm, "128");
        if (!cues.isEmpty())
            track->setTrackCuePoints(cues);
        db()->m_allTracksInsert(track->getTag(ColAbsolutePath), track);
        return track;
    }
    // Positions are in seconds. Number 0 is the main cue and hot cues start at 1.
    static dj::AudioCue cue(int number, double position, int colour = dj::PAD_RED)
    {
        dj::AudioCue c;
        c.number = number;
        c.position = position;
        c.color = colour;
        c.name = QString("c%1").arg(number);
        return c;
    }
    // The parent is a full path from the root "#": a folder "A" under "#" is the parent "#/A" of
    // the lists inside it.
    void addList(InternalPlaylistType_enum type, const QString& parent, const QString& name, const QStringList& tracks)
    {
        auto list = InternalPlaylistPtr::create(type, parent, name, QString());
        list->SetTracks(tracks);
        db()->SaveInternalPlayListToDb(list);
    }
    // Runs one job; its (ok, message).
    std::pair<bool, QString> runJob(const QString& path, bool exportMode)
    {
        RekordboxThread thread(nullptr, path, exportMode);
        // QSignalSpy connects directly, so the result is recorded although this thread sits in
        // wait() and runs no event loop.
        QSignalSpy finished(&thread, &RekordboxThread::jobFinished);
        thread.start();
        EXPECT_TRUE(thread.wait(60000));
        EXPECT_EQ(finished.size(), 1);
        // A job that reported nothing counts as failed, and first() is not called on an empty
        // list.
        if (finished.isEmpty())
            return {false, {}};
        return {finished.first().at(0).toBool(), finished.first().at(1).toString()};
    }
    static QDomDocument parse(const QString& path)
    {
        QFile file(path);
        // EXPECT and not ASSERT, because a fatal assertion expands to a plain return, which a
        // function with a result cannot use.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QDomDocument doc;
        QString error;
        EXPECT_TRUE(doc.setContent(&file, &error)) << error.toStdString();
        return doc;
    }
    // Direct children only, in document order, so counting the NODE elements of a folder leaves
    // out those nested deeper.
    static QList<QDomElement> elements(const QDomElement& parent, const QString& name)
    {
        QList<QDomElement> out;
        for (QDomElement e = parent.firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name))
            out << e;
        return out;
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        // The file is closed, and its bytes flushed, when it goes out of scope, so a job started
        // afterwards sees the full contents. A failed ASSERT leaves only this helper, not the
        // calling test.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString out(const QString& name) const { return QDir::homePath() + "/" + name; }
};

TEST_F(RekordboxTest, AnEmptyLibraryExportsAnEmptyCollection)
{
    ASSERT_TRUE(runJob(out("empty.xml"), true).first);
    const QDomElement root = parse(out("empty.xml")).documentElement();
    // An attribute that is missing reads as an empty string, so comparing with "0" also proves
    // that the element and its count were written for an empty library.
    EXPECT_EQ(root.firstChildElement("COLLECTION").attribute("Entries"), "0");
    const QDomElement node = root.firstChildElement("PLAYLISTS").firstChildElement("NODE");
    EXPECT_EQ(node.attribute("Name"), "ROOT");
    EXPECT_EQ(node.attribute("Type"), "1");
    EXPECT_EQ(node.attribute("Entries"), "0");
}

TEST_F(RekordboxTest, ExportWritesTracksCuesAndTheTreeAsTheCollectionExpects)
{
    // A space, an ampersand and a letter outside ASCII each need escaping in the Location.
    const QString special = musicFolder() + "/a b&\u00fc.mp3";
    // Each cue takes a different way out: 0 becomes the TEMPO, 1 a mark with a colour, 2 a mark
    // whose colour 9 is not written, and 1000 is left out.
    addTrack(special, QString("bell\x07title"), "23", "3",
        {{0, cue(0, 1.0)}, {1, cue(1, 2.0, dj::PAD_BLUE)}, {2, cue(2, 3.0, 9)}, {1000, cue(1000, 4.0)}});
    addTrack(musicFolder() + "/b.mp3", "B", "24", "0");
    const QString gone = addTrack(musicFolder() + "/gone.mp3", "Gone", "", "")->getTag(ColAbsolutePath);
    // The file goes after its record was added, so the library still holds a track that the export
    // has to leave out.
    QFile::remove(gone);
    // The playlist is stored before its folder.
    addList(PLAYLIST_TYPE_PLAYLIST, "#/A", "P1", {special, gone});
    addList(PLAYLIST_TYPE_FOLDER, "#", "A", {});

    ASSERT_TRUE(runJob(out("c.xml"), true).first);
    QFile raw(out("c.xml"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // Checked on the raw bytes, since a parser undoes XML escaping: the ampersand has to be
    // percent-encoded as %26, not written as an entity.
    EXPECT_TRUE(bytes.contains("a%20b%26%C3%BC.mp3")) << bytes.constData();
    const QDomElement root = parse(out("c.xml")).documentElement();
    const QDomElement collection = root.firstChildElement("COLLECTION");
    EXPECT_EQ(collection.attribute("Entries"), "2");
    const QList<QDomElement> tracks = elements(collection, "TRACK");
    ASSERT_EQ(tracks.size(), 2);
    const QDomElement first = tracks[0]; // sorted by path: "a b&ü" first
    // XML 1.0 does not allow the bell character even in escaped form, so it is dropped from the
    // title.
    EXPECT_EQ(first.attribute("Name"), "belltitle");
    EXPECT_EQ(first.attribute("Tonality"), "Abm");
    // Each star is worth 51, so 3 stars give 153 and 5 give the full 255.
    EXPECT_EQ(first.attribute("Rating"), "153");
    EXPECT_EQ(first.attribute("Kind"), "MP3 FILE");
    // The stored key "24" has no tonality name, and the attribute is left empty.
    EXPECT_EQ(tracks[1].attribute("Tonality"), "");
    const QList<QDomElement> marks = elements(first, "POSITION_MARK");
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].attribute("Num"), "0");
    // Hot cue numbers go down by one, so cue 1 is Num 0, and times are written 0.025 s later than
    // stored: 2.0 becomes 2.025. The main cue moves by the same amount, from 1.0 to the Inizio of
    // 1.025 below.
    EXPECT_EQ(marks[0].attribute("Start"), "2.025");
    EXPECT_EQ(marks[0].attribute("Blue"), "255");
    EXPECT_EQ(marks[1].attribute("Num"), "1");
    // The mark with the unknown colour is kept but carries no colour attributes.
    EXPECT_FALSE(marks[1].hasAttribute("Red"));
    const QList<QDomElement> tempo = elements(first, "TEMPO");
    ASSERT_EQ(tempo.size(), 1);
    EXPECT_EQ(tempo[0].attribute("Inizio"), "1.025");

    // One folder A holding P1; the deleted file has no id in the collection to be listed by.
    const QDomElement rootNode = root.firstChildElement("PLAYLISTS").firstChildElement("NODE");
    const QList<QDomElement> top = elements(rootNode, "NODE");
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(top[0].attribute("Name"), "A");
    EXPECT_EQ(top[0].attribute("Type"), "0");
    const QList<QDomElement> p1 = elements(top[0], "NODE");
    ASSERT_EQ(p1.size(), 1);
    EXPECT_EQ(p1[0].attribute("KeyType"), "0");
    EXPECT_EQ(p1[0].attribute("Entries"), "1");
    const QList<QDomElement> entries = elements(p1[0], "TRACK");
    ASSERT_EQ(entries.size(), 1);
    // With KeyType 0 a playlist entry names its track by TrackID, so the two attributes have to
    // agree.
    EXPECT_EQ(entries[0].attribute("Key"), first.attribute("TrackID"));
}

// An analysed library as another program reads it: a plain stream reader over the format's
// element and attribute names, nothing of the exporter's.
TEST_F(RekordboxTest, AnAnalysedLibraryExportsIdsGridsCuesAndKeysThePlaylistsResolve)
{
    QStringList paths;
    for (int i = 0; i < 10; ++i) {
        // Analysed: a grid and a hot cue, but never on a deck, so no main cue.
        const TrackPtr t = addTrack(musicFolder() + QString("/t%1.mp3").arg(i), QString("T%1").arg(i),
            QString::number(i), "3", {{1, cue(1, 20.0 + i)}});
        // With no main cue, the first beat of the grid gives the TEMPO its start: 0.25 + i, plus
        // the 0.025 s shift.
        t->setBeats(QList<double> {0.25 + i, 0.75 + i, 1.25 + i}, dj::cfg_gen::BPM_LINEAR);
        // Its tags written since the import: the file is longer than the record says.
        QFile grow(t->getTag(ColAbsolutePath));
        ASSERT_TRUE(grow.open(QIODevice::Append));
        grow.write(QByteArray(100 + i, 'x'));
        paths << t->getTag(ColAbsolutePath);
    }
    addList(PLAYLIST_TYPE_FOLDER, "#", "Sets", {});
    addList(PLAYLIST_TYPE_PLAYLIST, "#/Sets", "One", paths.mid(0, 6));
    // The two lists overlap: One holds tracks 0 to 5 and Two holds 4 to 9. Tracks 4 and 5 are
    // therefore referred to twice, which makes 12 keys for 10 tracks.
    addList(PLAYLIST_TYPE_PLAYLIST, "#", "Two", paths.mid(4));
    ASSERT_TRUE(runJob(out("ten.xml"), true).first);

    QFile file(out("ten.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    struct Read
    {
        QString location;
        // The start values of -1 cannot be mistaken for a size or a time that was read.
        qint64 size = -1;
        QString tonality;
        QString bpm;
        int tempos = 0;
        double inizio = -1;
        int marks = 0;
    };
    QHash<QString, Read> byId;
    QStringList keys;
    // TRACK has two meanings in the format: a record inside COLLECTION and a reference by Key
    // inside a playlist. This flag tells them apart.
    bool inCollection = false;
    QString id;
    while (!xml.atEnd()) {
        xml.readNext();
        // Has to come before the start-element filter below, which would skip the end tag and
        // leave the flag set; playlist entries would then be taken for records without an id.
        if (xml.isEndElement() && xml.name() == QLatin1String("COLLECTION"))
            inCollection = false;
        if (!xml.isStartElement())
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("COLLECTION")) {
            inCollection = true;
        } else if (xml.name() == QLatin1String("TRACK") && inCollection) {
            // Kept past this element, because the TEMPO and POSITION_MARK children that follow
            // belong to the track read last.
            id = a.value("TrackID").toString();
            EXPECT_FALSE(id.isEmpty());
            EXPECT_FALSE(byId.contains(id)) << id.toStdString();
            byId[id] = {a.value("Location").toString(), a.value("Size").toLongLong(), a.value("Tonality").toString(),
                a.value("AverageBpm").toString()};
        } else if (xml.name() == QLatin1String("TEMPO")) {
            ++byId[id].tempos;
            byId[id].inizio = a.value("Inizio").toDouble();
            // The grid has to repeat the tempo of its own track, and the check after it makes sure
            // the two do not merely agree on 0.
            EXPECT_EQ(a.value("Bpm").toString(), byId[id].bpm);
            EXPECT_NE(byId[id].bpm.toDouble(), 0.0);
        } else if (xml.name() == QLatin1String("POSITION_MARK")) {
            ++byId[id].marks;
        } else if (xml.name() == QLatin1String("TRACK")) {
            keys << a.value("Key").toString();
        } else if (xml.name() == QLatin1String("NODE") && a.value("Type") == QLatin1String("1")) {
            EXPECT_EQ(a.value("KeyType").toString(), "0") << a.value("Name").toString().toStdString();
        }
    }
    // atEnd() is also true after a parse error, so the loop alone does not prove that the document
    // was read to its end.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_EQ(byId.size(), 10);
    for (const Read& read : std::as_const(byId)) {
        SCOPED_TRACE(read.location.toStdString());
        // Takes the index out of the file name, "t7.mp3" giving 7. One character is enough only
        // because there are no more than ten tracks.
        const int i = read.location.section('/', -1).mid(1, 1).toInt();
        // The file held 4 bytes before 100 + i were appended, so t7.mp3 has to be listed with 111:
        // the size now on disk, not the one in the record.
        EXPECT_EQ(read.size, 4 + 100 + i);
        EXPECT_EQ(read.tonality, RekordboxThread::keyTable().at(i).first);
        EXPECT_EQ(read.tempos, 1);
        // For track 7 this is 7.275.
        EXPECT_NEAR(read.inizio, 0.25 + i + 0.025, 1e-6);
        EXPECT_EQ(read.marks, 1);
    }
    EXPECT_EQ(keys.size(), 12);
    for (const QString& key : std::as_const(keys))
        EXPECT_TRUE(byId.contains(key)) << "unresolved key " << key.toStdString();
}

TEST_F(RekordboxTest, AFailedExportKeepsTheOldFileAndSaysSo)
{
    addTrack(musicFolder() + "/a.mp3", "A", "1", "1");
    addTrack(musicFolder() + "/b.mp3", "B", "1", "1");
    const QString target = out("keep.xml");
    writeFile(target, "old contents");
    QSignalSpy notices(db(), &FPlaylistDatabase::send_error);
    // The hook answers false as soon as the count reaches 1. With two tracks in the library, the
    // export is stopped partway.
    RekordboxThread::exportCheck() = [](int written) { return written < 1; };
    const auto [ok, message] = runJob(target, true);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(message.contains(target)) << message.toStdString();
    RekordboxThread::exportCheck() = nullptr;

    // A target that cannot be written: its folder is a file.
    writeFile(out("plain"), "x");
    EXPECT_FALSE(runJob(out("plain/c.xml"), true).first);

    // One notice is due for each of the two failed exports. The wait lets both arrive, and the
    // equality after it rules out a third.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notices.size() >= 2; }, 10000));
    EXPECT_EQ(notices.size(), 2);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old contents");
    // The trailing star and the hidden flag would also find a partly written file left next to the
    // target.
    EXPECT_EQ(QDir(QDir::homePath()).entryList({"keep.xml*"}, QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(RekordboxTest, ImportReadsTracksCuesKeysAndPlaylists)
{
    // Playlists stand both before and after the collection, to show that entries are resolved
    // against the tracks read so far. The tracks cover a repeated TrackID, two ids for one file, a
    // location without a host and marks with unusable numbers or times.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<DJ_PLAYLISTS Version="1.0.0"><PRODUCT Name="x"/>
<PLAYLISTS><NODE Type="0" Name="ROOT"><NODE Type="1" Name="Early" KeyType="0"><TRACK Key="1"/></NODE></NODE></PLAYLISTS>
<COLLECTION Entries="6">
<TRACK TrackID="1" Name="A" Location="file://localhost/x/a%20b.mp3" SampleRate="44100" Rating="255" Tonality="8A" Kind="MP3 FILE">
  <POSITION_MARK Name="blue" Type="0" Start="10" Num="0" Red="0" Green="0" Blue="255"/>
  <TEMPO Inizio="5" Bpm="128"/>
  <POSITION_MARK Name="memory" Start="3" Num="-1"/>
  <POSITION_MARK Start="1" Num="7" Red="230" Green="40"/>
  <POSITION_MARK Start="1" Num="999"/>
  <POSITION_MARK Start="1" Num="-2"/>
  <POSITION_MARK Start="nan" Num="3"/>
  <POSITION_MARK Start="inf" Num="4"/>
  <POSITION_MARK Start="0.01" Num="5" Red="255" Green="18" Blue="123"/>
</TRACK>
<TRACK TrackID="2" Name="B" Location="file://localhost/x/b.mp3" Rating="100" Tonality="Am" Kind="Mp3 File"/>
<TRACK TrackID="3" Name="C" Location="file://localhost/x/c.mp3" Rating="x" Tonality="am"/>
<TRACK TrackID="2" Name="B again" Location="file://localhost/x/b.mp3"/>
<TRACK TrackID="4" Name="D" Location="file://localhost/x/b.mp3"/>
<TRACK TrackID="5" Name="E" Location="file:///x/e.mp3"/>
</COLLECTION>
<PLAYLISTS><NODE Type="0" Name="ROOT">
  <TRACK Key="1"/>
  <NODE Type="0" Name="F"><NODE Type="1" Name="ById" KeyType="0"><TRACK Key="2"/><TRACK Key="file://localhost/x/c.mp3"/></NODE></NODE>
  <NODE Type="1" Name="ByPath" KeyType="1"><TRACK Key="file://localhost/x/b.mp3"/><TRACK Key="9"/></NODE>
</NODE></PLAYLISTS>
</DJ_PLAYLISTS>)";
    writeFile(out("in.xml"), xml);
    QSignalSpy loaded(db(), &FPlaylistDatabase::rbLoaded);
    ASSERT_TRUE(runJob(out("in.xml"), false).first);
    ASSERT_EQ(loaded.size(), 1);
    const auto tracks = loaded.first().at(0).value<QList<TrackPtr>>();
    const auto lists = loaded.first().at(1).value<QList<InternalPlaylistPtr>>();
    // Six TRACK elements give five records. TrackID 2 occurs twice and the later element replaces
    // the earlier, while "B again" and "D" share a file but stay apart because their ids differ.
    ASSERT_EQ(tracks.size(), 5);
    QHash<QString, TrackPtr> byTitle;
    for (const TrackPtr& t : tracks)
        byTitle.insert(t->getTitle(), t);
    ASSERT_TRUE(byTitle.contains("B again") && !byTitle.contains("B"));
    const TrackPtr a = byTitle.value("A");
    EXPECT_EQ(a->getTag(ColAbsolutePath), "/x/a b.mp3");
    // The tonality "8A" is stored as key 12. Names are matched by case, so the "am" of track C
    // gives no key.
    EXPECT_EQ(a->getTag(ColKey), "12");
    EXPECT_EQ(a->getTag(ColRating), "5");
    // The replacement is complete: the later element has no Rating, and the 100 of the earlier one
    // is not carried over.
    EXPECT_EQ(byTitle.value("B again")->getTag(ColRating), "0");
    // The later element has no Kind either, and the file type is still filled in.
    EXPECT_EQ(byTitle.value("B again")->getTag(ColFileType), "mp3");
    EXPECT_EQ(byTitle.value("C")->getTag(ColKey), "");
    EXPECT_EQ(byTitle.value("E")->getTag(ColAbsolutePath), "");

    const QMap<int, dj::AudioCue> cues = a->getTrackCuePoints();
    // Num goes up by one, so 0, 5 and 7 become hot cues 1, 6 and 8, and -1 is the main cue 0. The
    // marks numbered 999 and -2 and those starting at nan and inf are dropped.
    EXPECT_EQ(cues.keys(), (QList<int> {0, 1, 6, 8}));
    // Reading takes off 0.052 s: 10 becomes 9.948.
    EXPECT_NEAR(cues.value(1).position, 9.948, 1e-9);
    // 9.948 s at the track's 44100 Hz is 438706.8 frames, cut down to a whole number.
    EXPECT_EQ(cues.value(1).positionFrames, 438706);
    EXPECT_EQ(cues.value(1).color, dj::PAD_BLUE);
    EXPECT_EQ(cues.value(0).name, "memory"); // the memory cue replaced the TEMPO's cue 0
    EXPECT_EQ(cues.value(6).position, 0.0); // before the start: at the start
    EXPECT_EQ(cues.value(6).color, dj::PAD_RED);
    EXPECT_EQ(cues.value(8).color, dj::PAD_RED); // colour partly given

    QStringList names;
    for (const InternalPlaylistPtr& p : lists)
        names << p->getFullPath();
    // Lists arrive in document order, a folder before what it holds. ROOT is not delivered as a
    // list, and the TRACK placed directly under it creates none.
    EXPECT_EQ(names, (QStringList {"#/Early", "#/F", "#/F/ById", "#/ByPath"}));
    EXPECT_TRUE(lists[0]->getPtrs().isEmpty()); // read before the collection
    EXPECT_EQ(lists[1]->getType(), PLAYLIST_TYPE_FOLDER);
    // KeyType 0 looks keys up as TrackIDs only, so the entry that gives a path finds nothing and
    // is skipped.
    ASSERT_EQ(lists[2]->getPtrs().size(), 1);
    EXPECT_EQ(lists[2]->getPtrs()[0]->getTitle(), "B again");
    QStringList byPath;
    for (const TrackPtr& t : lists[3]->getPtrs())
        byPath << t->getTitle();
    // KeyType 1 looks up by location, and one path brings in both tracks that share it. The
    // unknown key "9" adds nothing.
    EXPECT_EQ(byPath, (QStringList {"B again", "D"}));
}

TEST_F(RekordboxTest, ARoundTripKeepsTheLibrary)
{
    QStringList paths;
    for (int i = 0; i < 20; ++i) {
        // Over the 20 tracks the hot cue takes each number from 1 to 8 and each colour from 0 to
        // 8. Track 9, for example, has hot cue 2 in colour 0.
        QMap<int, dj::AudioCue> cues {{0, cue(0, 1.5 + i)}, {1 + i % 8, cue(1 + i % 8, 10.0 + i, i % 9)}};
        paths << addTrack(musicFolder() + QString("/t%1 \u00e9.mp3").arg(i, 2, 10, QChar('0')), QString("T%1").arg(i),
            QString::number(i), QString::number(i % 6), cues)
                     ->getTag(ColAbsolutePath);
    }
    addList(PLAYLIST_TYPE_FOLDER, "#", "Sets", {});
    addList(PLAYLIST_TYPE_PLAYLIST, "#/Sets", "One", paths.mid(0, 5));
    addList(PLAYLIST_TYPE_PLAYLIST, "#/Sets", "Two", paths.mid(5, 5));
    ASSERT_TRUE(runJob(out("trip.xml"), true).first);
    // Created after the export, so it can only record the import.
    QSignalSpy loaded(db(), &FPlaylistDatabase::rbLoaded);
    ASSERT_TRUE(runJob(out("trip.xml"), false).first);
    ASSERT_EQ(loaded.size(), 1);
    const auto tracks = loaded.first().at(0).value<QList<TrackPtr>>();
    ASSERT_EQ(tracks.size(), 20);
    for (const TrackPtr& t : tracks) {
        const TrackPtr original = db()->m_allTracksValue(t->getTag(ColAbsolutePath));
        ASSERT_TRUE(original) << t->getTag(ColAbsolutePath).toStdString();
        EXPECT_EQ(t->getTitle(), original->getTitle());
        EXPECT_EQ(t->getTag(ColKey), original->getTag(ColKey));
        EXPECT_EQ(t->getTag(ColRating), original->getTag(ColRating));
        const auto read = t->getTrackCuePoints();
        const auto stored = original->getTrackCuePoints();
        ASSERT_EQ(read.keys(), stored.keys());
        for (int key : stored.keys()) {
            // The export adds 0.025 s and the import takes off 0.052 s, so one trip moves a cue
            // 0.027 s earlier: 1.5 comes back as 1.473.
            EXPECT_NEAR(read[key].position, stored[key].position - 0.027, 1e-4);
            // Cue 0 travels as the TEMPO, which has no colour to bring back.
            if (key != 0) {
                EXPECT_EQ(read[key].color, stored[key].color) << "colour " << stored[key].color;
            }
        }
    }
    const auto lists = loaded.first().at(1).value<QList<InternalPlaylistPtr>>();
    // The folder Sets comes first, followed by its two lists of five tracks.
    ASSERT_EQ(lists.size(), 3);
    EXPECT_EQ(lists[1]->getPtrs().size(), 5);
}

// Nothing reaches the library from a file that was not read to its end.
TEST_F(RekordboxTest, BadCollectionsAreRefusedWithANotice)
{
    // Just large enough to break each limit set below: two tracks, and node C at the sixth element
    // level, three nodes below ROOT.
    const QByteArray good = R"(<DJ_PLAYLISTS><COLLECTION><TRACK TrackID="1" Location="file://localhost/a.mp3"/>
<TRACK TrackID="2" Location="file://localhost/b.mp3"/></COLLECTION><PLAYLISTS><NODE Name="ROOT">
<NODE Name="A" Type="0"><NODE Name="B" Type="0"><NODE Name="C" Type="1"/></NODE></NODE></NODE></PLAYLISTS></DJ_PLAYLISTS>)";
    QDir().mkpath(out("dir.xml"));
    // Opening a pipe that has no writer normally blocks, so the job has to turn it down without
    // waiting for data.
    ASSERT_EQ(mkfifo(out("fifo.xml").toLocal8Bit().constData(), 0600), 0);
    struct Case
    {
        const char* name;
        QString file;
        QByteArray bytes;
        // Lowers one limit before the job runs; left empty where the file itself is the reason for
        // the refusal.
        std::function<void()> limit;
    };
    // The cut case loses its last 30 characters, which ends it inside the last closing NODE tag.
    // Both tracks have been read by then and still must not be delivered. The garbage needs its
    // length given, as it contains zero bytes.
    const QList<Case> cases {
        {"missing", out("none.xml"), {}, {}},
        {"folder", out("dir.xml"), {}, {}},
        {"fifo", out("fifo.xml"), {}, {}},
        {"empty", out("empty.xml"), "", {}},
        {"garbage", out("garbage.xml"), QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10), {}},
        {"cut", out("cut.xml"), good.left(good.size() - 30), {}},
        {"entities", out("ent.xml"),
            "<!DOCTYPE d [<!ENTITY a \"x\"><!ENTITY b \"&a;&a;\">]><DJ_PLAYLISTS a=\"&b;\"/>", {}},
        {"too large", out("large.xml"), good, [] { ImportLimits::current().maxXmlFileBytes = 64; }},
        {"nested nodes", out("nest.xml"), good, [] { ImportLimits::current().maxNodeNesting = 2; }},
        {"too deep", out("deep.xml"), good, [] { ImportLimits::current().maxElementDepth = 4; }},
        {"too many tracks", out("many.xml"), good, [] { ImportLimits::current().maxTracks = 1; }},
    };
    QSignalSpy loaded(db(), &FPlaylistDatabase::rbLoaded);
    QSignalSpy notices(db(), &FPlaylistDatabase::send_error);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Null and empty differ here: {} leaves the path as it was prepared, or missing, while ""
        // writes a file of no bytes.
        if (!c.bytes.isNull())
            writeFile(c.file, c.bytes);
        if (c.limit)
            c.limit();
        const int before = int(notices.size());
        const auto [ok, message] = runJob(c.file, false);
        // The limits are shared, so they are put back before the next case runs.
        ImportLimits::reset();
        EXPECT_FALSE(ok);
        EXPECT_TRUE(message.contains(c.file)) << message.toStdString();
        EXPECT_EQ(notices.size(), before + 1);
        // The spy spans the whole loop, so this covers the earlier cases as well.
        EXPECT_TRUE(loaded.isEmpty());
    }
    // The same file within the limits reads.
    writeFile(out("good.xml"), good);
    // Proves that the limits caused the refusals above, and not the contents.
    EXPECT_TRUE(runJob(out("good.xml"), false).first);
    EXPECT_EQ(loaded.size(), 1);
}

} // namespace
