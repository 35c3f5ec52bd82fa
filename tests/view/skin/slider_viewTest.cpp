/*
 * Drives slider_view from both sides: mouse, wheel and touch input, which comes out as do_action
 * signals, and engine messages, which change the shown value without being reported. The fixture
 * assembles descriptor strings, sends the events and reads the control_value from the signal's
 * third argument. A drag by itself does not move the shown value; that waits for the engine to
 * answer. Geometry and painted pixels are then checked against the shown value.
 */
#include "view/skin/slider_view.h"

#include "SkinTestSupport.h"
#include "core/global_settings.h"
#include "view/skin/SkinImages.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

using dj::control_value;
using dj::global_settings;
using dj::UIActionEnum;
using dj::view::slider_view;
using dj::view::VisualShapeEnum;

namespace {

constexpr int kMax = slider_view::kMaximum;

class SliderTest : public skintest::SkinTest
{
protected:
    // A raster 20-wide thumb on a raster track; deck-1 level fader unless told.
    static QString fader(const QString& shape, const QString& direction = "up", const QString& sensitivity = "0",
        const QString& action = "level", const QString& channel = "1")
    {
        // The fields are told apart by position. Those after the shape set the value of single
        // records: "0 temporary" ends up in the right-button record and "reset" in the
        // double-click one.
        return "test/rtrack;test/rthumb;" + sensitivity + ";" + direction + ";" + action + ";" + channel
            + ";0;0;" + shape + ";;0 temporary;reset;";
    }

    // Moves the real cursor before sending the event, so that code asking QCursor::pos and code
    // reading the event see the same point. As is usual in Qt, a move names no button and lists
    // the held one, while a release names the button and lists none as held.
    static void mouse(slider_view& s, QEvent::Type type, QPoint local, Qt::MouseButton button,
        Qt::MouseButtons held)
    {
        const QPoint global = s.mapToGlobal(local);
        QCursor::setPos(global);
        QMouseEvent event(type, QPointF(local), QPointF(global), button, held, Qt::NoModifier);
        QApplication::sendEvent(&s, &event);
    }
    static void press(slider_view& s, QPoint at, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(s, QEvent::MouseButtonPress, at, b, b);
    }
    static void drag(slider_view& s, QPoint at, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(s, QEvent::MouseMove, at, Qt::NoButton, b);
    }
    static void release(slider_view& s, QPoint at, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(s, QEvent::MouseButtonRelease, at, b, Qt::NoButton);
    }
    // Shows an engine value as the level message of deck 1 would.
    static void engineLevel(slider_view& s, int v, bool pending = false, int deck = 1)
    {
        // With pending set, the message carries a value that is announced but not yet in force,
        // which the slider shows as a shadow thumb.
        dj::AudioProp prop;
        prop.uiValue = v;
        prop.uiValueSet = pending;
        s.received_audio_property_changed(dj::AUDIO_DECK_VOLUME, deck, QVariant::fromValue(prop));
    }
    // Reads the last report, so at least one must have arrived; tests assert the count before the
    // first use on a spy.
    static control_value lastValue(const QSignalSpy& spy)
    {
        return spy.last().at(2).value<control_value>();
    }
};

} // namespace

TEST_F(SliderTest, DescriptorFieldsRecordsAndDragFactor)
{
    struct Row
    {
        const char* sensitivity;
        float factor;
    };
    // The factor is 1 plus a hundredth of the sensitivity: 400 gives 5.0 and 10 gives 1.1. A
    // negative number, an empty field and text that is no number all give 1.0, so a drag can never
    // be reversed or scaled to nothing by these.
    for (const Row& row : {Row {"400", 5.0f}, Row {"10", 1.1f}, Row {"-100", 1.0f}, Row {"", 1.0f}, Row {"x", 1.0f}}) {
        slider_view s(nullptr, fader("circle", "up", row.sensitivity));
        EXPECT_FLOAT_EQ(s.dragFactor(), row.factor) << row.sensitivity;
    }
    // A number other than zero switches the encoder on, -3 included; "x" and the empty field count
    // as zero.
    for (const auto& [field, on] : {std::pair {"0", false}, {"x", false}, {"", false}, {"1", true}, {"-3", true}}) {
        slider_view s(nullptr, QString("a;b;0;up;level;1;0;%1;circle").arg(field));
        EXPECT_EQ(s.isEncoder(), on) << field;
    }

    // Nine fields: four records with the default value; a later channel reaches all four.
    slider_view nine(nullptr, "a;b;0;down;gain;2;reset;0;vertical");
    EXPECT_TRUE(nine.isInverted());
    for (auto r : {slider_view::DefaultRecord, slider_view::LeftRecord, slider_view::RightRecord,
             slider_view::DoubleClickRecord}) {
        EXPECT_EQ(nine.record(r).action, UIActionEnum::gain);
        EXPECT_EQ(nine.record(r).value.kind, dj::CONTROL_RESET);
    }
    nine.setChannel(3);
    for (auto r : {slider_view::DefaultRecord, slider_view::DoubleClickRecord})
        EXPECT_EQ(nine.record(r).channel, 3);

    slider_view full(nullptr, fader("horizontal"));
    EXPECT_TRUE(full.record(slider_view::RightRecord).value.temporary);
    EXPECT_EQ(full.record(slider_view::DoubleClickRecord).value.kind, dj::CONTROL_RESET);

    // Effect-parameter knobs carry their number as the extra until told which effect.
    slider_view knob(nullptr, "a;b;0;up;set_effect_param2;1;5;0;circle");
    EXPECT_EQ(knob.record(slider_view::LeftRecord).value.extra.toDouble(), 5.0);
    knob.setPrivateValue(3);
    EXPECT_EQ(knob.record(slider_view::RightRecord).value.extra.toInt(), 3);

    // A round knob whose frame count is no number stays unconfigured.
    slider_view broken(nullptr, "test/knob;twelve;0;up;gain;1;0;0;round");
    EXPECT_FALSE(broken.isConfigured());
    // The descriptor is rejected as a whole: the gain action in it is readable, but the record
    // still holds nothing.
    EXPECT_EQ(broken.record(slider_view::DefaultRecord).action, UIActionEnum::nothing);
}

TEST_F(SliderTest, ThumbGeometryFollowsTheDisplayValue)
{
    // The thumb is 20 wide on a 200 wide slider, so it can travel 180. Half the range puts its
    // left edge at 90, the full range at 180, or at 0 when the direction is down.
    for (const auto& [direction, mid, top] : {std::tuple {"up", 90, 180}, {"down", 90, 0}}) {
        slider_view s(nullptr, fader("horizontal", direction));
        s.resize(200, 10);
        ASSERT_EQ(s.thumbSize(), QSize(20, 10));
        engineLevel(s, 16383);
        // Asked for by hand, because nothing is painted in this test.
        s.update_thumb_rect();
        EXPECT_EQ(s.thumbRect().left(), mid) << direction;
        engineLevel(s, kMax);
        s.update_thumb_rect();
        EXPECT_EQ(s.thumbRect().left(), top) << direction;
    }

    // The two thumbs of a limit slider never overlap.
    slider_view range(nullptr, "test/rtrack;test/rthumb;0;up;set_wetness_lmits;1;0;0;horizontal_double");
    range.resize(200, 10);
    // The pairs include a low limit above the high one, such as 32000 with 0, and equal limits.
    // The messages come one at a time, so every low value also meets the high value left over from
    // the previous pair.
    for (int low : {0, 100, 16383, 32000, kMax}) {
        for (int high : {0, 50, 16383, kMax}) {
            dj::AUDIOEffectLimitInfo info;
            info.index = 0;
            info.low = true;
            info.limit = low;
            range.received_audio_property_changed(dj::AUDIO_PROPERTY_96, 1, QVariant::fromValue(info));
            info.low = false;
            info.limit = high;
            range.received_audio_property_changed(dj::AUDIO_PROPERTY_96, 1, QVariant::fromValue(info));
            range.update_thumb_rect();
            EXPECT_FALSE(range.thumbRect().intersects(range.secondThumbRect())) << low << " " << high;
        }
    }
}

TEST_F(SliderTest, RelativeDragsReportTruncatedStepsWithinTheRange)
{
    slider_view s(nullptr, fader("horizontal"));
    s.resize(200, 10);
    QSignalSpy spy(&s, &slider_view::do_action);

    // Press without moving: the unchanged value, pressed; the release repeats it, released.
    press(s, {10, 5});
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(lastValue(spy).number, 0);
    EXPECT_TRUE(lastValue(spy).pressed);
    drag(s, {110, 5});
    // The move of 100 px is half the width of 200, hence half the range. The scale is the whole
    // width and not the 180 px the thumb can travel, which would give about 18200.
    EXPECT_EQ(lastValue(spy).number, 16383);
    release(s, {110, 5});
    EXPECT_FALSE(lastValue(spy).pressed);
    EXPECT_EQ(lastValue(spy).number, 16383);
    // After a drag the pointer goes back onto the thumb (the engine has not moved it: 0).
    EXPECT_EQ(QCursor::pos(), s.mapToGlobal(QPoint(10, 5)));

    slider_view fine(nullptr, fader("horizontal"));
    fine.resize(200, 10);
    QSignalSpy fineSpy(&fine, &slider_view::do_action);
    press(fine, {0, 5});
    for (int x = 1; x <= 100; ++x)
        drag(fine, {x, 5});
    // One pixel is worth a little under 164 and is cut to 163 at each move, so a hundred single
    // steps reach 16300 where one move of 100 px reached 16383.
    EXPECT_EQ(lastValue(fineSpy).number, 16300);
    for (int x = 101; x <= 400; ++x)
        drag(fine, {x, 5});
    // Goes through all the reports, since an overshoot in the middle of the drag would not show in
    // the last value.
    for (const QList<QVariant>& report : fineSpy)
        EXPECT_LE(report.at(2).value<control_value>().number, kMax);
    EXPECT_EQ(lastValue(fineSpy).number, kMax);
    release(fine, {400, 5});

    // Knob: 30 px wide, factor 5 -> 150 px upwards covers the range.
    slider_view knob(nullptr, "a;b;400;up;gain;1;0;0;circle");
    knob.resize(30, 30);
    QSignalSpy knobSpy(&knob, &slider_view::do_action);
    // Moving up means a falling y, here from 200 to 50. Both points lie below the 30 px knob,
    // which works because the events are sent to it directly.
    press(knob, {15, 200});
    drag(knob, {15, 50});
    EXPECT_EQ(lastValue(knobSpy).number, kMax);
    release(knob, {15, 50});

    // Hidden strip, factor 10, height 100: 100 px moves by 3276.
    slider_view strip(nullptr, "a;b;900;up;pitch;1;0;0;vertical_hidden");
    strip.resize(20, 100);
    QSignalSpy stripSpy(&strip, &slider_view::do_action);
    press(strip, {5, 100});
    drag(strip, {5, 0});
    // The distance for the full range is 100 * 10 = 1000 px, so 100 px is a tenth of it, cut to a
    // whole number.
    EXPECT_EQ(lastValue(stripSpy).number, 3276);
    release(strip, {5, 0});

    // A press handled late, when the pointer has already travelled on: the drag still counts
    // from where the press happened, so the fader reaches the end the hand went to.
    slider_view late(nullptr, fader("horizontal"));
    late.resize(200, 10);
    QSignalSpy lateSpy(&late, &slider_view::do_action);
    // The press is built by hand because the press helper would put the cursor back at 10. If the
    // slider took the cursor position as the start, the drag to 110 would measure 0 px instead of
    // 100.
    QCursor::setPos(late.mapToGlobal(QPoint(110, 5)));
    QMouseEvent latePress(QEvent::MouseButtonPress, QPointF(10, 5), QPointF(late.mapToGlobal(QPoint(10, 5))),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&late, &latePress);
    drag(late, {110, 5});
    EXPECT_EQ(lastValue(lateSpy).number, 16383);
    release(late, {110, 5});

    // A slider of no width reports nothing while dragging.
    slider_view empty(nullptr, fader("horizontal"));
    empty.resize(0, 10);
    QSignalSpy emptySpy(&empty, &slider_view::do_action);
    // Distances are divided by the width, so a width of zero leaves no usable scale. Not even the
    // press is reported.
    press(empty, {0, 5});
    drag(empty, {50, 5});
    EXPECT_EQ(emptySpy.count(), 0);
}

TEST_F(SliderTest, WheelLearnModeAndEngineValuesAreNotReported)
{
    // One wheel notch has an angle delta of 120, and the value changes by the same amount from
    // 1000: up adds it, down subtracts it. The wheel sends a single report.
    for (const auto& [direction, expected] : {std::pair {"up", 1120}, {"down", 880}}) {
        slider_view s(nullptr, fader("vertical", direction));
        s.resize(20, 100);
        engineLevel(s, 1000);
        QSignalSpy spy(&s, &slider_view::do_action);
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(&s, &wheel);
        ASSERT_EQ(spy.count(), 1) << direction;
        EXPECT_EQ(lastValue(spy).number, expected);
    }

    slider_view s(nullptr, fader("horizontal"));
    s.resize(200, 10);
    QSignalSpy spy(&s, &slider_view::do_action);
    // The slider takes over the engine's value silently; reporting it would send the engine its
    // own value back.
    engineLevel(s, 20000);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(s.value(), 20000);

    // From here on the same gestures must come out as control_learned instead of do_action, so the
    // spy's count stays at zero.
    global_settings.learnMode = dj::LEARN_MODE_CONTROL;
    QSignalSpy learned(&global_settings, &dj::app_settings::control_learned);
    press(s, {0, 5});
    drag(s, {10, 5});
    release(s, {10, 5});
    EXPECT_EQ(spy.count(), 0);
    // The number of signals per gesture is left open; the last one has to name the slider's
    // action.
    ASSERT_GE(learned.count(), 1);
    EXPECT_EQ(learned.last().at(0).value<UIActionEnum>(), UIActionEnum::level);
}

TEST_F(SliderTest, EngineMessagesPickTheirSlider)
{
    slider_view level(nullptr, fader("vertical"));
    // A message for deck 2 must leave the deck 1 fader alone.
    engineLevel(level, 5000, false, 2);
    EXPECT_EQ(level.displayValue(), 0);
    engineLevel(level, 5000);
    EXPECT_EQ(level.displayValue(), 5000);
    // A pending message moves only the shadow thumb; the next plain one removes it.
    engineLevel(level, 9000, true);
    EXPECT_EQ(level.displayValue(), 5000);
    EXPECT_EQ(level.shadowValue(), 9000);
    engineLevel(level, 7000);
    // A shadow value of -1 means that no shadow thumb is shown.
    EXPECT_EQ(level.shadowValue(), -1);
    EXPECT_EQ(level.displayValue(), 7000);

    slider_view pitch(nullptr, "a;b;0;up;pitch;2;0;0;vertical");
    dj::FullPitchInfo info;
    // The pitch message holds a block for every deck, and the slider picks block 2 by its own
    // channel. The message is sent for channel 3 and block 1 has a different value, so choosing by
    // the wrong number would show.
    info.blocks[2].pitchUI = 16383;
    info.blocks[1].pitchUI = 100;
    pitch.received_audio_property_changed(dj::AUDIO_PITCH, 3, QVariant::fromValue(info));
    EXPECT_EQ(pitch.displayValue(), 16383);
    // The offset is added to the centre position: 0.03 is half of the way from 16383 to the end,
    // 16383 + 8191 = 24574, and 0.06 reaches the end.
    for (const auto& [offset, shown] : {std::pair {0.03, 24574}, {0.06, kMax}}) {
        pitch.received_audio_property_changed(dj::AUDIO_PROPERTY_87, 2, QVariant(offset));
        EXPECT_EQ(pitch.displayValue(), shown) << offset;
    }
    // The index is limited to 0 to 9, so 12 becomes 9 and -1 becomes 0. The message is for channel
    // 1, yet the channel 2 slider takes it.
    for (const auto& [range, index] : {std::pair {12, 9}, {-1, 0}, {4, 4}}) {
        pitch.received_audio_property_changed(dj::AUDIO_PITCH_RANGE, 1, QVariant(range));
        EXPECT_EQ(pitch.pitchRangeIndex(), index);
    }

    // Effect knob told to follow the third effect of its bank.
    slider_view knob(nullptr, "a;b;0;up;set_effect_param1;1;1;0;circle");
    knob.setPrivateValue(3);
    dj::AUDIOEffects effects;
    for (int i = 0; i < 3; ++i) {
        dj::AUDIOEffectSlot slot;
        // Each slot gets its own value, 1000, 2000 and 3000, so the result tells which one was
        // read. The private value counts from 1, so 3 means the slot at index 2.
        slot.params[0].uiValue = 1000 * (i + 1);
        effects.effects << slot;
        effects.order << i;
    }
    knob.received_audio_property_changed(dj::AUDIO_PROPERTY_39, 1, QVariant::fromValue(effects));
    EXPECT_EQ(knob.displayValue(), 3000);

    // Sampler slot 1 of deck 4.
    slider_view volume(nullptr, "a;b;0;up;sample_volume;4001;0;0;circle");
    dj::AUDIODeckSamplersInfo samplers;
    // Channel 4001 splits into deck 4 and slot 1, and slot 1 is entry 0. The same data sent for
    // deck 1 must be ignored.
    samplers.entries.resize(2);
    samplers.entries[0].volume.uiValue = 1234;
    volume.received_audio_property_changed(dj::AUDIO_SAMPLES, 1, QVariant::fromValue(samplers));
    EXPECT_EQ(volume.displayValue(), 0);
    volume.received_audio_property_changed(dj::AUDIO_SAMPLES, 4, QVariant::fromValue(samplers));
    EXPECT_EQ(volume.displayValue(), 1234);

    // Loop knobs turn without end stops.
    for (const auto& [from, step, shown] : {std::tuple {32000, 1000, 1}, {500, -1000, kMax}}) {
        slider_view loop(nullptr, "a;b;0;up;loop_length;1;0;0;circle");
        dj::AudioProp start;
        start.uiValue = from;
        loop.received_audio_property_changed(dj::AUDIO_PROPERTY_68, 1, QVariant::fromValue(dj::AudioProp {}));
        // Puts the knob at its starting value. The message that follows is a step to add to it,
        // not a new value.
        loop.handle_audio_prop(from, false);
        dj::AudioProp delta;
        delta.uiValue = step;
        loop.received_audio_property_changed(dj::AUDIO_PROPERTY_68, 1, QVariant::fromValue(delta));
        EXPECT_EQ(loop.displayValue(), shown) << from << " " << step;
    }

    // A value of the wrong type changes nothing.
    level.received_audio_property_changed(dj::AUDIO_DECK_VOLUME, 1, QVariant(QStringLiteral("junk")));
    // Still the last value from the engine at the start of this test.
    EXPECT_EQ(level.displayValue(), 7000);
}

TEST_F(SliderTest, RenderShapes)
{
    const qreal ratio = dj::view::skinPixelRatio();

    slider_view s(nullptr, fader("horizontal"));
    s.resize(200, 10);
    engineLevel(s, 16383);
    QImage image = skintest::render(s, ratio);
    // The track changes colour at the thumb: one colour before it, another behind it. The point at
    // 199 makes sure that the last column is painted as well.
    EXPECT_EQ(skintest::pixelAt(image, 95, 2), QColor(255, 255, 255)); // thumb at 90-109
    EXPECT_EQ(skintest::pixelAt(image, 60, 2), QColor(32, 32, 32));
    EXPECT_EQ(skintest::pixelAt(image, 150, 2), QColor(200, 0, 0));
    EXPECT_EQ(skintest::pixelAt(image, 199, 2), QColor(200, 0, 0));

    // Circle "up" at the middle: no value arc, the indicator straight up in the accent.
    global_settings.alternatePalette = false;
    slider_view knob(nullptr, "a;b;0;up;gain;1;0;0;circle");
    knob.resize(50, 50);
    engineLevel(knob, 0);
    knob.received_audio_property_changed(dj::AUDIO_GAIN, 1, QVariant::fromValue(dj::AudioProp {16383.0}));
    image = skintest::render(knob, ratio);
    // The knob's centre is taken as (24, 27) in the 50 by 50 widget. A point 12 px above it lies
    // on the indicator when the knob is at the middle of its range.
    const int cx = 24;
    const int cy = 24 + 3;
    EXPECT_EQ(skintest::pixelAt(image, cx, cy - 12).name(), QString("#00a4ff"));
    // The arc's top (radius 20) has the grey track only.
    const QColor top = skintest::pixelAt(image, cx + 8, cy - 18);
    EXPECT_NE(top.name(), QString("#00a4ff"));
    // A knob keeps its last drawing only while its value stays: turned fully, the indicator
    // no longer points up.
    knob.received_audio_property_changed(dj::AUDIO_GAIN, 1, QVariant::fromValue(dj::AudioProp {32767.0}));
    image = skintest::render(knob, ratio);
    EXPECT_NE(skintest::pixelAt(image, cx, cy - 12).name(), QString("#00a4ff"));

    // Round without frames: the notice on black; with 12 frames, _01 to _12.
    slider_view none(nullptr, "test/none;12;0;up;gain;1;0;0;round");
    none.resize(40, 40);
    image = skintest::render(none, ratio);
    EXPECT_EQ(skintest::pixelAt(image, 1, 1), QColor(Qt::black));
    slider_view round(nullptr, "test/knob;12;0;up;gain;1;0;0;round");
    // Must hold before the next line, as last() may not be called on an empty list.
    ASSERT_EQ(round.frames().size(), 12);
    EXPECT_EQ(round.frames().last().pixelColor(0, 0), QColor(240, 15, 0));
    EXPECT_EQ(round.maximumSize(), QSize(12, 12));

    // SVG track rendered at the pixel ratio; placeholder accent rewritten by the palette.
    slider_view svg(nullptr, "test/slider_track;test/slider_thumb;0;up;level;1;0;0;vertical");
    // The track is 25 by 91 in logical units; at a ratio of 2 its picture has 50 by 182 pixels.
    EXPECT_EQ(svg.trackImage(slider_view::Normal).size(), QSize(qRound(25 * ratio), qRound(91 * ratio)));
    EXPECT_EQ(svg.trackImage(slider_view::Selected).pixelColor(1, 1).name(), QString("#00a4ff"));
    // Thumb without hover and shadow elements falls back to "normal".
    EXPECT_EQ(svg.thumbImage(slider_view::Hover).pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(svg.thumbImage(slider_view::Shadow).pixelColor(1, 1), QColor(Qt::white));
    global_settings.alternatePalette = true;
    // The palette flag changes first and both loads follow, one for each value of the second
    // argument. The same slider then shows #5632ed where it showed #00a4ff.
    svg.load(QString(), false);
    svg.load(QString(), true);
    EXPECT_EQ(svg.trackImage(slider_view::Selected).pixelColor(1, 1).name(), QString("#5632ed"));
    EXPECT_EQ(svg.thumbImage(slider_view::Pressed).pixelColor(1, 1).name(), QString("#6380ff"));
}

TEST_F(SliderTest, TouchDragsReportWithoutAReleaseReport)
{
    // The platform hands touch to the slider's event handler.
    struct TouchSlider : slider_view
    {
        using slider_view::event;
        using slider_view::slider_view;
    };
    TouchSlider s(nullptr, fader("horizontal"));
    s.resize(200, 10);
    QSignalSpy spy(&s, &slider_view::do_action);
    QPointingDevice device(QStringLiteral("touch"), 1, QInputDevice::DeviceType::TouchScreen,
        QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
    // Every event uses point id 1, so the slider sees a single finger going down, moving and
    // lifting. The event handler is called directly, without Qt's own touch delivery in between.
    const auto touch = [&](QEvent::Type type, QEventPoint::State state, QPointF at) {
        QEventPoint point(1, state, at, s.mapToGlobal(at));
        QTouchEvent event(type, &device, Qt::NoModifier, {point});
        s.event(&event);
    };
    touch(QEvent::TouchBegin, QEventPoint::Pressed, {10, 5});
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(lastValue(spy).pressed);
    touch(QEvent::TouchUpdate, QEventPoint::Updated, {110, 5});
    // Same arithmetic as for the mouse: 100 of 200 px is half the range.
    EXPECT_EQ(lastValue(spy).number, 16383);
    const int reports = int(spy.count());
    touch(QEvent::TouchEnd, QEventPoint::Released, {110, 5});
    // A mouse release repeats the value with pressed false; the end of a touch sends nothing.
    EXPECT_EQ(spy.count(), reports);
}

TEST_F(SliderTest, RenderLearnOverlayCoversEverySliderButTheHiddenStrip)
{
    global_settings.learnMode = dj::LEARN_MODE_CONTROL;
    slider_view progress(nullptr, "a;b;0;up;level;1;0;0;progress");
    progress.resize(40, 10);
    const QImage image = skintest::render(progress, dj::view::skinPixelRatio());
    const QColor washed = skintest::pixelAt(image, 20, 5);
    EXPECT_EQ(washed.red(), 255);
    EXPECT_EQ(washed.green(), 255);
    // An alpha of 100 means that the overlay is the sole paint at this point, lying on a
    // transparent picture.
    EXPECT_EQ(washed.alpha(), 100);
    slider_view hidden(nullptr, "a;b;0;up;pitch;1;0;0;vertical_hidden");
    hidden.resize(40, 10);
    // The hidden strip paints nothing here even in learn mode, so the pixel stays fully
    // transparent.
    EXPECT_EQ(skintest::pixelAt(skintest::render(hidden, dj::view::skinPixelRatio()), 20, 5).alpha(), 0);
}
