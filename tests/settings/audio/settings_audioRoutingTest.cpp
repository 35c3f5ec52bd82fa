// The stored routing against the cards present: default routing, finding the stored card
// again, bad stored groups, duplicates, the output parameters.
#include "AudioPageFixture.h"

#include "audio/engine/AudioDevice.h"
#include "core/global_settings.h"

#include <QSignalSpy>
#include <QThread>
#include <climits>

namespace quvara::settings::test {

using dj::audio::settings_audio;
using dj::settings_panel;

// With nothing stored, the page derives the routing from the channel counts: pairs go to Master
// then Headphones on the output side, and to decks on the input side. For 3 outputs, channels 0
// and 1 form the Master pair and channel 2 remains as the mono "1:2m2".
TEST_F(AudioPageTest, DefaultRoutingFollowsTheCardsChannels)
{
    struct Case
    {
        int outputs;
        int inputs;
        QStringList expected;
    };
    // Type:channel, "m2" a mono mix element, "i" an input.
    const Case cases[] = {
        {2, 2, {"0:0", "2:0i"}},
        {4, 4, {"0:0", "1:2", "2:0i", "3:2i"}},
        // The lone third channel gets a mono element, never a pair whose half is missing.
        {3, 3, {"0:0", "1:2m2", "2:0i", "3:2m2i"}},
        {1, 1, {"0:0m0", "2:0m0i"}},
        {2, 0, {"0:0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 outputs, %2 inputs").arg(c.outputs).arg(c.inputs).toStdString());
        // Each case starts with its own store, so a routing kept from the case before cannot stand
        // in for the default one.
        freshStore();
        installCards({{"Card", "hw:1", c.outputs, c.inputs, "1", true}});
        settings_audio* page = makePage();
        std::vector<dj::audio::AudioElement> elements;
        const auto status = page->readAudioElements(elements, false);
        EXPECT_EQ(describe(elements), c.expected);
        EXPECT_NE(status.code, dj::DJERROR_DEVICE);
        // The default output is held as one text with the card's name first and its id second,
        // separated by semicolons.
        EXPECT_EQ(page->defaultOutputText(), "Card;hw:1;0");
    }
}

TEST_F(AudioPageTest, StoredCardIsFoundAgain)
{
    struct Case
    {
        const char* stored;
        int expectedIndex;
    };
    // Each card can be reached by one kind of match, and the matching cards sit at rows 1 to 3.
    // Row 0 is the fallback, so a failed match cannot pass for a successful one.
    installCards({{"First", "ab\\xx", 2, 0}, {"A;B", "id-ab", 2, 0}, {"Renamed", "cd\\zz", 2, 0},
        {"Other", "vid&pid&1", 2, 0}});
    settings_audio* page = makePage();
    const Case cases[] = {
        {"A;B;id-ab;0", 1}, // a name with ";" is parsed from the right
        {"Old name;cd\\qq;0", 2}, // second pass: the id before its backslash
        {"Old;vid&pid&2;0", 3}, // third pass: the first two "&" pieces
        {"Gone;nothing;0", 0}, // absent: the first output (no default flagged)
        {"garbage", 0}, // fewer than three parts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        set("default-output", c.stored);
        // The page is shared by the cases, so its index starts where the last case left it. Going
        // from 3 back to 0 for the absent card shows that the fallback is really selected and not
        // merely left over.
        page->updateOutput(c.stored, false);
        EXPECT_EQ(page->currentOutputIndex(), c.expectedIndex);
    }
}

TEST_F(AudioPageTest, CardWithSemicolonSurvivesASaveAndRestart)
{
    installCards({{"Other", "o", 2, 0, "0", true}, {"A;B", "x", 4, 0, "1"}});
    settings_audio* page = makePage();
    // Row 0 is the system default, so finding row 1 after the restart can only come from the
    // stored text.
    ASSERT_TRUE(page->setCurrentOutputDevice(1, false));
    // Ends the settings manager, so the next page has to read the store again. The old page
    // pointer is not used past this point.
    dj::settings_manager::release();
    settings_audio* again = makePage();
    std::vector<dj::audio::AudioElement> elements;
    again->readAudioElements(elements, false);
    EXPECT_EQ(again->currentOutputIndex(), 1);
    // Four output channels give Master and Headphones, which also shows that the 4-channel card
    // was found and not the 2-channel one.
    EXPECT_EQ(describe(elements), QStringList({"0:0", "1:2"}));
    EXPECT_TRUE(again->missingOutputName().isEmpty());
}

TEST_F(AudioPageTest, MissingCardUsesTheSystemDefaultAndStoresNothing)
{
    installCards({{"Built-in", "b", 2, 0, "0"}, {"Speakers", "s", 2, 2, "1", true}});
    set("default-output", "Gone Card;gone;0");
    set("audio-elements-num", "1");
    // Groups are numbered from 1, and audio-elements-num says how many of them are read.
    storeGroup(1, {{"type", "0"}, {"device-name", "Gone Card"}, {"device-id", "gone"}, {"channel", "0"}});
    settings_audio* page = makePage();
    std::vector<dj::audio::AudioElement> elements = page->getElements(false, false);
    EXPECT_EQ(page->missingOutputName(), "Gone Card");
    // Speakers is second in the list but carries the default flag, so the flag wins over the
    // order.
    EXPECT_EQ(page->currentOutputName(), "Speakers");
    EXPECT_EQ(describe(elements), QStringList({"0:0", "2:0i"}));
    // The stored choice is left as it was, so the missing card can still be recognised when it
    // returns.
    EXPECT_EQ(get("default-output"), "Gone Card;gone;0");
}

// Each stored group is checked by itself, and a bad one does not take the good ones with it. The
// huge count also must not make the reader allocate or loop for two billion groups.
TEST_F(AudioPageTest, BadStoredGroupsNeverReachTheEngine)
{
    installCards({{"Card", "c", 4, 2, "1", true}});
    set("default-output", "Card;c;0");
    set("audio-elements-num", "2000000000");
    const QMap<QString, QString> ok {{"type", "1"}, {"device-name", "Card"}, {"device-id", "c"}, {"channel", "2"}};
    storeGroup(1, ok);
    storeGroup(2, ok); // a duplicate
    // Each bad group starts as a copy of the good one and differs in one respect, so the reason
    // for its rejection is clear.
    auto bad = ok;
    bad["type"] = "9";
    storeGroup(3, bad);
    bad = ok;
    bad["channel"] = "-1";
    storeGroup(4, bad);
    bad = ok;
    bad["channel"] = "6"; // beyond the card
    storeGroup(5, bad);
    bad = ok;
    bad["mono"] = "1";
    bad["mono-type"] = "7";
    storeGroup(6, bad);
    settings_audio* page = makePage();
    std::vector<dj::audio::AudioElement> elements;
    page->readAudioElements(elements, false);
    // Group 1 is kept, and 2 to 5 are dropped as a duplicate, an unknown type, a negative channel
    // and a channel beyond the card's 4. Group 6 stays because it is mono and so no duplicate of
    // group 1; its unknown mono type 7 falls back to 0.
    EXPECT_EQ(describe(elements), QStringList({"1:2", "1:2m0"}));

    set("audio-elements-num", "2");
    page->readAudioElements(elements, false);
    EXPECT_EQ(describe(elements), QStringList({"1:2"})) << "groups 3-6 are beyond the count";
}

// What a stored routing names that the cards cannot play is moved or left out, and the
// page tells which rows and why, before an OK would store the routing without them.
TEST_F(AudioPageTest, UnplayableStoredRowsAreRepairedOrDroppedWithANotice)
{
    installCards({{"Card", "c", 4, 2, "1", true}});
    set("default-output", "Card;c;0");
    set("audio-elements-num", "4");
    storeGroup(1, {{"type", "0"}, {"device-name", "Card"}, {"device-id", "c"}, {"channel", "0"}});
    // Channels are stored from 0 and shown from 1. A pair starting at 3 needs channels 3 and 4,
    // but the card ends at 3, so the pair moves down to 2, shown as 3&4.
    storeGroup(2, {{"type", "1"}, {"device-name", "Card"}, {"device-id", "c"}, {"channel", "3"}}); // 4&5
    // Channel 8 lies wholly beyond the card, so the row is dropped and the notice calls it channel
    // 9.
    storeGroup(3, {{"type", "1"}, {"device-name", "Card"}, {"device-id", "c"}, {"channel", "8"}});
    storeGroup(4, {{"type", "2"}, {"device-name", "Gone"}, {"device-id", "g"}, {"channel", "0"}});
    settings_audio* page = makePage();
    // The spy is connected before open_settings(), since the notice is sent while the page opens.
    QSignalSpy info(page, &settings_panel::updateInfo);
    page->open_settings();
    std::vector<dj::audio::AudioElement> elements;
    page->readAudioElements(elements, false);
    EXPECT_EQ(describe(elements), QStringList({"0:0", "1:2"}));
    const QStringList notices = page->routingNotices();
    // One notice for each changed row, with the missing card first although it is stored last. The
    // good group 1 gives none.
    ASSERT_EQ(notices.size(), 3) << notices.join('\n').toStdString();
    EXPECT_TRUE(notices[0].contains("\"Gone\"") && notices[0].contains("Deck 1"));
    EXPECT_TRUE(notices[1].contains("moved to 3&4"));
    EXPECT_TRUE(notices[2].contains("channel 9") && notices[2].contains("4 channels"));
    ASSERT_FALSE(info.isEmpty());
    EXPECT_TRUE(info.last().at(0).toString().contains("not connected"));
}

TEST_F(AudioPageTest, LatencyIsSnappedAndStoredBack)
{
    struct Case
    {
        QString stored;
        int latency;
        QString storedAfter;
    };
    // The latency is one of 64, 128, 256, 512 and 1024. 96 and 192 lie midway between two steps
    // and go to the lower one; numbers outside the range end at 64 or 1024, and text that is no
    // number gives 128.
    const Case cases[] = {
        {"300", 256, "256"},
        {"96", 64, "64"},
        {"192", 128, "128"},
        {"abc", 128, "128"},
        {"", 128, "128"},
        {QString::number(INT_MIN), 64, "64"},
        {QString::number(INT_MAX), 1024, "1024"},
        {"512", 512, "512"},
    };
    installCards({{"Card", "c", 2, 0, "1", true}});
    settings_audio* page = makePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        set("outputs-latency", c.stored);
        dj::cfg_sound_params params;
        // Reads the store on each call and writes the corrected value back, so one page serves all
        // the cases.
        page->readAudioOutputParams(params);
        EXPECT_EQ(params.latency, c.latency);
        EXPECT_EQ(get("outputs-latency"), c.storedAfter);
    }
}

// A stored rate is kept only if the card lists it. 22050 and unreadable text both give 48000, the
// first rate of this card.
TEST_F(AudioPageTest, SampleRateIsOneTheCardAccepts)
{
    struct Case
    {
        QString stored;
        int rate;
    };
    const Case cases[] = {{"48000", 48000}, {"96000", 96000}, {"22050", 48000}, {"abc", 48000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        freshStore();
        auto source = installCards({{"Card", "c", 2, 0, "1", true}});
        // Replaces the rates that a scripted card starts with. It has to happen before makePage(),
        // which enumerates the card and settles the rate without any further call.
        source->cards[0].rates = {48000, 96000};
        set("outputs-samplerate", c.stored);
        settings_audio* page = makePage();
        EXPECT_EQ(dj::global_settings.sound.get().sampleRate, c.rate);
        EXPECT_EQ(get("outputs-samplerate"), QString::number(c.rate));
        (void)page;
    }
}

// With only an input present there is no card to route to: reading reports a device error, the
// element list stays empty and choosing output 0 is refused.
TEST_F(AudioPageTest, NoOutputDeviceGivesThePlaceholderWhenProbed)
{
    installCards({{"Mic", "m", 0, 2, "1"}});
    settings_audio* page = makePage();
    std::vector<dj::audio::AudioElement> elements;
    EXPECT_EQ(page->readAudioElements(elements, false).code, dj::DJERROR_DEVICE);
    EXPECT_TRUE(elements.empty());
    EXPECT_TRUE(page->getElements(false, false).empty());
    EXPECT_FALSE(page->setCurrentOutputDevice(0, false));
}

TEST_F(AudioPageTest, CurrentOutputDeviceIsReadFromAnotherThread)
{
    installCards({{"Card", "c", 2, 0, "1", true}});
    settings_audio* page = makePage();
    // Written by the reader thread alone and read here only after wait(), so it needs no lock.
    QString seen;
    std::unique_ptr<QThread> reader(QThread::create([&] {
        for (int i = 0; i < 200; ++i)
            if (auto device = page->getCurrentOutputDevice())
                seen = device->name();
    }));
    reader->start();
    // The main thread keeps rereading the routing while the other one asks for the current device,
    // so the two calls overlap.
    for (int i = 0; i < 20; ++i) {
        std::vector<dj::audio::AudioElement> elements;
        page->readAudioElements(elements, false);
    }
    // The lambda refers to locals of this test, and a QThread must not be destroyed while it runs,
    // so the thread has to end before the test does.
    reader->wait();
    EXPECT_EQ(seen, "Card");
}

} // namespace quvara::settings::test
