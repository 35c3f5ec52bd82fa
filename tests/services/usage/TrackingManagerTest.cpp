/*
 * Follows usage events from their JSON text through batching, posting and storing on disk to the
 * switch that turns tracking off. Events gather in an open payload, which goes out at the
 * twentieth event or when sendStoredRequest() is called; failed or unfinished payloads end up as
 * lines of an events file that a new tracker reads back. The tracker is a shared instance, so a
 * test writes the file before fetching it and releases it between cases. Tests stop its timer to
 * decide for themselves when something is sent.
 */
#include "UsageFixture.h"

#include "core/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <limits>

using dj::TrackingManager;

namespace {

class TrackerTest : public quvara::test::UsageTest
{
protected:
    // The setting is written before the instance is fetched, so that a tracker created by this
    // call starts switched on.
    TrackingManager* activeTracker()
    {
        settings().set_property(dj::SETTINGS_GENERAL, "quvara-tracker", "1");
        return TrackingManager::getInstance();
    }
    // Builds one stored payload in the form the events file holds, without the line break. For two
    // events the list reads {"Time":"1","Event":1},{"Time":"1","Event":1}, the comma being put
    // before each event but the first.
    static QByteArray payloadLine(int events)
    {
        QByteArray line = R"({"infos":{"Lang":"en_US"},"events":[)";
        for (int i = 0; i < events; ++i)
            line += QByteArray(i ? "," : "") + R"({"Time":"1","Event":1})";
        return line + "]}";
    }
    static void writeEventsFile(const QByteArray& content)
    {
        QDir().mkpath(dj::get_user_directory() + "/Logs");
        QFile file(TrackingManager::eventsFilePath());
        // A failed ASSERT here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A file that does not exist gives an empty list, just like an empty file, so callers can
    // count lines without checking for it first.
    static QStringList fileLines()
    {
        QFile file(TrackingManager::eventsFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

TEST_F(TrackerTest, TheTwentiethEventClosesAndPostsThePayload)
{
    TrackingManager* tracker = activeTracker();
    tracker->timer()->stop();
    const QString header = tracker->payload();
    EXPECT_TRUE(header.startsWith(R"({"infos":{"Lang":")"));
    EXPECT_TRUE(header.contains(R"("Ver":"6.8.1 build 7279384ac")"));
    EXPECT_TRUE(header.contains(R"("Id":"123456789")"));
    for (int i = 0; i < 20; ++i)
        tracker->TrackEvent(42, 1, 0, QString(), QString());
    // The twentieth event closed the batch without any explicit send, leaving a fresh payload that
    // holds the header and no events.
    EXPECT_EQ(tracker->payload(), header);
    ASSERT_TRUE(waitForRequests(1));
    const auto& request = server.received()[0];
    EXPECT_EQ(request.headers.value("content-type"), "application/x-www-form-urlencoded");
    const QJsonObject payload = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(payload["events"].toArray().size(), 20);
    EXPECT_EQ(payload["infos"].toObject()["User"].toString(), settings().get_property(dj::SETTINGS_GENERAL, "party-uid"));
    // The members keep their order, without whitespace.
    EXPECT_TRUE(request.body.startsWith(R"({"infos":{"Lang":)"));
    EXPECT_TRUE(request.body.endsWith("}]}"));
}

// Zero for deck or beat and an empty label or value leave the member out. A value goes in unquoted
// just when it is a valid JSON number: -1.5e3 is one, but 01 has a leading zero and stays a
// string, as does abc. The time is a string in every case.
TEST_F(TrackerTest, EventTexts)
{
    struct Case
    {
        const char* name;
        unsigned char deck;
        unsigned int beat;
        QString label;
        QString value;
        QString expected;
    };
    const QList<Case> cases = {
        {"bare", 0, 0, {}, {}, R"({"Time":"7","Event":60})"},
        {"all", 2, 16, "a", "12", R"({"Time":"7","Event":60,"Beat":16,"Deck":2,"Label":"a","Value":12})"},
        {"quote escaped", 0, 0, "say \"hi\"\\", {}, R"({"Time":"7","Event":60,"Label":"say \"hi\"\\"})"},
        {"word value is a string", 0, 0, {}, "abc", R"({"Time":"7","Event":60,"Value":"abc"})"},
        {"number forms", 0, 0, {}, "-1.5e3", R"({"Time":"7","Event":60,"Value":-1.5e3})"},
        {"not quite a number", 0, 0, {}, "01", R"({"Time":"7","Event":60,"Value":"01"})"},
        {"control character", 0, 0, "a\nb", {}, R"({"Time":"7","Event":60,"Label":"a\nb"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrackingManager::eventJson(7, 60, c.deck, c.beat, c.label, c.value), c.expected);
    }
}

TEST_F(TrackerTest, StoredEventsAreReadBackWithinTheLimitAndBadLinesDropped)
{
    struct Case
    {
        const char* name;
        int lines;
        qint64 bytes;
        int kept;
    };
    // Lines of known length make the file size exact.
    const QByteArray line = payloadLine(1);
    // A line takes 60 bytes plus its break. For 307,200 bytes, 5,036 lines fill 307,196, and a
    // filler of three spaces and a break makes up the rest. For 400,000 bytes, 6,557 lines fill
    // 399,977 and the filler takes 23. The filler holds no payload, so it is not in the count.
    for (const Case& c : {Case {"over the limit", 0, 400000, 0}, Case {"at the limit", 0, 307200, 0}}) {
        SCOPED_TRACE(c.name);
        QByteArray content;
        int count = 0;
        while (content.size() + line.size() + 1 <= c.bytes) {
            content += line + '\n';
            ++count;
        }
        content += QByteArray(c.bytes - content.size() - 1, ' ') + '\n';
        ASSERT_EQ(content.size(), c.bytes);
        writeEventsFile(content);
        TrackingManager* tracker = activeTracker();
        tracker->timer()->stop();
        // A file over the limit loses 100 payloads, here 6,557 down to 6,457; one exactly at the
        // limit keeps them all.
        const int expected = c.bytes > TrackingManager::kStoredFileLimitBytes ? count - 100 : count;
        // One was taken off at once and is on the wire.
        EXPECT_EQ(tracker->storedRequests().size() + 1, expected);
        // The file is read when a tracker starts, so the next case needs a new instance as well as
        // a new file.
        TrackingManager::release();
        QFile::remove(TrackingManager::eventsFilePath());
    }

    // Between two good payloads stand raw bytes, valid JSON whose infos is no object, and a line
    // of 102,400 characters. Each bad line must be dropped without losing the good one after it.
    writeEventsFile(payloadLine(2) + "\n\x01\x02garbage\xff\n{\"infos\":1,\"events\":[]}\n" + QByteArray(100 << 10, 'x')
        + "\n" + payloadLine(3) + "\n");
    TrackingManager* tracker = activeTracker();
    tracker->timer()->stop();
    ASSERT_TRUE(waitForRequests(1));
    // The first good payload goes out at once, and the other one waits its turn in
    // storedRequests().
    EXPECT_EQ(server.received()[0].body, payloadLine(2));
    ASSERT_EQ(tracker->storedRequests().size(), 1);
    EXPECT_EQ(tracker->storedRequests()[0].toUtf8(), payloadLine(3));
}

TEST_F(TrackerTest, FailedPayloadsAreStoredUnlessRefused)
{
    struct Case
    {
        int status;
        bool stored;
    };
    // A 400 or 404 means the server refused the payload, so it is dropped; a 500 or 503 leaves it
    // on disk for another attempt.
    for (const Case& c : {Case {404, false}, Case {400, false}, Case {500, true}, Case {503, true}}) {
        SCOPED_TRACE(c.status);
        server.route("/trackers.php", {c.status, "text/plain", "no"});
        TrackingManager* tracker = activeTracker();
        tracker->timer()->stop();
        tracker->TrackEvent(42, 1, 0, {}, {});
        // One event is far from a full batch, so this call closes the open payload and posts it.
        tracker->sendStoredRequest();
        // Polls for up to 300 × 20 = 6,000 ms. QTest::qWait() runs the event loop, without which
        // the reply could not arrive.
        for (int i = 0; i < 300 && tracker->hasRequestInFlight(); ++i)
            QTest::qWait(20);
        EXPECT_EQ(fileLines().size(), c.stored ? 1 : 0);
        TrackingManager::release();
        QFile::remove(TrackingManager::eventsFilePath());
    }
}

TEST_F(TrackerTest, CloseStoresTheInFlightPayloadAndTheOpenOne)
{
    // The answer must still be outstanding when close() runs, or the first payload would count as
    // delivered and not be stored.
    server.route("/trackers.php", {200, "text/plain", QByteArray(40, '0'), 3000});
    TrackingManager* tracker = activeTracker();
    tracker->timer()->stop();
    tracker->TrackEvent(42, 1, 0, "first", {});
    tracker->sendStoredRequest();
    ASSERT_TRUE(tracker->hasRequestInFlight());
    tracker->TrackEvent(42, 2, 0, "second", {});
    tracker->close();
    const QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), 2);
    // The payload on the wire is written before the open one, which keeps the events in the order
    // they happened.
    EXPECT_TRUE(lines[0].contains("\"first\""));
    EXPECT_TRUE(lines[1].contains("\"second\""));
}

TEST_F(TrackerTest, TheAnswerCanSwitchAnalyticsOff)
{
    struct Case
    {
        QByteArray answer;
        bool analyticsOn;
    };
    // The character after the first 32 decides: 5 switches analytics off, while 2 and a leave it
    // on. The last answer is all fives but has just 31 characters, so it holds no such character
    // and changes nothing.
    const QList<Case> cases = {
        {QByteArray(32, '0') + "5", false},
        {QByteArray(32, '0') + "2", true},
        {QByteArray(32, '0') + "a", true},
        {QByteArray(31, '5'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        // An earlier case may have switched analytics off, so each one starts from on.
        dj::googleAnalytics::setGoogleActive(true);
        server.route("/trackers.php", {200, "text/plain", c.answer});
        TrackingManager* tracker = activeTracker();
        tracker->timer()->stop();
        tracker->TrackEvent(42, 1, 0, {}, {});
        tracker->sendStoredRequest();
        for (int i = 0; i < 300 && tracker->hasRequestInFlight(); ++i)
            QTest::qWait(20);
        EXPECT_EQ(dj::googleAnalytics::getGoogleActive(), c.analyticsOn);
        EXPECT_EQ(settings().get_property(dj::SETTINGS_GENERAL, "analytics"), c.analyticsOn ? "1" : "0");
        TrackingManager::release();
    }
}

TEST_F(TrackerTest, SerialsAreNeverSentAndSwitchingOffDropsEverything)
{
    TrackingManager* tracker = activeTracker();
    tracker->timer()->stop();
    tracker->trackMidiSerial("SN-0042");
    tracker->trackMidiDevice("DJ-X");
    tracker->setVinylBreakStart(10);
    tracker->setVinylBreakEnd(90);
    tracker->trackVinylBreak();
    // The two are the device and the vinyl break: the serial adds no event, and setting the
    // break's start and end merely keeps values for trackVinylBreak() to join into one label.
    EXPECT_EQ(tracker->eventCount(), 2);
    EXPECT_FALSE(tracker->payload().contains("SN-0042"));
    EXPECT_TRUE(tracker->payload().contains(R"("Label":"Start time:10% End time:90%")"));
    // The stored line gives switching off something to delete; otherwise the check for a missing
    // file would prove nothing.
    writeEventsFile(payloadLine(1) + "\n");
    tracker->setActive(false);
    EXPECT_EQ(tracker->eventCount(), 0);
    EXPECT_FALSE(QFile::exists(TrackingManager::eventsFilePath()));
    // While switched off, recording, sending and closing must all do nothing. The wait afterwards
    // gives a stray request time to reach the server.
    tracker->TrackEvent(42, 1, 0, {}, {});
    tracker->trackVinylBreak();
    tracker->sendStoredRequest();
    tracker->close();
    QTest::qWait(100);
    EXPECT_EQ(server.received().size(), 0);
    EXPECT_FALSE(QFile::exists(TrackingManager::eventsFilePath()));
}

// Nothing from before the user switches the channel on is kept or sent: the first batch
// after the switch holds only events from that moment on.
TEST_F(TrackerTest, TheFirstBatchAfterTheOptInHoldsNothingFromBefore)
{
    TrackingManager* tracker = activeTracker();
    tracker->timer()->stop();
    tracker->setActive(false);
    for (int i = 0; i < 5; ++i)
        tracker->TrackEvent(42, 1, 0, QStringLiteral("before"), {});
    tracker->trackMidiDevice("DJ-X");
    // The gap puts the time of anything recorded earlier clearly before switchedOn, so a leftover
    // event would fail the comparison below.
    QTest::qWait(50);
    // Read before setActive(), so an event recorded after the switch cannot carry a smaller time.
    const qint64 switchedOn = QDateTime::currentMSecsSinceEpoch();
    tracker->setActive(true);
    for (int i = 0; i < 3; ++i)
        tracker->TrackEvent(43, 1, 0, QStringLiteral("after"), {});
    QCoreApplication::processEvents();
    tracker->sendStoredRequest();
    ASSERT_TRUE(waitForRequests(1));
    const QJsonArray events = QJsonDocument::fromJson(server.received()[0].body).object()["events"].toArray();
    // With no events this stays at the maximum and would pass the time check, so the count of
    // three is what rules out an empty batch.
    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const QJsonValue& event : events) {
        earliest = std::min(earliest, event.toObject()["Time"].toString().toLongLong());
        EXPECT_EQ(event.toObject()["Label"].toString(), "after");
    }
    std::printf("first batch after the opt-in: %lld events, the earliest %lld ms after the switch (bound >= 0)\n",
        static_cast<long long>(events.size()), static_cast<long long>(earliest - switchedOn));
    EXPECT_EQ(events.size(), 3);
    EXPECT_GE(earliest, switchedOn);
}

} // namespace
