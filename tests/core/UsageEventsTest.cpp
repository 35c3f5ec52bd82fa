#include "core/UsageEvents.h"
#include "support/UsageSpy.h"

#include <gtest/gtest.h>

namespace {

TEST(UsageEventsTest, EventNames)
{
    struct Case
    {
        unsigned int code;
        const char* name;
    };
    const Case cases[] = {{0, "unknown"}, {1, "unknown"}, {37, "unknown"}, {999, "unknown"}, {3, "CPU_Archi"},
        {4, "exit"}, {10, "automix"}, {11, "magic_fade"}, {12, "toggle_auto_master"}, {13, "cue_loop"},
        {14, "TrackToggleMode"}, {15, "toggle_snap"}, {16, "favorite"}, {17, "check_lib"}, {18, "analyze_lib"},
        {19, "import_lib"}, {20, "playlist"}, {21, "SoundCloud_upload"}, {26, "MixCloud_upload"},
        {30, "store_mode"}, {33, "update_accepted"}, {34, "update_refused"}, {35, "midi_opened"},
        {36, "audio_device"}, {38, "news"}, {75, "DI_Reduviz"}, {76, "IMA"}, {77, "set_energy"},
        {80, "SoundCloud_login"}, {81, "SoundCloud_Track"}, {82, "Beatport_login"}, {83, "Beatport_Track"},
        {86, "demo_download"}, {87, "TIDAL_login"}, {88, "TIDAL_Track"}, {92, "stem_enable"},
        {113, "auto_hotcue"}, {114, "serato_crates"}, {115, "demo_delete"}, {116, "midi_detected"},
        {117, "vjing"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(dj::trackingEventToString(dj::TrackingEvents(c.code)), QString(c.name));
    }
}

TEST(UsageEventsTest, TheTwoChannelsAreSeparateAndAClosedChannelHearsNothing)
{
    int tracked = 0;
    int notified = 0;
    QStringList screens;
    dj::setUsageEventSink([&](unsigned int, unsigned char, unsigned int, const QString&, const QString&) { ++tracked; });
    dj::setUsageRecorder([&](int, const QString&) { ++notified; });
    dj::setUsageScreenSink([&](const QString& screen) { screens.append(screen); });
    dj::trackUsageEvent(16, 0, 0, "add", {});
    dj::reportUsageEvent(16, "add");
    dj::reportUsageScreen("home");
    EXPECT_EQ(tracked, 1);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(screens, QStringList {"home"});

    dj::setUsageChannelOpen(dj::UsageChannel::Analytics, false);
    dj::reportUsageEvent(16, "add");
    dj::reportUsageScreen("home");
    dj::trackUsageEvent(16, 0, 0, "add", {});
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(screens.size(), 1);
    EXPECT_EQ(tracked, 2);
    dj::setUsageChannelOpen(dj::UsageChannel::Analytics, true);
    dj::setUsageEventSink({});
    dj::setUsageRecorder({});
    dj::setUsageScreenSink({});
    dj::trackUsageEvent(16, 0, 0, "add", {});
    EXPECT_EQ(tracked, 2);
}

TEST(UsageEventsTest, APageShownReachesTheTrackerAsAScreenEventAndAnalyticsAsAScreenView)
{
    quvara::test::UsageSpy usage;
    dj::reportUsagePageShown("settings_mixer");
    dj::reportUsagePageShown("settings_general", "settings_general_ui");
    EXPECT_EQ(usage.tracked, (QStringList {"1 0 0 settings_mixer []", "1 0 0 settings_general []"}));
    EXPECT_EQ(usage.screens, (QStringList {"settings_mixer", "settings_general_ui"}));
}

} // namespace
