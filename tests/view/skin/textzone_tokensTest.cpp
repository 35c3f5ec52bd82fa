/*
 * Checks how a text zone turns the tokens of its template, such as %title or %Pleft, into the text
 * it shows. A test builds a zone from a descriptor string, feeds it deck messages through its
 * slots and reads displayText, which expands the template from the state stored so far. The order
 * matters, because some templates keep their expansion for 300 ms after a read. Two tests render
 * the zone to an image and look for the key's colour in the pixels. Notation, precision and theme
 * are global settings, so the fixture puts them back.
 */
#include "view/skin/ReadableText.h"
#include "view/skin/textzone_view.h"

#include "SkinTestSupport.h"
#include "core/ConstantsTables.h"
#include "core/global_settings.h"
#include "core/ValueHelpers.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/GUIView.h"

#include <QApplication>
#include <QFontMetrics>
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

using dj::global_settings;
using dj::view::textzone_view;

namespace {

// The helpers fill in just the message fields a test needs and address deck 1 unless told
// otherwise, the same channel that descriptor() writes by default.
class TokenTest : public skintest::SkinTest
{
protected:
    void TearDown() override
    {
        global_settings.general.update([](dj::cfg_gen& g) {
            g.tonalityStandardNotation = false;
            g.bpmHighPrecision = false;
        });
        // AKeyReadsOnTheLightPanels turns the light theme on; left on, it would change the key
        // colour that the last render test expects.
        global_settings.lightTheme = false;
        SkinTest::TearDown();
    }
    // Semicolons separate the fields, so the template text must not contain one.
    static QString descriptor(const QString& text, const QString& channel = "1", const QString& editable = "0")
    {
        return editable + ";" + channel + ";0;" + text + ";#b3b3b3;Roboto,-1,12,5,75,0,0,0,0,0;1;1;left;300;20;0;0";
    }
    static void send(textzone_view& zone, dj::AUDIOEnum property, const QVariant& value, int deck = 1)
    {
        zone.received_audio_property_changed(property, deck, value);
    }
    static void pitch(textzone_view& zone, double rate, double tempo = 0, double percent = 0)
    {
        dj::FullPitchInfo info;
        // Pitch blocks are indexed by the deck number itself, so deck 1 is blocks[1];
        // deckPositions in position() starts at 0 and needs deck - 1.
        info.blocks[1].rate = rate;
        info.blocks[1].tempo = tempo;
        info.blocks[1].pitchPercent = percent;
        send(zone, dj::AUDIO_PITCH, QVariant::fromValue(info));
    }
    // The path also serves as a fallback: with an empty title the zone shows "song", the file name
    // without folder and extension.
    static void track(textzone_view& zone, const QString& title, double length = 0, float bpm = 0, int key = -1)
    {
        dj::AudioMediaInfo media;
        media.path = "/music/song.mp3";
        media.title = title;
        media.length = length;
        media.bpm = bpm;
        media.key = key;
        send(zone, dj::AUDIO_TRACK_INFO, QVariant::fromValue(media));
    }
    static void position(textzone_view& zone, double seconds, int deck = 1)
    {
        dj::AudioSongPos pos;
        pos.deckPositions[size_t(deck - 1)] = seconds;
        zone.received_audio_position_changed(dj::AUDIO_POSITION, deck, QVariant::fromValue(pos));
    }
};

} // namespace

TEST_F(TokenTest, TokensExpandFromDeckState)
{
    // One case: state is run on a fresh zone, after which the template text must read as shown.
    struct Row
    {
        const char* text;
        std::function<void(textzone_view&)> state;
        const char* shown;
    };
    // The shift is added to the track's key: 3 + 2 gives key 5, shown as "D  Maj" or "3D", and 12
    // - 1 gives key 11, shown as "g# min" or "6m". The notation is a global setting, not part of a
    // message.
    const auto withKey = [](int key, float shift, bool standard) {
        return [=](textzone_view& zone) {
            global_settings.general.update([&](dj::cfg_gen& g) { g.tonalityStandardNotation = standard; });
            track(zone, "t", 100, 120, key);
            dj::AudioProp prop;
            prop.value = shift;
            send(zone, dj::AUDIO_KEY, QVariant::fromValue(prop));
        };
    };
    const auto nothing = [](textzone_view&) {};
    const auto loop = [](double beats) {
        return [=](textzone_view& zone) {
            dj::AUDIOLoop info;
            info.beats = beats;
            send(zone, dj::AUDIO_LOOP_INFO, QVariant::fromValue(info));
        };
    };
    // Rows that look alike mark a rule. %TiTlE is recognised, while %PITCH_PERCENT stays as
    // literal text. A rate of 1.025 gives (1.025 - 1) * 100 = +2.5%, and a rate of 1.0 gives 0.0%
    // without a sign. A loop of 0.5 beats has a fraction to show, and one of 0.75 falls back to
    // "<->".
    const Row rows[] = {
        {"%TiTlE", [](textzone_view& z) { track(z, "Song"); }, "Song"},
        {"%title", [](textzone_view& z) { track(z, ""); }, "song"},
        {"%pitchrange%", [](textzone_view& z) { send(z, dj::AUDIO_PITCH_RANGE, QVariant(1)); }, "8%"},
        {"%pitch_percent", [](textzone_view& z) { pitch(z, 1.025); }, "+2.5%"},
        {"%pitch_percent", [](textzone_view& z) { pitch(z, 1.0); }, "0.0%"},
        {"%PITCH_PERCENT", [](textzone_view& z) { pitch(z, 1.025); }, "%PITCH_PERCENT"},
        {"%key", withKey(3, 2, true), "D  Maj"},
        {"%key", withKey(3, 2, false), "3D"},
        {"%pkey", withKey(3, 2, false), "+2"},
        {"%key", withKey(12, -1, true), "g# min"},
        {"%key", withKey(12, -1, false), "6m"},
        {"%key", nothing, " - "},
        {"%loop", loop(0.75), "<->"},
        {"%loop", loop(0.5), "1/2"},
        {"%effect", nothing, "No effect"},
        {"%effect2", nothing, " "},
        {"%arranger_sample", nothing, "not loaded"},
        {"%cpu", nothing, "0%"},
        {"CPU %cpu", nothing, "CPU 0%"},
        {"%slip_mode", [](textzone_view& z) { send(z, dj::AUDIO_SLIP_MODE, QVariant(true)); }, "SLIP"},
        {"%samplers_per_page",
            [](textzone_view& z) { send(z, dj::AUDIO_SAMPLER_PAGE, QVariant::fromValue(dj::SamplerPageInfo {0, 0})); },
            "16"},
        {"%qsampler", [](textzone_view& z) { send(z, dj::AUDIO_SAMPLER_QUANTIZATION_SIZE, QVariant(0.25)); }, "1/4"},
    };
    for (const Row& row : rows) {
        // A new zone per row keeps the state and any cached text of one row out of the next. The
        // notation setting is global and does carry over.
        textzone_view zone(nullptr, descriptor(row.text), true);
        row.state(zone);
        EXPECT_EQ(zone.displayText(), row.shown) << row.text;
    }

    textzone_view key(nullptr, descriptor("%key"), true);
    withKey(3, 2, true)(key);
    (void)key.displayText();
    // The shifted key is 5 again; its colour is read after displayText has expanded the token.
    EXPECT_EQ(key.currentColor().name(), "#0000ff");

    // Unlike descriptor(), this string has 1 in its third field and an empty font, and the title
    // comes out in capitals.
    textzone_view caps(nullptr, "0;1;1;%title;#b3b3b3;;1;1;left;300;20;0;0", true);
    track(caps, "small letters");
    EXPECT_EQ(caps.displayText(), "SMALL LETTERS");
}

// %Pubpm and %Psbpm split the tempo at the decimal point: 128.0 gives "128" and ".0", and with
// high precision 128.00 gives "128" and ".00". That is why the last 2 or 3 characters are
// compared.
TEST_F(TokenTest, TempoTokens)
{
    for (bool precise : {false, true}) {
        global_settings.general.update([&](dj::cfg_gen& g) { g.bpmHighPrecision = precise; });
        textzone_view bpm(nullptr, descriptor("%bpm"), true);
        textzone_view whole(nullptr, descriptor("%Pubpm"), true);
        textzone_view fraction(nullptr, descriptor("%Psbpm"), true);
        for (textzone_view* zone : {&bpm, &whole, &fraction}) {
            send(*zone, dj::AUDIO_PROPERTY_8, QVariant(QStringLiteral("/music/song.mp3")));
            track(*zone, "t", 100, 128);
            pitch(*zone, 1.0, 128);
        }
        const QString oneDecimal = dj::getValueToPrecision(128, precise ? 2 : 1, !precise, precise ? 3 : 2);
        EXPECT_EQ(bpm.displayText(), oneDecimal);
        EXPECT_EQ(whole.displayText(), "128");
        EXPECT_EQ(fraction.displayText(), oneDecimal.right(precise ? 3 : 2));
    }

    // The loop ends with high precision on, and the texts below, such as "120.0", need one
    // decimal.
    global_settings.general.update([](dj::cfg_gen& g) { g.bpmHighPrecision = false; });

    // Without a tempo the played tempo shows dashes.
    textzone_view none(nullptr, descriptor("%Pbpm"), true);
    pitch(none, 1.0, 0);
    send(none, dj::AUDIO_PROPERTY_127, QVariant(0.0));
    EXPECT_EQ(none.displayText(), "--.--");

    // The segment the engine reports gives "%bpm".
    textzone_view grid(nullptr, descriptor("%bpm"), true);
    send(grid, dj::AUDIO_PROPERTY_8, QVariant(QStringLiteral("/music/song.mp3")));
    dj::AUDIOBPMResults results;
    // The overall tempo equals that of the first two beats, so the text can turn to 128.0 only
    // through the later ones.
    results.bpm = 120;
    results.path = "/music/song.mp3";
    for (double bpm : {120.0, 120.0, 128.0, 128.0})
        results.beats << dj::BeatInfo {0, 0, bpm, 0};
    send(grid, dj::AUDIO_BPM_RESULTS, QVariant::fromValue(results));
    EXPECT_EQ(grid.displayText(), "120.0");
    emit dj::view::EngineFeed::instance()->beatChanged(0, 1);
    EXPECT_EQ(grid.displayText(), "120.0"); // not connected before initConnections
    // The slot is called directly and moves the zone on to the beats at 128, so "%bpm" follows the
    // current beat and not just results.bpm.
    grid.beat_changed(0, 1);
    EXPECT_EQ(grid.displayText(), "128.0");
}

TEST_F(TokenTest, StaticTemplatesAreCachedFor300Ms)
{
    // Declared before the zone, whose clock lambda holds a reference to it: locals are destroyed
    // in reverse order, so the reference stays valid for the zone's whole life.
    qint64 clock = 1'000'000;
    textzone_view zone(nullptr, descriptor("%level"), true);
    zone.setClock([&clock] { return clock; });
    EXPECT_EQ(zone.displayText(), "0.0");
    dj::AudioProp gain;
    gain.value = 1.5;
    send(zone, dj::AUDIO_GAIN, QVariant::fromValue(gain));
    // At 299 ms the cached text still stands although the new gain has arrived, and the update
    // timer is running. One more millisecond makes 300, and the limit itself counts as expired.
    clock += 299;
    EXPECT_EQ(zone.displayText(), "0.0");
    EXPECT_TRUE(zone.updateTimer()->isActive());
    clock += 1;
    EXPECT_EQ(zone.displayText(), "1.5");
}

// The first column belongs to the sign, a space or a minus. Minutes do not roll over into hours
// here: 3600000 ms reads 60:00.
TEST_F(TokenTest, DisplayTimes)
{
    struct Row
    {
        long long ms;
        bool tenths;
        const char* shown;
    };
    for (const Row& row : {Row {0, false, " 00:00"}, Row {0, true, " 00:00.0"}, Row {65432, true, " 01:05.4"},
             Row {600000, false, " 10:00"}, Row {3600000, false, " 60:00"}, Row {-5000, false, "-00:05"}})
        EXPECT_EQ(textzone_view::get_formated_time(row.ms, row.tenths), row.shown) << row.ms;
    // This format does split off hours, and it wraps after a day: 3723000 ms is 3600 + 120 + 3 s,
    // or 01:02:03, while 90000000 ms is 25 hours and reads 01:00:00.
    for (const auto& [ms, shown] :
        {std::pair {3723000, "01:02:03"}, {59000, "00:00:59"}, {90000000, "01:00:00"}})
        EXPECT_EQ(getElapsedTimeFromMs(ms), shown);
}

TEST_F(TokenTest, LengthPositionAndCueTexts)
{
    textzone_view pleft(nullptr, descriptor("%Pleft"), true);
    textzone_view left(nullptr, descriptor("%left|%Pspent"), true);
    textzone_view pspent(nullptr, descriptor("%Pspent"), true);
    for (textzone_view* zone : {&pleft, &left, &pspent}) {
        // Positions are kept in whole seconds and the times are divided by the rate. 50.4 becomes
        // 50, so (200 - 50) / 1.25 = 120 s are left and 50 / 1.25 = 40 s are spent.
        send(*zone, dj::AUDIO_PROPERTY_1, QVariant::fromValue(dj::AUDIOLength {200, false, {}}));
        pitch(*zone, 1.25);
        position(*zone, 50.4);
    }
    EXPECT_EQ(pleft.displayText(), " 02:00");
    EXPECT_EQ(pspent.displayText(), " 00:40");
    // "%left" alone is not in the position group: it keeps its text unless a P token is there.
    textzone_view both(nullptr, descriptor("%left %Pleft"), true);
    // No pitch is sent to this zone, so both tokens give 200 - 50 = 150 s, or 02:30. The double
    // space is the template's blank plus the sign column of the second time.
    send(both, dj::AUDIO_PROPERTY_1, QVariant::fromValue(dj::AUDIOLength {200, false, {}}));
    position(both, 50);
    EXPECT_EQ(both.displayText(), " 02:30  02:30");

    textzone_view none(nullptr, descriptor("-%Pleft"), true);
    textzone_view time(nullptr, descriptor("%time"), true);
    for (textzone_view* zone : {&none, &time})
        send(*zone, dj::AUDIO_PROPERTY_1, QVariant::fromValue(dj::AUDIOLength {-1, false, {}}));
    // A length of -1 empties the "%Pleft" zone altogether, its literal dash included, while
    // "%time" prints it as minus one second.
    EXPECT_EQ(none.displayText(), "");
    EXPECT_EQ(time.displayText(), "-00:01");

    // Positions move in whole seconds; bad ones are ignored.
    textzone_view spent(nullptr, descriptor("%Pspent"), true);
    send(spent, dj::AUDIO_PROPERTY_1, QVariant::fromValue(dj::AUDIOLength {100, false, {}}));
    position(spent, 12.0);
    // Takes off the dirty mark left by second 12; otherwise the check after 12.9 could not tell
    // whether that message asked for a repaint.
    spent.repaint_if_needed();
    position(spent, 12.9);
    EXPECT_FALSE(spent.isDirty());
    EXPECT_EQ(spent.storedPosition(1), 12);
    position(spent, 13.0);
    EXPECT_TRUE(spent.isDirty());
    // NaN compares false with any number, so a plain test for values below zero would let it
    // through.
    for (double bad : {-3.0, std::nan("")}) {
        position(spent, bad);
        EXPECT_EQ(spent.storedPosition(1), 13);
    }
    textzone_view channel0(nullptr, descriptor("%Pspent", "0"), true);
    position(channel0, 30);
    // A zone on channel 0 does not take over the position sent for deck 1; the stored value stays
    // at 0.
    EXPECT_EQ(channel0.storedPosition(1), 0);

    // Cues: found, missing, without digits or with a leading zero (these end and vanish).
    dj::AudioCue cue;
    cue.number = 1;
    cue.position = 10;
    struct CueRow
    {
        const char* text;
        const char* shown;
    };
    // The token takes a single digit: in "%cue12" the 1 is the number and the 2 stays as text,
    // which gives 00:102. Cue 5 was not sent, so its token vanishes and "a%cue5b" closes up to
    // "ab".
    for (const CueRow& row : {CueRow {"%cue1 %cue12", " 00:10  00:102"}, CueRow {"a%cue5b", "ab"},
             CueRow {"%cue", ""}, CueRow {"%cue01", ""}, CueRow {"%tocue x", " x"}}) {
        textzone_view zone(nullptr, descriptor(row.text), true);
        send(zone, dj::AUDIO_CUE, QVariant::fromValue(cue));
        EXPECT_EQ(zone.displayText(), row.shown) << row.text;
    }
    qint64 clock = 0;
    textzone_view named(nullptr, descriptor("%namecue3"), true);
    // A call moves the clock on by 300 ms, so the cached text has expired by the second
    // displayText and the new name is seen.
    named.setClock([&clock] { return clock += 300; });
    named.resize(300, 20);
    cue.number = 3;
    // A name that only repeats the number, as here for cue 3, counts as no name, and the zone
    // shows the cue's time instead.
    cue.name = "CUE 3";
    send(named, dj::AUDIO_CUE, QVariant::fromValue(cue));
    EXPECT_EQ(named.displayText(), " 00:10");
    cue.name = QString(200, QLatin1Char('w'));
    send(named, dj::AUDIO_CUE, QVariant::fromValue(cue));
    const QString elided = named.displayText();
    EXPECT_TRUE(elided.endsWith(QChar(0x2026)));
    // Of the zone's 300 pixels the name may use 280, with the ellipsis counted in.
    EXPECT_LE(QFontMetrics(named.font()).horizontalAdvance(elided), 280);
}

TEST_F(TokenTest, DeckMessagesFillTheState)
{
    // Rate 0 is stored as 1; loading shows "Loading..."; a backslash is a character of a
    // file name here and stays.
    textzone_view zone(nullptr, descriptor("%title"), true);
    // The time tokens divide by the rate, so a stored 0 would leave them without a usable divisor.
    pitch(zone, 0.0);
    EXPECT_EQ(zone.rate(), 1.0);
    send(zone, dj::AUDIO_PROPERTY_9, QVariant(QStringLiteral("tidal://1")));
    EXPECT_EQ(zone.displayText(), "Loading...");
    send(zone, dj::AUDIO_DECK_CLOSED, QVariant());
    dj::AudioMediaInfo media;
    media.path = "/music/back\\slash/a.mp3";
    media.title = "A";
    send(zone, dj::AUDIO_TRACK_INFO, QVariant::fromValue(media));
    EXPECT_EQ(zone.loadedPath(), "/music/back\\slash/a.mp3");

    // Key results for another file change nothing.
    textzone_view key(nullptr, descriptor("%key"), true);
    send(key, dj::AUDIO_PROPERTY_8, QVariant(QStringLiteral("/a.mp3")));
    dj::AUDIOKeyResults results;
    results.key = 5;
    results.path = "/b.mp3";
    // The zone is on channel 1 and the results name deck 2: the path decides, not the deck. /b.mp3
    // is not the loaded file and is dropped, while /a.mp3 below is taken.
    send(key, dj::AUDIO_KEY_RESULTS, QVariant::fromValue(results), 2);
    EXPECT_EQ(key.displayText(), " - ");
    results.path = "/a.mp3";
    send(key, dj::AUDIO_KEY_RESULTS, QVariant::fromValue(results), 2);
    EXPECT_EQ(key.displayText(), "3D");

    // Only a zone whose last alternative is exactly "%cpu" follows the engine load.
    dj::view::GUIView hub;
    // Both zones are given hub, which is declared first and so is destroyed after them.
    textzone_view cpu(&hub, descriptor("%cpu"), true);
    textzone_view other(&hub, descriptor("CPU %cpu"), true);
    // Signals of the feed reach a zone only after this call, so it has to come before the emit.
    cpu.initConnections(&hub);
    other.initConnections(&hub);
    dj::VisualsSource source;
    // The load is a fraction, so 0.42 reads 42%.
    source.engineLoad = 0.42f;
    emit dj::view::EngineFeed::instance()->send_audio_visuals_changed(
        dj::AUDIO_PROPERTY_38, 1, QVariant::fromValue(source));
    EXPECT_EQ(cpu.displayText(), "42%");
    EXPECT_EQ(other.displayText(), "CPU 0%");
}

// The key wheel's colours are bright, and the light theme's panels are too: a key drawn on
// them keeps its hue, darkened until it reads.
TEST_F(TokenTest, AKeyReadsOnTheLightPanels)
{
    global_settings.lightTheme = true;
    textzone_view zone(nullptr, descriptor("%key"), true);
    zone.resize(80, 20);
    for (const int key : {23, 7, 0}) {
        SCOPED_TRACE(testing::Message() << "key " << key << " " << dj::openKeyColors[size_t(key)]);
        track(zone, "t", 100, 120, key);
        const QColor wheel(QString::fromLatin1(dj::openKeyColors[size_t(key)]));
        const QImage image = skintest::render(zone, qApp->devicePixelRatio());
        // The best pixel counts, not the average, because antialiased edges blend into the panel
        // and lose contrast. 1.0 is the lowest ratio there is, the result when no pixel has the
        // key's hue.
        double best = 1.0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Darkening changes lightness and keeps the hue, so pixels are matched by hue,
                // with 2 degrees of room for rounding.
                if (c.alpha() == 255 && std::abs(c.hslHue() - wheel.hslHue()) <= 2)
                    best = std::max(best, dj::view::contrastRatio(c, QColor("#d2d2d2")));
            }
        std::printf("key %d: drawn at a contrast of %.2f on the light panel (bound %.1f)\n", key, best,
            dj::view::kReadableContrast);
        EXPECT_GE(best, dj::view::kReadableContrast);
    }
}

TEST_F(TokenTest, RenderKeyInItsColourOnTheFirstPaint)
{
    textzone_view zone(nullptr, descriptor("%key"), true);
    zone.resize(80, 20);
    track(zone, "t", 100, 120, 5);
    // No displayText call comes before the render, so the key's colour has to be worked out within
    // this first paint.
    const QImage image = skintest::render(zone, qApp->devicePixelRatio());
    // The key's blue, lightened to stand out from the dark panels.
    const QString keyBlue = dj::view::readableTextColor(QColor("#0000ff"), false).name();
    // Counts exact matches only, which leaves out antialiased edges; more than 5 pixels must
    // remain from the solid parts of the glyphs.
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            blue += image.pixelColor(x, y).name() == keyBlue;
    EXPECT_GT(blue, 5);
}
