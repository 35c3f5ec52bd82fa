/*
 * Exercises songpos_view, the strip or ring that shows where a track is playing, by sending it
 * engine messages and mouse events and checking its signals, alert state and painted pixels. The
 * track length has to arrive first in most tests, because pointer positions, cues and loops are
 * scaled by it. The waveform renderer is a static shared between views, so the fixture installs a
 * stub for each test and removes it afterwards.
 */
#include "view/skin/songpos_view.h"

#include "SkinTestSupport.h"
#include "core/ConstantsTables.h"
#include "core/DragAndDrop.h"
#include "core/global_settings.h"

#include "view/skin/SkinImages.h"
#include "view/widgets/rename_cue_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <cmath>
#include <gtest/gtest.h>

using dj::control_value;
using dj::global_settings;
using dj::UIActionEnum;
using dj::view::songpos_view;

namespace {

class SongPosTest : public skintest::SkinTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the stub renderer is in place
        // only while the base is.
        SkinTest::SetUp();
        // A flat green overview stands in for the analysis drawing.
        songpos_view::setWaveformRenderer([](const QList<unsigned char>& bytes, int h, const QMatrix4x4&, int, bool) {
            // Data of any other size gives a null image, so a test that wants a waveform must send
            // exactly 8192 bytes.
            if (bytes.size() != 8192)
                return QImage();
            // A height of zero would make a null image that cannot be filled, hence at least one
            // row.
            QImage image(1024, std::max(1, h), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(0, 200, 0));
            return image;
        });
    }
    void TearDown() override
    {
        songpos_view::setWaveformRenderer({});
        SkinTest::TearDown();
    }
    static void send(songpos_view& view, dj::AUDIOEnum property, const QVariant& value, int channel = 1)
    {
        view.received_audio_property_changed(property, channel, value);
    }
    static void length(songpos_view& view, double seconds)
    {
        send(view, dj::AUDIO_PROPERTY_1, QVariant::fromValue(dj::AUDIOLength {seconds, false, {}}));
    }
    // Decks count from 1 and the array from 0. The deck must be at least 1, since 0 would turn
    // into a huge index through the cast to size_t.
    static void position(songpos_view& view, double seconds, int deck = 1)
    {
        dj::AudioSongPos pos;
        pos.deckPositions[size_t(deck - 1)] = seconds;
        view.received_audio_position_changed(dj::AUDIO_POSITION, deck, QVariant::fromValue(pos));
    }
    static void mouse(songpos_view& view, QEvent::Type type, QPoint at, Qt::MouseButtons held = Qt::LeftButton)
    {
        QMouseEvent event(type, QPointF(at), QPointF(view.mapToGlobal(at)),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    // The fields start with the picture name, the kind and the channel. The coloured strip also
    // gives its size, 487 by 14, which the other two leave empty.
    static constexpr const char* kColour = "test/pos;waveform_color;1;487;14;1000;";
    static constexpr const char* kBar = "test/pos;waveform;1;;;;";
    static constexpr const char* kRing = "test/ring;circular;1;;;;";
};

} // namespace

TEST_F(SongPosTest, PadColourNames)
{
    EXPECT_EQ(dj::padColorToString(0), "blue");
    EXPECT_EQ(dj::padColorToString(8), "yellow");
    // The names cover 0 to 8; a number just outside on either side gives an empty string.
    EXPECT_EQ(dj::padColorToString(9), "");
    EXPECT_EQ(dj::padColorToString(-1), "");
}

TEST_F(SongPosTest, DescriptorChannelsAndLengthLife)
{
    // Both "0" and "active" end up as deck 1 here. The sampler slot 3001 keeps its number but
    // takes no input, while 200000 keeps its number and does.
    for (const auto& [channel, used, interactive] :
        {std::tuple {"0", 1, true}, {"active", 1, true}, {"2", 2, true}, {"3001", 3001, false}, {"200000", 200000, true}}) {
        songpos_view view(nullptr, QString("test/pos;waveform;%1;;;;").arg(channel));
        EXPECT_EQ(view.channel(), used) << channel;
        EXPECT_EQ(view.isInteractive(), interactive) << channel;
    }
    // The kind is compared with its case, so "Circular" is not recognised.
    songpos_view wrongCase(nullptr, "test/ring;Circular;1;;;;");
    EXPECT_EQ(wrongCase.kind(), songpos_view::NoKind);
    songpos_view ring(nullptr, kRing);
    EXPECT_FALSE(ring.isSkinMissing());
    EXPECT_EQ(ring.size(), QSize(174, 174));

    songpos_view view(nullptr, kBar);
    length(view, 200);
    // The first length counts until the deck is closed. This second one is ignored, and 300 is
    // accepted only after AUDIO_DECK_CLOSED.
    length(view, 300);
    EXPECT_EQ(view.trackLength(), 200);
    send(view, dj::AUDIO_DECK_CLOSED, QVariant());
    length(view, 300);
    EXPECT_EQ(view.trackLength(), 300);
    // Messages for other channels and values of the wrong type are ignored.
    send(view, dj::AUDIO_DECK_CLOSED, QVariant(), 2);
    send(view, dj::AUDIO_PROPERTY_1, QVariant(QStringLiteral("junk")));
    EXPECT_EQ(view.trackLength(), 300);
}

TEST_F(SongPosTest, ReleasesSeekAndCuesJump)
{
    songpos_view view(nullptr, kColour);
    view.resize(487, 14);
    QSignalSpy spy(&view, &songpos_view::do_action);
    // No track: the mouse does nothing.
    mouse(view, QEvent::MouseButtonPress, {100, 5});
    mouse(view, QEvent::MouseButtonRelease, {100, 5});
    EXPECT_EQ(spy.count(), 0);

    length(view, 200);
    // The value is x / 487 of 32766, cut to a whole number: 243 gives 16349 and 486 gives 32698.
    // The full value is reached one pixel past the last column, and a point left of the strip
    // counts as 0.
    for (const auto& [x, sent] : {std::pair {243, 16349}, {486, 32698}, {487, 32766}, {-5, 0}}) {
        mouse(view, QEvent::MouseButtonPress, {x, 5});
        mouse(view, QEvent::MouseButtonRelease, {x, 5});
        ASSERT_FALSE(spy.isEmpty());
        EXPECT_EQ(spy.last().at(0).value<UIActionEnum>(), UIActionEnum::song_pos);
        EXPECT_EQ(spy.last().at(2).value<control_value>().number, sent) << x;
    }

    // Circular: a drag to three o'clock on a 200 s track lands on 50 s.
    songpos_view ring(nullptr, kRing);
    length(ring, 200);
    QSignalSpy ringSpy(&ring, &songpos_view::do_action);
    // The ring's centre is (87, 87), so the press is at twelve o'clock and the release at three, a
    // quarter of the way: 32766 / 4 = 8191. The single report shows that neither press nor move
    // seeks.
    mouse(ring, QEvent::MouseButtonPress, {87, 3});
    mouse(ring, QEvent::MouseMove, {173, 87});
    mouse(ring, QEvent::MouseButtonRelease, {173, 87});
    ASSERT_EQ(ringSpy.count(), 1);
    EXPECT_EQ(ringSpy.last().at(2).value<control_value>().number, 8191);
    // The centre of the ring is not on the band.
    mouse(ring, QEvent::MouseButtonPress, {87, 87});
    mouse(ring, QEvent::MouseButtonRelease, {87, 87});
    EXPECT_EQ(ringSpy.count(), 1);

    // A hovered cue mark on the plain bar jumps to its cue; no seek follows.
    songpos_view bar(nullptr, kBar);
    bar.resize(400, 20);
    length(bar, 100);
    dj::AudioCue cue;
    cue.number = 2;
    // 50 s of 100 s on a bar 400 px wide puts the mark at x = 200, where the mouse goes next.
    cue.position = 50;
    send(bar, dj::AUDIO_CUE, QVariant::fromValue(cue));
    QSignalSpy barSpy(&bar, &songpos_view::do_action);
    mouse(bar, QEvent::MouseMove, {200, 5}, Qt::NoButton);
    // This is the cue's index in the view's list, not its number, which is 2. The move has to come
    // before the press so that the mark is hovered when the click arrives.
    EXPECT_EQ(bar.hoveredCue(), 0);
    mouse(bar, QEvent::MouseButtonPress, {200, 5});
    mouse(bar, QEvent::MouseButtonRelease, {200, 5});
    ASSERT_EQ(barSpy.count(), 1);
    EXPECT_EQ(barSpy.last().at(0).value<UIActionEnum>(), UIActionEnum::goto_cue);
    EXPECT_EQ(barSpy.last().at(2).value<control_value>().number, 2);

    // The cue menu deletes and renames.
    skintest::ScriptedPrompt prompt;
    prompt.menuChoice = "Delete";
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(200, 5), bar.mapToGlobal(QPoint(200, 5)));
    QApplication::sendEvent(&bar, &menu);
    EXPECT_EQ(barSpy.last().at(0).value<UIActionEnum>(), UIActionEnum::delete_cue);
    // Delete has only sent its action and the cue is still in the view, which is why the same menu
    // event can rename it now.
    prompt.menuChoice = "Rename";
    prompt.onDialog = [](QDialog& dialog) {
        auto* window = qobject_cast<dj::view::rename_cue_window*>(&dialog);
        if (!window)
            return int(QDialog::Rejected);
        window->lineEdit()->setText("Drop");
        // The button is triggered through its pressed signal. The window then sets its own result,
        // which is handed back as the dialog's answer.
        emit window->doneButton()->pressed();
        return window->result();
    };
    QApplication::sendEvent(&bar, &menu);
    EXPECT_EQ(barSpy.last().at(0).value<UIActionEnum>(), UIActionEnum::set_cue_name);
    EXPECT_EQ(barSpy.last().at(2).value<control_value>().text, "Drop");
    EXPECT_EQ(barSpy.last().at(2).value<control_value>().number, 2);
    // Closing the window sends nothing.
    const int sent = barSpy.count();
    prompt.onDialog = [](QDialog&) { return int(QDialog::Rejected); };
    QApplication::sendEvent(&bar, &menu);
    EXPECT_EQ(barSpy.count(), sent);

    // Sampler-slot views take no mouse input.
    songpos_view slot(nullptr, "test/pos;waveform_color;3001;114;42;500;");
    slot.resize(114, 42);
    // The slot gets a length on its own channel, so its silence cannot come from having no track.
    send(slot, dj::AUDIO_PROPERTY_1, QVariant::fromValue(dj::AUDIOLength {10, false, {}}), 3001);
    QSignalSpy slotSpy(&slot, &songpos_view::do_action);
    mouse(slot, QEvent::MouseButtonPress, {50, 5});
    mouse(slot, QEvent::MouseButtonRelease, {50, 5});
    EXPECT_EQ(slotSpy.count(), 0);
}

TEST_F(SongPosTest, EndOfSongAlertFlashesInTheLastSeconds)
{
    songpos_view bar(nullptr, kBar);
    bar.resize(200, 20);
    ASSERT_EQ(bar.alertSeconds(), 30);
    length(bar, 200.4);
    send(bar, dj::AUDIO_PLAY_STATE, QVariant(0));
    position(bar, 169.9); // 30.5 s left
    (void)skintest::render(bar, 1);
    EXPECT_FALSE(bar.alertTimer().isActive());
    // With a limit of 30 s, 30.5 s left is still too early and 30.4 s is in time, so the remaining
    // time is not compared with 30 as it stands. A render comes before each look at the timer.
    position(bar, 170.0); // 30.4 s left
    const QImage image = skintest::render(bar, 1);
    EXPECT_TRUE(bar.alertTimer().isActive());
    EXPECT_TRUE(bar.isFlashOn());
    EXPECT_EQ(skintest::pixelAt(image, 10, 10).red(), 180); // 230 at alpha 200 over black
    // The timer handlers are called by hand, so the test does not wait for real time to pass.
    bar.song_end_duration_timedout();
    EXPECT_FALSE(bar.isFlashOn());
    // Pausing suspends the alert.
    send(bar, dj::AUDIO_PLAY_STATE, QVariant(1));
    bar.song_end_alert_time_timedout();
    (void)skintest::render(bar, 1);
    EXPECT_TRUE(bar.isAlertSuspended());
}

TEST_F(SongPosTest, RenderWaveformColourDimsThePlayedPartAndDrawsMarks)
{
    songpos_view view(nullptr, kColour);
    view.resize(487, 40);
    length(view, 200);
    dj::AudioMediaInfo media;
    // Exactly the size the stub renderer accepts.
    media.waveform = QByteArray(8192, 'x');
    send(view, dj::AUDIO_TRACK_INFO, QVariant::fromValue(media));
    // 100 of 200 s on 487 px is 243.5; what lies left of it counts as played.
    position(view, 100); // x = 244
    dj::AudioCue cue;
    cue.number = 1000; // analysed section: not drawn
    cue.position = 50; // x = 121
    cue.color = 5;
    send(view, dj::AUDIO_CUE, QVariant::fromValue(cue));
    // The cue object is reused, so the second cue keeps colour 5.
    cue.number = 3;
    cue.position = 150; // x = 365
    send(view, dj::AUDIO_CUE, QVariant::fromValue(cue));
    dj::AUDIOLoop loop;
    loop.start = 20; // x = 49
    loop.length = 0.5; // under 8 px
    send(view, dj::AUDIO_LOOP_INFO, QVariant::fromValue(loop));
    const qreal ratio = dj::view::skinPixelRatio();
    const QImage image = skintest::render(view, ratio);

    EXPECT_EQ(skintest::pixelAt(image, 300, 20), QColor(0, 200, 0));
    EXPECT_EQ(skintest::pixelAt(image, 200, 20).green(), 100); // dimmed by half
    // The analysed section's mark would be near x = 121. The pixel at 123 equals the one at 130,
    // so there is just dimmed waveform.
    EXPECT_EQ(skintest::pixelAt(image, 123, 30), skintest::pixelAt(image, 130, 30));
    EXPECT_EQ(skintest::pixelAt(image, 370, 30), QColor(255, 0, 255));
    // Half a second is 0.5 * 487 / 200, about 1.2 px, and is widened to 8 px. The band starts at
    // 49, so the pixel at 53 lies inside it.
    EXPECT_EQ(view.loopBand().width(), 8);
    EXPECT_EQ(skintest::pixelAt(image, 53, 20), QColor(0x7f, 0x14, 0x60));

    // Without a length nothing divides by it, and nothing crashes.
    send(view, dj::AUDIO_DECK_CLOSED, QVariant());
    send(view, dj::AUDIO_CUE, QVariant::fromValue(cue));
    send(view, dj::AUDIO_LOOP_INFO, QVariant::fromValue(loop));
    const QImage empty = skintest::render(view, ratio);
    EXPECT_TRUE(view.loopBand().isNull());
    EXPECT_EQ(skintest::pixelAt(empty, 370, 30), QColor(Qt::black));
}

TEST_F(SongPosTest, RenderCircularRingRevealsSteps)
{
    songpos_view ring(nullptr, kRing);
    // The ring has 96 steps, so with this length one step is one second.
    length(ring, 96);
    QImage image = skintest::render(ring, 1);
    EXPECT_EQ(skintest::pixelAt(image, 100, 5), QColor(60, 60, 60));
    position(ring, 24); // a quarter: 24 steps
    EXPECT_EQ(ring.ringSteps(), 24);
    image = skintest::render(ring, 1);
    EXPECT_EQ(skintest::pixelAt(image, 120, 10), QColor(0, 200, 0)); // just right of 12 o'clock
    EXPECT_EQ(skintest::pixelAt(image, 50, 10), QColor(60, 60, 60)); // left of it: not yet
    // This point is near the bottom, beyond the quarter revealed so far.
    EXPECT_EQ(skintest::pixelAt(image, 120, 160), QColor(60, 60, 60));

    // Without a marker image cues are red dots; with L = 0 nothing is drawn.
    songpos_view dots(nullptr, "test/ringdot;circular;1;;;;");
    dj::AudioCue cue;
    cue.number = 1;
    cue.position = 0;
    send(dots, dj::AUDIO_CUE, QVariant::fromValue(cue));
    image = skintest::render(dots, 1);
    // The cue arrived before the length and the first render had nothing to scale it by. Once the
    // length is known the cue appears, at position 0 and so at twelve o'clock.
    length(dots, 100);
    image = skintest::render(dots, 1);
    EXPECT_EQ(skintest::pixelAt(image, 87, 17), QColor(255, 10, 10));

    songpos_view high(nullptr, "test/ring;circular;4001;;;;");
    image = skintest::render(high, 1);
    EXPECT_EQ(skintest::pixelAt(image, 0, 0), QColor(Qt::black));
}

TEST_F(SongPosTest, TheLoopBandTravelsAsAnInternalPayload)
{
    songpos_view bar(nullptr, kBar);
    send(bar, dj::AUDIO_PROPERTY_1, QVariant::fromValue(dj::AUDIOLength {200, true, "/music/a.mp3"}));
    // The caller owns the returned mime data.
    std::unique_ptr<QMimeData> mime(bar.loopDragMime());
    DragAndDropData data;
    dj::getDNDDataFromMime(data, mime.get());
    EXPECT_EQ(data.source, 1);
    EXPECT_EQ(data.path, "/music/a.mp3");

    // The coloured overview carries no path: a drop on another deck loads nothing.
    songpos_view colour(nullptr, kColour);
    send(colour, dj::AUDIO_PROPERTY_1, QVariant::fromValue(dj::AUDIOLength {200, true, "/music/a.mp3"}));
    std::unique_ptr<QMimeData> empty(colour.loopDragMime());
    // The same data object is filled a second time. It still holds the first path, so the empty
    // path below also shows that decoding overwrites old contents.
    dj::getDNDDataFromMime(data, empty.get());
    EXPECT_EQ(data.source, 1);
    EXPECT_TRUE(data.path.isEmpty());
}

TEST_F(SongPosTest, TicksRepaintOnlyWhenTheDrawingChanges)
{
    songpos_view bar(nullptr, kColour);
    bar.resize(200, 20);
    length(bar, 200.0); // one pixel per second
    position(bar, 50.0);
    bar.show();
    // Paint events reach a window only once it is exposed, so counting has to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    struct PaintCounter : QObject
    {
        int count = 0;
        // Returning false lets the paint event go on to the view, so counting does not change what
        // is drawn.
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    bar.installEventFilter(&counter);
    int& paints = counter.count;
    // A repaint request is queued rather than carried out at once, so the events are processed
    // before the count is read.
    const auto tick = [&] {
        paints = 0;
        bar.repaint_if_needed();
        QApplication::processEvents();
        return paints;
    };
    // Uses up repaints still pending from the set-up, so that the first case starts from a settled
    // view.
    tick();
    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool repaints;
    };
    // The cases run in order on the same view and build on each other: at one pixel per second,
    // 50.4 stays in the pixel of 50 and 52 leaves it.
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"position within the pixel", [&] { position(bar, 50.4); }, false},
        {"position a pixel on", [&] { position(bar, 52.0); }, true},
        {"a cue", [&] { send(bar, dj::AUDIO_CUE, QVariant::fromValue(dj::AudioCue {})); }, true},
        {"the pointer over the view", [&] { mouse(bar, QEvent::MouseButtonPress, QPoint(100, 10)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(tick() > 0, c.repaints);
        // Once a change is painted it must be forgotten, or the view would repaint on each tick
        // from then on.
        EXPECT_EQ(tick(), 0) << "a second tick with nothing new";
    }
}
