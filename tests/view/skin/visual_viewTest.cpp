/*
 * Checks visual_view, the skin element for meters, progress bars, the jog ring, indicators and
 * album art, from its descriptor string down to its pixels. Audio messages or showLevel set a
 * level, and that level then selects a bar length, an arc or an image frame. Messages are passed
 * straight to the receiving slots or emitted by a GUIView hub after initConnections. Album art
 * instead depends on two callbacks shared by the whole class and on notices from the CoverNotices
 * singleton, so those callbacks have to be cleared after each test.
 */
#include "view/skin/visual_view.h"

#include "SkinTestSupport.h"
#include "core/global_settings.h"
#include "view/skin/EngineFeed.h"
#include "view/skin/GUIView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

using dj::global_settings;
using dj::view::visual_view;
using dj::view::VisualKindEnum;
using dj::view::VisualShapeEnum;
using dj::view::VisualTypeEnum;

namespace {

class VisualTest : public skintest::SkinTest
{
protected:
    // The cover callbacks are static and may hold references to locals of the finished test, so
    // they are replaced with empty ones before another view can call them. The meter setting is
    // global too and would change how later bars are drawn.
    void TearDown() override
    {
        visual_view::setCoverSource({});
        visual_view::setCoverLibrary({});
        global_settings.general.update([](dj::cfg_gen& g) { g.segmentedVumeter = false; });
        SkinTest::TearDown();
    }
    // The value comes before the deck here, the reverse of the slot's order, so that the deck can
    // default to 1.
    static void send(visual_view& view, dj::AUDIOEnum property, const QVariant& value, int deck = 1)
    {
        view.received_audio_property_changed(property, deck, value);
    }
};

} // namespace

TEST_F(VisualTest, CatalogueDescriptorsConstruct)
{
    struct Row
    {
        const char* descriptor;
        VisualTypeEnum type;
        VisualKindEnum kind;
        int channel;
        VisualShapeEnum shape;
        int frames;
    };
    using T = VisualTypeEnum;
    using K = VisualKindEnum;
    using S = VisualShapeEnum;
    // Field order is image, direction, channel, type, kind, a flag, shape and two colours. The
    // channel word "default" gives 0. Shape names are case-sensitive, so "Horizontal" falls back
    // to progress, as an empty shape does. An unlisted kind such as sample1_mode gives none but
    // still loads its frames.
    const Row rows[] = {
        {";up;1;rotation;rotation;1;;;#1f1f1f", T::rotation, K::rotation, 1, S::progress, 0},
        {"test/vis_cover;;1;custom;album_art;0;;;", T::custom, K::album_art, 1, S::progress, 1},
        {"test/vis_bar;up;0;linear;level_left;0;horizontal;;", T::linear, K::level_left, 0, S::horizontal, 0},
        {"test/vis_bar;up;0;linear;level_right;0;horizontal;;", T::linear, K::level_right, 0, S::horizontal, 0},
        {"test/vis_bar;up;default;linear;battery;0;horizontal;;", T::linear, K::battery, 0, S::horizontal, 0},
        {"test/vis_bar;up;default;linear;cpu;0;horizontal;;", T::linear, K::cpu, 0, S::horizontal, 0},
        {"test/vis_cueloop;up;0;custom;cue_loop_onoff;0;horizontal;;", T::custom, K::cue_loop_onoff, 0, S::progress, 27},
        {"test/vis_cueloop;up;0;custom;cue_loop_onoff;0;horizontal;;", T::custom, K::cue_loop_onoff, 0, S::progress, 27},
        {"test/vis_meter;up;1;linear;level;0;vertical;;", T::linear, K::level, 1, S::vertical, 0},
        {"test/vis_mode;;1;custom;sample1_mode;0;;;", T::custom, K::none, 1, S::progress, 6},
        {";up;default;linear;progress;1;horizontal;#191919;#3B3C38", T::linear, K::progress, 0, S::horizontal, 0},
        {";up;0;linear;level;0;Horizontal;;", T::linear, K::level, 0, S::progress, 0},
        {"test/vis_gaps;;1;custom;beat;0;;;", T::custom, K::beat, 1, S::progress, 2},
    };
    for (const Row& row : rows) {
        visual_view view(nullptr, row.descriptor);
        EXPECT_EQ(view.type(), row.type) << row.descriptor;
        EXPECT_EQ(view.kind(), row.kind) << row.descriptor;
        EXPECT_EQ(view.channel(), row.channel) << row.descriptor;
        EXPECT_EQ(view.shape(), row.shape) << row.descriptor;
        EXPECT_EQ(view.frames().size(), row.frames) << row.descriptor;
    }
    // The views below pick rows by position (0, 2 and 10), so a row inserted further up would
    // shift them onto other descriptors.
    visual_view ring(nullptr, rows[0].descriptor);
    // For the ring the last field is the background colour. For a bar the same field is the filled
    // colour, with the unfilled one before it.
    EXPECT_EQ(ring.backgroundColor().name(), "#1f1f1f");
    visual_view bar(nullptr, rows[2].descriptor);
    EXPECT_TRUE(bar.hasSvg());
    EXPECT_EQ(bar.maximumSize(), QSize(150, 10));
    visual_view progress(nullptr, rows[10].descriptor);
    EXPECT_FALSE(progress.isImageMode());
    EXPECT_EQ(progress.maximumHeight(), 15);
    EXPECT_EQ(progress.unfilledColor().name(), "#191919");
    // QColor::name() writes lower case, so the descriptor's #3B3C38 compares as #3b3c38.
    EXPECT_EQ(progress.filledColor().name(), "#3b3c38");
    // An SVG that exists but does not parse: no PNG pair, no colours.
    visual_view broken(nullptr, "test/broken;up;1;linear;level;0;horizontal;#111111;#222222");
    EXPECT_TRUE(broken.hasSvg());
    // The descriptor does carry two colours, but they are not taken over once an SVG file has been
    // found.
    EXPECT_FALSE(broken.unfilledColor().isValid());
    // Unknown names give the neutral values.
    visual_view unknown(nullptr, "x;sideways;1;spinning;dancing;0;;;");
    EXPECT_EQ(unknown.type(), VisualTypeEnum::none);
    EXPECT_EQ(unknown.kind(), VisualKindEnum::none);
}

TEST_F(VisualTest, MessagesSetTheLevel)
{
    // Meter messages: mean of left and right, master channel 0 included.
    visual_view meter(nullptr, "test/vis_meter;up;1;linear;level;0;vertical;;");
    dj::VisualsSource source;
    // Meter arrays are indexed by channel, so deck 1 sits at index 1. The mean of 0.2 and 0.6 is
    // 0.4, compared with a tolerance because the inputs are floats.
    source.left[1] = 0.2f;
    source.right[1] = 0.6f;
    meter.received_audio_visual_changed(dj::AUDIO_PROPERTY_38, 1, QVariant::fromValue(source));
    EXPECT_NEAR(meter.level(), 0.4, 1e-6);

    // Platter: one turn per 60/33 s; no track length keeps the level.
    visual_view platter(nullptr, ";up;1;rotation;rotation;1;;;#1f1f1f");
    dj::AudioSongPos pos;
    // Deck positions count from zero, unlike the meter arrays above, so deck 1 is index 0. A turn
    // lasts 60/33, about 1.818 s, and a quarter of that should give level 0.25.
    pos.deckPositions[0] = 60.0 / 33.0 / 4;
    platter.received_audio_position_changed(dj::AUDIO_POSITION, 1, QVariant::fromValue(pos));
    EXPECT_EQ(platter.level(), 0);
    // Once a track length has arrived, the same position message that was ignored before takes
    // effect.
    send(platter, dj::AUDIO_PROPERTY_1, QVariant::fromValue(dj::AUDIOLength {100, false, {}}));
    platter.received_audio_position_changed(dj::AUDIO_POSITION, 1, QVariant::fromValue(pos));
    EXPECT_NEAR(platter.level(), 0.25, 1e-9);
    // A whole turn wraps to 0 and does not reach 1.
    pos.deckPositions[0] = 60.0 / 33.0;
    platter.received_audio_position_changed(dj::AUDIO_POSITION, 1, QVariant::fromValue(pos));
    EXPECT_NEAR(platter.level(), 0.0, 1e-9);
    // A position before the start must not produce a negative level.
    pos.deckPositions[0] = -1;
    platter.received_audio_position_changed(dj::AUDIO_POSITION, 1, QVariant::fromValue(pos));
    EXPECT_NEAR(platter.level(), 0.0, 1e-9);

    // Cue-loop indicator of hot cue 3: colour 4 with a saved loop is frame 22.
    visual_view cue(nullptr, "test/vis_cueloop;up;1;custom;cue_loop_onoff;0;horizontal;;");
    cue.setCueIndex(3);
    dj::AudioCue hot;
    // A complete saved loop, but for hot cue 2, so a view bound to cue 3 has to ignore it.
    hot.number = 2;
    hot.color = 4;
    hot.loopLength = 4;
    hot.savedLoop = true;
    send(cue, dj::AUDIO_CUE, QVariant::fromValue(hot));
    EXPECT_EQ(cue.level(), 0);
    hot.number = 3;
    send(cue, dj::AUDIO_CUE, QVariant::fromValue(hot));
    // The strip has 27 frames, numbered 0 to 26, so the level is scaled by 26 and cut to a whole
    // number. A level slightly under 22/26 would land on frame 21.
    EXPECT_EQ(int(26.0f * float(cue.level())), 22);

    // Equaliser indicator: lit while one band is off neutral.
    visual_view eq(nullptr, "test/vis_mode;;1;custom;equalizer_onoff;0;;;");
    dj::AudioProp gain;
    gain.value = 2;
    // One band away from neutral is enough to light the indicator, and bringing it back to 0 puts
    // it out.
    send(eq, dj::AUDIO_GAIN, QVariant::fromValue(gain));
    EXPECT_EQ(eq.level(), 1);
    gain.value = 0;
    send(eq, dj::AUDIO_GAIN, QVariant::fromValue(gain));
    EXPECT_EQ(eq.level(), 0);

    // Sample-mode indicators follow AUDIO_SAMPLES of their deck, whenever the kind was set.
    dj::view::GUIView hub;
    // The kind is set once before and once after the connections are made. Both orders must work,
    // so the view may not decide at connection time which messages it needs.
    for (bool before : {true, false}) {
        visual_view mode(&hub, "test/vis_mode;;1;custom;sample1_mode;0;;;");
        // 2003 means deck 2, sampler 3, which is why the data goes into entries[2] and the message
        // is sent for deck 2.
        mode.setChannel(2003);
        if (before)
            mode.setKind("sample_mode2");
        mode.initConnections(&hub);
        if (!before)
            mode.setKind("sample_mode2");
        dj::AUDIODeckSamplersInfo info;
        info.entries.resize(3);
        info.entries[2].titles = {"kick", "snare"};
        // The second item has type 5 and the first type 0, so reading the wrong item for
        // sample_mode2 would not give the expected full level.
        info.entries[2].types = {dj::SampleType(0), dj::SampleType(5)};
        emit hub.send_audio_property_changed(dj::AUDIO_SAMPLES, 2, QVariant::fromValue(info));
        EXPECT_EQ(mode.level(), 1.0) << before;
    }

    // A bar of the progress shape does not repaint while growing and resets at 1.
    visual_view progress(nullptr, ";up;default;linear;progress;1;progress;#191919;#3B3C38");
    progress.resize(200, 10);
    progress.showLevel(0.3);
    progress.repaint_if_new_level();
    // The painted level is kept in pixels: 0.3 of a 200 px bar is 60, and 0.2 is 40.
    EXPECT_EQ(progress.lastPaintedLevel(), 60);
    progress.showLevel(0.2);
    progress.repaint_if_new_level();
    EXPECT_EQ(progress.lastPaintedLevel(), 40); // shrinking repaints
    progress.showLevel(1.0);
    // Reaching 1.0 counts as finished, and this call sets both the level and the painted length
    // back to 0.
    progress.repaint_if_new_level();
    EXPECT_EQ(progress.level(), 0);
    EXPECT_EQ(progress.lastPaintedLevel(), 0);

    // Double clicks on the jog ring ask for the platter look; others send nothing.
    QSignalSpy spy(&platter, &visual_view::do_action);
    QMouseEvent right(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
        Qt::NoModifier);
    // sendEvent delivers at once, so the spy can be read on the next line without running the
    // event loop.
    QApplication::sendEvent(&platter, &right);
    EXPECT_EQ(spy.count(), 0);
    QMouseEvent left(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(&platter, &left);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.last().at(0).value<dj::UIActionEnum>(), dj::UIActionEnum::round_bmp);
    // The second argument is the view's channel, which tells the receiver which deck's jog ring
    // was clicked.
    EXPECT_EQ(spy.last().at(1).toInt(), 1);
}

TEST_F(VisualTest, AlbumArtFollowsTheCoverCache)
{
    QImage cached(8, 8, QImage::Format_ARGB32_Premultiplied);
    cached.fill(Qt::red);
    QStringList requests;
    // The first callback decides whether a path belongs to the library. The second is asked to
    // prepare a missing cover, and here it only records the path.
    visual_view::setCoverLibrary({[](const QString& path) { return path.startsWith("/lib/"); },
        [&requests](const QString& path, const QSize&) { requests << path; }});
    // A null image means that no cover is at hand yet. That is the case for every path except
    // cached.mp3.
    visual_view::setCoverSource([&](const QString& path, const QSize&) {
        return path == "/lib/cached.mp3" ? cached : QImage();
    });
    visual_view art(nullptr, "test/vis_cover;;1;custom;album_art;0;;;");
    art.resize(40, 40);
    send(art, dj::AUDIO_PROPERTY_8, QVariant(QStringLiteral("/lib/cached.mp3")));
    EXPECT_TRUE(art.isCoverShown());
    // Two frames are the placeholder plus the cover, so a count of 1 further down means the
    // placeholder alone.
    EXPECT_EQ(art.frames().size(), 2);
    send(art, dj::AUDIO_PROPERTY_8, QVariant(QStringLiteral("/lib/new.mp3")));
    EXPECT_FALSE(art.isCoverShown());
    // Only new.mp3 was requested: a cover found in the cache must not be asked for again.
    EXPECT_EQ(requests, QStringList {"/lib/new.mp3"});
    // Another size is ignored; the ready notice at this size shows the cover.
    emit dj::view::CoverNotices::instance()->updateCoverForTrack("/lib/new.mp3", QSize(80, 80), {});
    EXPECT_EQ(art.frames().size(), 1);
    cached.fill(Qt::blue);
    // The source now answers for every path. With the earlier one, the notice below would look up
    // new.mp3 and still get a null image.
    visual_view::setCoverSource([&](const QString&, const QSize&) { return cached; });
    emit dj::view::CoverNotices::instance()->updateCoverForTrack("/lib/new.mp3", QSize(40, 40), {});
    EXPECT_TRUE(art.isCoverShown());
    // 0 x 0 for the current track: back to the placeholder.
    emit dj::view::CoverNotices::instance()->updateCoverForTrack("/lib/new.mp3", QSize(0, 0), {});
    EXPECT_EQ(art.frames().size(), 1);
}

TEST_F(VisualTest, RenderBarsRingAndFrames)
{
    const qreal ratio = qApp->devicePixelRatio();
    visual_view progress(nullptr, ";up;default;linear;progress;1;horizontal;#191919;#3B3C38");
    progress.resize(200, 10);
    progress.showLevel(0.5);
    QImage image = skintest::render(progress, ratio);
    EXPECT_EQ(skintest::pixelAt(image, 0, 5).name(), "#3b3c38");
    // Half of 200 px fills columns 0 to 99, so 99 and 100 sit on either side of the edge.
    EXPECT_EQ(skintest::pixelAt(image, 99, 5).name(), "#3b3c38");
    EXPECT_EQ(skintest::pixelAt(image, 100, 5).name(), "#191919");
    EXPECT_EQ(skintest::pixelAt(image, 199, 5).name(), "#191919");

    // Segmented meter: 0.04 nothing, 0.05 one fifteenth; a vertical 0.99 stops a pixel short.
    global_settings.general.update([](dj::cfg_gen& g) { g.segmentedVumeter = true; });
    visual_view bar(nullptr, "test/vis_bar;up;0;linear;level_left;0;horizontal;;");
    bar.resize(150, 10);
    bar.showLevel(0.04);
    image = skintest::render(bar, ratio);
    EXPECT_EQ(skintest::pixelAt(image, 2, 5), QColor(Qt::black));
    // Fifteen segments on 150 px are 10 px each. Column 9 is inside the first segment and column
    // 11 just beyond it.
    bar.showLevel(0.05);
    image = skintest::render(bar, ratio);
    EXPECT_EQ(skintest::pixelAt(image, 9, 5), QColor(Qt::yellow));
    EXPECT_EQ(skintest::pixelAt(image, 11, 5), QColor(Qt::black));
    visual_view meter(nullptr, "test/vis_meter;up;1;linear;level;0;vertical;;");
    meter.resize(20, 100);
    // The bar grows from the bottom, so 0.99 of 100 px reaches row 1 and leaves row 0 dark.
    meter.showLevel(0.99);
    image = skintest::render(meter, ratio);
    EXPECT_EQ(skintest::pixelAt(image, 10, 1), QColor(0, 255, 0));
    EXPECT_EQ(skintest::pixelAt(image, 10, 0), QColor(Qt::black));
    // Levels over 1.0 are accepted, and the meter is then expected to be red at half height.
    meter.showLevel(1.2);
    image = skintest::render(meter, ratio);
    EXPECT_EQ(skintest::pixelAt(image, 10, 50), QColor(255, 0, 0));

    // Jog ring: loaded is one accent arc; half analysed shows red under the accent.
    global_settings.alternatePalette = false;
    visual_view ring(nullptr, ";up;1;rotation;rotation;1;;;#1f1f1f");
    ring.resize(100, 100);
    image = skintest::render(ring, ratio);
    EXPECT_EQ(skintest::pixelAt(image, 50, 14).name(), "#00a4ff"); // top of the arc
    ring.showLoadProgress(0.5);
    image = skintest::render(ring, ratio);
    // Sampled three pixels further out than the accent check above, where the red is not covered.
    EXPECT_EQ(skintest::pixelAt(image, 50, 11).name(), "#ff0000");

    // Cue-loop frames: frame 22 at f = 22.
    visual_view cue(nullptr, "test/vis_cueloop;up;1;custom;cue_loop_onoff;0;horizontal;;");
    cue.resize(10, 10);
    // The extra 0.01 gives 26 * level = 22.26, which keeps the cut to a whole number clear of 21.
    // The expected red value, 22 * 9 = 198, identifies the frame that was drawn.
    cue.showLevel(22 / 26.0 + 0.01);
    image = skintest::render(cue, ratio);
    EXPECT_EQ(skintest::pixelAt(image, 5, 5).red(), 22 * 9);

    // Not implemented: green on black.
    visual_view onoff(nullptr, "x;up;1;onoff;beat;0;;;");
    onoff.resize(200, 40);
    image = skintest::render(onoff, ratio);
    // Only the background near the corner is compared, so the check does not depend on how the
    // text is drawn.
    EXPECT_EQ(skintest::pixelAt(image, 1, 1), QColor(Qt::black));
}

TEST_F(VisualTest, TwoThemeNotificationsRestoreColours)
{
    dj::view::GUIView hub;
    visual_view progress(&hub, ";up;default;linear;progress;1;horizontal;#191919;#3B3C38");
    progress.initConnections(&hub);
    // The flag is changed before the signal, so it already holds the new theme when the view
    // reacts. The second notification must bring back the exact descriptor colours, which shows
    // that the mapping loses nothing.
    global_settings.lightTheme = true;
    emit hub.updateTheme();
    EXPECT_NE(progress.filledColor().name(), "#3b3c38");
    EXPECT_TRUE(progress.isLightTheme());
    global_settings.lightTheme = false;
    emit hub.updateTheme();
    EXPECT_EQ(progress.filledColor().name(), "#3b3c38");
    EXPECT_EQ(progress.unfilledColor().name(), "#191919");
}
