/*
 * Drives the %alert text zone and two editable zones by calling their slots directly, then checks
 * which text is left standing. Errors, engine messages and UI actions come in through
 * received_error, received_audio_property_changed and received_ui_action; the zone weighs a new
 * text against the one it holds and keeps or replaces it. Time has two sources: the clock the
 * fixture injects, which decides seconds left and elapsed, and the zone's QTimers, whose timeouts
 * the tests call by hand instead of waiting. The pending alert and the settings are program-wide,
 * so the fixture resets them around a test.
 */
#include "view/skin/textzone_view.h"

#include "SkinTestSupport.h"
#include "core/PassingNotice.h"
#include "core/alert.h"
#include "core/global_settings.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using dj::control_value;
using dj::global_settings;
using dj::UIDJError;
using dj::view::textzone_view;

namespace {

// Gives a test a bar with no pending alert and a clock that stands still until the test adds
// milliseconds to it, so seconds left and elapsed come out exact.
class AlertTest : public skintest::SkinTest
{
protected:
    void SetUp() override
    {
        SkinTest::SetUp();
        // A bar takes over an alert that is already pending when it is built, so one left behind
        // would replace the "Ready..." a test expects at its start.
        dj::clearAlert();
    }
    void TearDown() override
    {
        dj::clearAlert();
        // The precision is a process-wide setting, so it is put back here even when a test ends
        // before its own reset.
        global_settings.general.update([](dj::cfg_gen& g) { g.bpmHighPrecision = false; });
        SkinTest::TearDown();
    }
    // The alert bar, on a clock the test moves.
    std::unique_ptr<textzone_view> bar()
    {
        auto zone = std::make_unique<textzone_view>(
            nullptr, "0;default;1;%alert;#9e9e9e;Arial,-1,12,5,75,0,0,0,0,0;1;1;left;840;15;0;0", true);
        // The lambda reads the member at call time, so a later "clock += 4000" reaches a zone
        // already built. It captures this, so the zone must not outlive the fixture.
        zone->setClock([this] { return clock; });
        return zone;
    }
    // Code and deck go both into the slot's arguments and into the UIDJError payload, so the two
    // agree. Code and priority together decide whether the text wins the line.
    static void error(textzone_view& zone, int code, int priority, const QString& text, int deck = 0)
    {
        zone.received_error(dj::DJErrorEnum(code), deck, QVariant::fromValue(UIDJError(code, text, priority, deck)));
    }
    // In milliseconds. The checks rest on differences only, not on the start value.
    qint64 clock = 1'000'000;
};

} // namespace

// The idle bar holds priority 4096, so an alert of 50 takes the line: the smaller number is the
// stronger one.
TEST_F(AlertTest, PriorityLadderAndTimers)
{
    auto zone = bar();
    EXPECT_EQ(zone->alertText(), "Ready...");
    error(*zone, 5, 50, "first");
    clock += 4000;
    error(*zone, 5, 50, "second");
    EXPECT_EQ(zone->alertText(), "second");
    // The second alert restarts the ten seconds. Had the first one's end been kept, only 6000 ms
    // would be left after the 4000 that passed.
    EXPECT_EQ(zone->alertRemainingMs(), 10000);
    // Equal priority is not enough by itself: code 5 at 50 replaced another code 5 above, while
    // code 1 at 50 leaves it standing.
    error(*zone, 1, 50, "critical of equal priority");
    EXPECT_EQ(zone->alertText(), "second");
    // Moving the clock fires no QTimer, so the timeout slot is called directly. Text and priority
    // both have to go back, or the finished alert would still be weighed against new ones.
    zone->alert_time_timedout();
    EXPECT_EQ(zone->alertText(), "Ready...");
    EXPECT_EQ(zone->alertPriority(), 4096);

    // Code 0: priority 15 is timed, 20 stays.
    error(*zone, 0, 15, "device");
    EXPECT_TRUE(zone->alertTimer()->isActive());
    EXPECT_TRUE(zone->blinkTimer()->isActive());
    zone->alert_time_timedout();
    // The timeout above took the priority 15 alert off, so 20 meets the idle bar here and not a
    // stronger alert.
    error(*zone, 0, 20, "device stays");
    EXPECT_FALSE(zone->alertTimer()->isActive());
    EXPECT_EQ(zone->alertText(), "device stays");
    // Codes the bar ignores, and values of the wrong type.
    error(*zone, 2, 1, "ignored");
    // Code 5 is one the bar accepts, as "first" showed; what differs is the payload, a QString in
    // place of a UIDJError, and the standing text must survive it.
    zone->received_error(dj::DJErrorEnum(5), 0, QVariant(QStringLiteral("junk")));
    EXPECT_EQ(zone->alertText(), "device stays");
}

// Long jobs write their status on the same line as alerts. Automix also changes what the bar falls
// back to: from then on a finished alert or job returns to "Automix 3 of 10" and not to
// "Ready...".
TEST_F(AlertTest, StatusTextsOfLongJobs)
{
    auto zone = bar();
    // Loading files, then the alert's deck starts playing: back to the default text.
    control_value loading(dj::CONTROL_AUTO);
    loading.text = "Loading 3 files";
    zone->received_ui_action(dj::UIActionEnum::loading_files, 0, loading);
    EXPECT_EQ(zone->alertText(), "Loading 3 files");
    zone->received_audio_property_changed(dj::AUDIO_PLAY_STATE, 0, QVariant(1));
    EXPECT_EQ(zone->alertText(), "Ready...");

    dj::AutomixData automix;
    automix.currentTrack = 3;
    automix.trackCount = 10;
    zone->received_audio_property_changed(dj::AUDIO_AUTOMIX, 0, QVariant::fromValue(automix));
    EXPECT_EQ(zone->alertText(), "Automix 3 of 10");
    error(*zone, 5, 50, "x");
    zone->alert_time_timedout();
    EXPECT_EQ(zone->alertText(), "Automix 3 of 10");

    zone->received_audio_property_changed(dj::AUDIO_PROPERTY_107, 0, QVariant(4));
    EXPECT_EQ(zone->alertText(), "Reading Tags...4 remaining.");
    // A remaining count of 0 ends the job's text instead of being shown as a number.
    zone->received_audio_property_changed(dj::AUDIO_PROPERTY_107, 0, QVariant(0));
    EXPECT_EQ(zone->alertText(), "Automix 3 of 10");

    // Three local analyses: the last one finishing resets; a streamed one with N < M does not.
    for (const char* path : {"/a", "/b", "/c"}) {
        dj::AudioAnalyzeData data;
        // Kind 1 puts a path under analysis; kind 2, sent below, ends it.
        data.kind = 1;
        data.path = path;
        zone->received_audio_property_changed(dj::AUDIO_ANALYZE_MESSAGE, 0, QVariant::fromValue(data));
    }
    EXPECT_EQ(zone->alertText(), "Analyzing");
    for (const char* path : {"/a", "/b"}) {
        dj::AudioAnalyzeData data;
        data.kind = 2;
        data.path = path;
        zone->received_audio_property_changed(dj::AUDIO_ANALYZE_MESSAGE, 0, QVariant::fromValue(data));
        // Three paths are open at first, so the end of /a leaves two and the end of /b leaves one,
        // and the text stays.
        EXPECT_EQ(zone->alertText(), "Analyzing");
    }
    dj::AudioAnalyzeData last;
    last.kind = 2;
    last.path = "/c";
    zone->received_audio_property_changed(dj::AUDIO_ANALYZE_MESSAGE, 0, QVariant::fromValue(last));
    EXPECT_EQ(zone->alertText(), "Automix 3 of 10");
    dj::AudioAnalyzeData stream;
    stream.kind = 1;
    stream.path = "TIDAL://9";
    // A streamed analysis carries its own progress, so the text shows done and total, 1/3, instead
    // of the plain "Analyzing".
    stream.done = 1;
    stream.total = 3;
    zone->received_audio_property_changed(dj::AUDIO_ANALYZE_MESSAGE, 0, QVariant::fromValue(stream));
    // A loading action without text comes between two equal messages; the count has to be on the
    // bar after the second one.
    zone->received_ui_action(dj::UIActionEnum::loading_files, 0, control_value(dj::CONTROL_AUTO));
    zone->received_audio_property_changed(dj::AUDIO_ANALYZE_MESSAGE, 0, QVariant::fromValue(stream));
    EXPECT_EQ(zone->alertText(), "Analyzing 1/3 songs");
    stream.kind = 2;
    zone->received_audio_property_changed(dj::AUDIO_ANALYZE_MESSAGE, 0, QVariant::fromValue(stream));
    EXPECT_EQ(zone->alertText(), "Analyzing 1/3 songs");
}

// Recording time is measured from the clock value at which state 1 arrived, 1,002,000 here, and
// not by counting ticks: a single tick at 1,004,000 shows 00:00:02, and the stop at 1,009,000
// shows 00:00:07.
TEST_F(AlertTest, RecordingTakesTheBarWhenTheTimedAlertRunsOut)
{
    auto zone = bar();
    error(*zone, 5, 97, "timed");
    clock += 2000; // 8 s left
    dj::AudioRecord record;
    record.state = 1;
    // The start of a recording leaves the running alert its line and only starts the recording
    // timer, whose tick claims the line later.
    zone->received_audio_property_changed(dj::AUDIO_PROPERTY_45, 0, QVariant::fromValue(record));
    EXPECT_EQ(zone->alertText(), "timed");
    EXPECT_TRUE(zone->recordingTimer()->isActive());
    clock += 2000; // 6 s left
    // The tick replaces the alert although 6 of its 10 seconds remain.
    zone->repaintAndIncrementRecordingTimer();
    EXPECT_EQ(zone->alertText(), "Recording... 00:00:02");
    clock += 5000;
    record.state = 0;
    zone->received_audio_property_changed(dj::AUDIO_PROPERTY_45, 0, QVariant::fromValue(record));
    EXPECT_EQ(zone->alertText(), "Stopped Recording 00:00:07");
}

TEST_F(AlertTest, APendingProgramAlertBlinksAtOnce)
{
    // Must come before bar(): the zone looks for a pending alert while it is built, and no
    // received_error call follows here to deliver it.
    dj::setAlert(UIDJError(0, "No sound device", 10, 0));
    auto zone = bar();
    EXPECT_EQ(zone->alertText(), "No sound device");
    EXPECT_TRUE(zone->blinkTimer()->isActive());
    EXPECT_TRUE(zone->autoFillBackground());
    // After an alert taken over this way the timeout leaves the line empty and does not show
    // "Ready...".
    zone->alert_time_timedout();
    EXPECT_EQ(zone->alertText(), "");
}

TEST_F(AlertTest, TempoAndCueNameEditing)
{
    // The leading 1 makes the zone editable and gives it a line editor; the second field ties it
    // to deck 1, which the messages below address.
    textzone_view tempo(nullptr, "1;1;0;%Pbpm;#00ff00;Open Sans,-1,12,5,70,0,0,0,0,0;1;1;center;65;30;0;0", true);
    ASSERT_NE(tempo.lineEditor(), nullptr);
    EXPECT_EQ(tempo.lineEditor()->maxLength(), 6);
    dj::AudioMediaInfo media;
    media.path = "/music/a.mp3";
    media.bpm = 120;
    tempo.received_audio_property_changed(dj::AUDIO_TRACK_INFO, 1, QVariant::fromValue(media));
    QSignalSpy spy(&tempo, &textzone_view::do_action);
    tempo.show();
    // Only text the zone accepts as a tempo is sent on. "abc" is no number and 20 is refused; both
    // put the track's 120.0 back into the editor.
    for (const auto& [typed, sent] : {std::pair {"128.5", true}, {"abc", false}, {"20", false}}) {
        tempo.lineEditor()->setText(typed);
        tempo.editFinished();
        EXPECT_EQ(spy.count() > 0, sent) << typed;
        if (sent) {
            EXPECT_EQ(spy.last().at(0).value<dj::UIActionEnum>(), dj::UIActionEnum::edit_bpm);
            EXPECT_EQ(spy.last().at(1).toInt(), 1);
            const auto value = spy.last().at(2).value<control_value>();
            EXPECT_EQ(value.kind, dj::CONTROL_AUTO);
            // The text of the action is the track's path, not what was typed; the tempo travels as
            // a number in extra.
            EXPECT_EQ(value.text, "/music/a.mp3");
            EXPECT_EQ(value.extra.toDouble(), 128.5);
            // The rows that follow check spy.count(), which would otherwise still be 1.
            spy.clear();
        } else {
            EXPECT_EQ(tempo.lineEditor()->text(), "120.0") << typed;
        }
    }

    // A tap of tempo 0 keeps the text and flashes.
    tempo.received_audio_property_changed(dj::AUDIO_BPM_TAP_LISTEN, 1, QVariant(true));
    // Differs from the track's 120.0, so a rewrite caused by the zero tap would show.
    tempo.lineEditor()->setText("126.00");
    tempo.received_audio_property_changed(dj::AUDIO_BPM_TAP, 1, QVariant(0.0));
    EXPECT_EQ(tempo.lineEditor()->text(), "126.00");
    ASSERT_NE(tempo.tapTimer(), nullptr);
    EXPECT_TRUE(tempo.tapTimer()->isActive());
    EXPECT_EQ(tempo.tapTimer()->interval(), 100);

    // Settings of the general category rewrite the tempo with the precision in force.
    global_settings.general.update([](dj::cfg_gen& g) { g.bpmHighPrecision = true; });
    // The update changes only the stored setting; this call tells the zone. The rewrite starts
    // from the track's 120 and drops the 126.00 left in the editor.
    tempo.app_settings_changed(dj::SETTINGS_GENERAL);
    EXPECT_EQ(tempo.lineEditor()->text(), "120.00");
    global_settings.general.update([](dj::cfg_gen& g) { g.bpmHighPrecision = false; });
    tempo.app_settings_changed(dj::SETTINGS_GENERAL);
    EXPECT_EQ(tempo.lineEditor()->text(), "120.0");

    // A cue-name commit goes out once and hides the editor.
    textzone_view name(nullptr, "1;2;1;%namecue3;#808080;Open Sans,-1,11,5,75,0,0,0,0,0;0;0;left;30;15;0;0", true);
    EXPECT_EQ(name.lineEditor()->maxLength(), 30);
    name.show();
    QSignalSpy names(&name, &textzone_view::sendEditFinished);
    name.lineEditor()->setText("Drop");
    name.editFinished();
    // QLineEdit can report the end of editing on Return and again on losing focus, so a commit
    // that hides the editor may arrive twice.
    name.editFinished();
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(names.last().at(0).toString(), "Drop");
    EXPECT_TRUE(name.lineEditor()->isHidden());
}

TEST_F(AlertTest, AnImportCountsOnTheBarAndItsEndClearsOnlyItsOwnText)
{
    auto zone = bar();
    zone->received_audio_property_changed(dj::AUDIO_PROPERTY_88, 0, QVariant(120));
    EXPECT_EQ(zone->alertText(), "Scanning for audio files, please wait... 120 files found");
    zone->received_audio_property_changed(dj::AUDIO_PROPERTY_106, 0, QVariant(true));
    EXPECT_EQ(zone->alertText(), "Ready...");

    // A notice the walk sent (the files it left out) outlives the walk's end and its counts.
    error(*zone, dj::DJERROR_NOTICE, 90, "2 files or folders left out");
    zone->received_audio_property_changed(dj::AUDIO_PROPERTY_106, 0, QVariant(true));
    zone->received_audio_property_changed(dj::AUDIO_PROPERTY_107, 0, QVariant(3));
    // A fresh count does not displace this notice of priority 90, whereas the import's end in the
    // next test gives way to the same message.
    zone->received_audio_property_changed(dj::AUDIO_PROPERTY_88, 0, QVariant(5));
    EXPECT_EQ(zone->alertText(), "2 files or folders left out");
}

// On a busy machine the engine relays an import's last counts, its walk's end and the tables'
// refresh after the library has told the import's end, and a table may still be loading when
// it is told: none of them covers or wipes it; another notice or the next import's walk takes
// the line again.
TEST_F(AlertTest, TheImportsEndStandsThroughItsLateCountsUntilTheNextWalk)
{
    auto zone = bar();
    control_value loading(dj::CONTROL_AUTO);
    loading.text = "Loading files.Please wait...";
    // The bar is busy with a tag count and a loading text when the end arrives, so the end first
    // has to win the line.
    zone->received_audio_property_changed(dj::AUDIO_PROPERTY_107, 0, QVariant(40));
    zone->received_ui_action(dj::UIActionEnum::loading_files, 0, loading);
    error(*zone, dj::DJERROR_NOTICE, dj::DJERROR_IMPORT_END_PRIORITY, "Import finished: 7000 files");
    zone->received_audio_property_changed(dj::AUDIO_PROPERTY_107, 0, QVariant(2));
    zone->received_audio_property_changed(dj::AUDIO_PROPERTY_107, 0, QVariant(0));
    zone->received_audio_property_changed(dj::AUDIO_PROPERTY_106, 0, QVariant(true));
    zone->received_ui_action(dj::UIActionEnum::loading_files, 0, loading);
    zone->received_ui_action(dj::UIActionEnum::loading_files, 0, control_value(dj::CONTROL_AUTO));
    EXPECT_EQ(zone->alertText(), "Import finished: 7000 files");
    // Another notice takes the line from it, as one notice does from another.
    error(*zone, dj::DJERROR_NOTICE, 95, "Saved /music/list.m3u");
    EXPECT_EQ(zone->alertText(), "Saved /music/list.m3u");
    error(*zone, dj::DJERROR_NOTICE, dj::DJERROR_IMPORT_END_PRIORITY, "Import finished: 3 files");
    EXPECT_EQ(zone->alertText(), "Import finished: 3 files");

    // This message marks the next walk. It takes the line from the old import's end, and tag
    // counts are let in again, though 2 and 0 were turned away above.
    zone->received_audio_property_changed(dj::AUDIO_PROPERTY_88, 0, QVariant(12));
    EXPECT_EQ(zone->alertText(), "Scanning for audio files, please wait... 12 files found");
    zone->received_audio_property_changed(dj::AUDIO_PROPERTY_107, 0, QVariant(12));
    EXPECT_EQ(zone->alertText(), "Reading Tags...12 remaining.");
    error(*zone, dj::DJERROR_NOTICE, dj::DJERROR_IMPORT_END_PRIORITY, "Import finished: 12 files");
    EXPECT_EQ(zone->alertText(), "Import finished: 12 files");
}

// The notices of a job's steps (a file's tags saved) leave the line once the job is done
// with them, and they never cover the end of an import; a notice of its own stands.
TEST_F(AlertTest, AJobsPassingNoticesLeaveTheLine)
{
    auto zone = bar();
    error(*zone, dj::DJERROR_NOTICE, dj::DJERROR_PASSING_NOTICE_PRIORITY, "Saved /music/a.mp3");
    EXPECT_EQ(zone->alertText(), "Saved /music/a.mp3");
    // Passing notices run on the ten-second timer, and a newer one replaces an older one of the
    // same priority.
    EXPECT_EQ(zone->alertRemainingMs(), 10000);
    error(*zone, dj::DJERROR_NOTICE, dj::DJERROR_PASSING_NOTICE_PRIORITY, "Saved /music/b.mp3");
    EXPECT_EQ(zone->alertText(), "Saved /music/b.mp3");
    zone->alert_time_timedout();
    EXPECT_EQ(zone->alertText(), "Ready...");

    error(*zone, dj::DJERROR_NOTICE, dj::DJERROR_IMPORT_END_PRIORITY, "Import finished: 3 files");
    error(*zone, dj::DJERROR_NOTICE, dj::DJERROR_PASSING_NOTICE_PRIORITY, "Saved /music/c.mp3");
    EXPECT_EQ(zone->alertText(), "Import finished: 3 files");
    // No timer runs for the import's end, so it does not expire by itself, and the refused notice
    // must not start one either.
    EXPECT_FALSE(zone->alertTimer()->isActive());
}
