// The sampler pad grid driven as the engine drives it: sampler states, sample lengths and
// positions, page changes and drops, with the actions it sends captured.
#include "view/main/sampler/performance_deck_samplers.h"

#include "core/DragAndDrop.h"
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "view/main/sampler/performance_sampler_cell.h"
#include "view/skin/GUIView.h"
#include "view/skin/button_view.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace dj;
using namespace dj::view;

namespace {

class SamplerGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QSignalSpy can record only argument types known to Qt's meta-type system, so
        // registration comes before any spy is made.
        registerCoreMetaTypes();
        hub = std::make_unique<GUIView>();
        grid = new deckSampler(hub.get());
        // The layout must exist before the pads are added. Its one-pixel margin also leaves the
        // grid's point (0, 0) outside every pad, which the drop test uses as its spot between
        // pads.
        auto* box = new QHBoxLayout(grid);
        box->setSpacing(1);
        box->setContentsMargins(1, 1, 1, 1);
        grid->addSamplerWidgets();
        // Slots are addressed as deck times 1000 plus slot number, so with deck 1 the third slot
        // sends on channel 1003, and 2001 belongs to deck 2.
        grid->setChannel(1);
        hub->setCentralWidget(grid);
        hub->resize(800, 300);
        hub->connectAllDJWidgets(hub.get());
        hub->show();
        // Lets the layout and show events run, so tests read final pad sizes and visibility.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The grid is a child of the hub and is destroyed with it, so the raw grid pointer must
        // not be used after this.
        hub.reset();
        global_settings.lightTheme = false;
    }

    // Titles, paths and colours are parallel lists, where the index is the pad's row minus one.
    // The title "kick" gives the path /s/kick.wav, which sendLength must repeat exactly for the
    // length to reach that sample. The current index counts from 0, and -1 means no sample is
    // open.
    static AUDIOSamplerSlotInfo slotInfo(int slot, int current, QStringList titles)
    {
        AUDIOSamplerSlotInfo entry;
        entry.slot = slot;
        entry.current = current;
        entry.titles = titles;
        for (const QString& title : titles) {
            entry.paths << QStringLiteral("/s/") + title + QStringLiteral(".wav");
            entry.colors << QStringLiteral("#c04000");
        }
        return entry;
    }
    void sendSamples(QList<AUDIOSamplerSlotInfo> entries)
    {
        AUDIODeckSamplersInfo info;
        info.entries = entries;
        grid->received_audio_property_changed(AUDIO_SAMPLES, 1, QVariant::fromValue(info));
    }
    // Takes the slot address, such as 1001 for deck 1 slot 1, whereas sample lists and positions
    // are sent with the plain deck number.
    void sendLength(int channel, const QString& path, double seconds)
    {
        grid->received_audio_property_changed(
            AUDIO_PROPERTY_1, channel, QVariant::fromValue(AUDIOLength {seconds, false, path}));
    }
    // Slot 1 of deck 1 at a position, current sample and quantisation progress.
    void sendPosition(double position, int current, double quantization)
    {
        // The arrays count from 0, so [0][0] is deck 1, slot 1. The tests pass a quantisation of
        // -1.0 when no switch is pending and a value from 0 upwards when one is.
        AudioSongPos pos;
        pos.slotPositions[0][0] = position;
        pos.slotSampleIndexes[0][0] = current;
        pos.slotQuantizeProgress[0][0] = quantization;
        grid->received_audio_position_changed(AUDIO_POSITION, 1, QVariant::fromValue(pos));
    }
    // Slot and row count from 1. The result is in screen coordinates because the grid's dropEvent
    // takes its point that way.
    QPoint centreOf(int slot, int row) const
    {
        performance_sampler_cell* pad = grid->cell(slot, row);
        return pad->mapToGlobal(pad->rect().center());
    }
    // A QDropEvent only points at its mime data, so the caller must keep the returned object alive
    // until the drop has been handled.
    std::unique_ptr<QMimeData> files(const QStringList& paths)
    {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        mime->setUrls(urls);
        return mime;
    }
    // Qt delivers no drop without a drag in progress: the grid's application-wide filter
    // gets it as the window would hand it to the widget under the pointer.
    bool dropOn(QWidget* target, const QMimeData* mime)
    {
        // The position is local to the target, as Qt would deliver it. Calling through QObject
        // uses its public eventFilter and still reaches the grid's override; the result tells
        // whether the grid consumed the drop.
        QDropEvent event(QPointF(target->rect().center()), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        return static_cast<QObject*>(grid)->eventFilter(target, &event);
    }
    // Makes an empty file that really exists, since a dropped pack that is not on disk is answered
    // with an error instead of a load.
    QString touch(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    QTemporaryDir dir;
    std::unique_ptr<GUIView> hub;
    deckSampler* grid = nullptr;
};

TEST_F(SamplerGridTest, PagesShowTheirRows)
{
    struct Case
    {
        int page, pages, expectedPages;
        std::array<bool, 4> rows;
    };
    // Pages count from 0 and their number is held between 1 and 4, so 0 becomes 1 and 7 becomes 4.
    // Two pages show two rows each: page 1 of 2 gives rows 3 and 4. With three or four pages a
    // single row shows, so page 2 of 3 gives row 3.
    const Case cases[] = {
        {0, 1, 1, {true, true, true, true}},
        {0, 0, 1, {true, true, true, true}},
        {0, 2, 2, {true, true, false, false}},
        {1, 2, 2, {false, false, true, true}},
        {3, 7, 4, {false, false, false, true}},
        {2, 3, 3, {false, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << "/" << c.pages);
        // One grid goes through all the cases, so each also checks that rows hidden by the case
        // before come back.
        grid->setSamplerPageNumber(c.page, c.pages);
        EXPECT_EQ(grid->pages(), c.expectedPages);
        for (int slot = 1; slot <= 4; ++slot)
            for (int row = 1; row <= 4; ++row)
                EXPECT_EQ(grid->cell(slot, row)->isVisible(), c.rows[size_t(row - 1)]) << slot << "," << row;
    }
}

TEST_F(SamplerGridTest, PlayButtonsAddressTheirSlotAndRow)
{
    // The cast is unchecked and relies on playButton handing out button_view objects.
    auto* button = static_cast<button_view*>(grid->playButton(3, 2));
    QSignalSpy sent(button, &button_view::do_action);
    // Slot 3 of deck 1 goes into the channel as 1003, while row 2 travels separately in the
    // value's number.
    EXPECT_EQ(button->record(button_view::DefaultRecord).channel, 1003);
    EXPECT_EQ(button->record(button_view::DefaultRecord).value.number, 2);
    EXPECT_EQ(button->record(button_view::LeftRecord).action, UIActionEnum::sample_load_play);
    EXPECT_EQ(button->record(button_view::DoubleClickRecord).action, UIActionEnum::sample_stop);
    EXPECT_EQ(button->record(button_view::RightRecord).action, UIActionEnum::sample_edit);
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    // The press and the release may each send something, so at least one action is required and
    // the first one is examined.
    ASSERT_GE(sent.count(), 1);
    EXPECT_EQ(sent.first().at(0).value<UIActionEnum>(), UIActionEnum::sample_load_play);
    EXPECT_EQ(sent.first().at(1).toInt(), 1003);
}

TEST_F(SamplerGridTest, PadsFollowTheOpenSampleAndItsPosition)
{
    // Current index 1 is the second title, so the open sample is "snare" on row 2. Row 4 gets no
    // title.
    sendSamples({slotInfo(1, 1, {"kick", "snare", "hat"})});
    sendLength(1001, "/s/snare.wav", 4.0);
    sendLength(2001, "/s/kick.wav", 9.0); // another deck's slot: not ours
    sendPosition(1.0, 1, -1.0);
    performance_sampler_cell* snare = grid->cell(1, 2);
    EXPECT_TRUE(snare->isActive());
    // One second into a four-second sample fills a quarter of the label, rounded down to whole
    // pixels by the integer division.
    EXPECT_EQ(snare->progressRect().width(), snare->labelRect().width() / 4);
    EXPECT_EQ(snare->stripColor(), QColor("#c04000"));
    for (int row : {1, 3, 4})
        EXPECT_FALSE(grid->cell(1, row)->isActive()) << row;
    // Named but idle pads show at half brightness, unnamed ones the pad background.
    EXPECT_EQ(grid->cell(1, 1)->stripColor(), QColor(0x60, 0x20, 0x00));
    // Row 4 lies beyond the three titles sent, so it has no sample colour to dim.
    EXPECT_EQ(grid->cell(1, 4)->stripColor(), QColor("#212121"));

    // A pending switch: the open sample's pad is forced active, empty, and pulses.
    sendPosition(1.0, 0, 0.25);
    // The position now names index 0 while the sample list still has index 1 open, and the
    // progress of 0.25 marks the switch as pending. The open pad on row 2 keeps the active state,
    // and row 1 does not take it over yet.
    EXPECT_TRUE(snare->isActive());
    EXPECT_TRUE(snare->progressRect().isEmpty());
    EXPECT_FALSE(grid->cell(1, 1)->isActive());
    struct Pulse
    {
        double progress, factor;
    };
    // Brightness falls as 1 - p up to the middle of the beat and then rises as p, so 0.25 gives
    // 0.75 and 0.8 gives 0.8. The red part of #c04000 is 192, which becomes 144 at 0.25. The
    // tolerance is one 8-bit colour step.
    for (Pulse p : {Pulse {0.25, 0.75}, Pulse {0.5, 0.5}, Pulse {0.8, 0.8}}) {
        snare->set_quantization_beat_progress(p.progress);
        EXPECT_NEAR(snare->stripColor().redF(), QColor("#c04000").redF() * p.factor, 1.0 / 255) << p.progress;
    }

    // Nothing open: every pad inactive, no bar.
    sendSamples({slotInfo(1, -1, {"kick", "snare", "hat"})});
    // The position still names index 1 as playing, but only the sample list decides what is open,
    // so no pad may light up.
    sendPosition(1.0, 1, -1.0);
    EXPECT_EQ(grid->loadedIndex(1), -1);
    for (int row = 1; row <= 4; ++row) {
        EXPECT_FALSE(grid->cell(1, row)->isActive());
        EXPECT_TRUE(grid->cell(1, row)->progressRect().isEmpty());
    }
}

TEST_F(SamplerGridTest, BadSamplerMessagesAreIgnored)
{
    // Six entries are sent to a grid of four slots: 5 and 6 must be dropped, while slot 4, the
    // last valid one, is still filled.
    QList<AUDIOSamplerSlotInfo> entries;
    for (int s = 1; s <= 6; ++s)
        entries << slotInfo(s, 0, {QStringLiteral("n%1").arg(s)});
    sendSamples(entries);
    EXPECT_EQ(grid->cell(4, 1)->sampleName(), QStringLiteral("n4"));
    // Three messages that must change nothing: a number where a sample list belongs, an empty list
    // for deck 2, and text where a position belongs. The name on slot 4 shows whether one got
    // through.
    grid->received_audio_property_changed(AUDIO_SAMPLES, 1, QVariant(42));
    grid->received_audio_property_changed(AUDIO_SAMPLES, 2, QVariant::fromValue(AUDIODeckSamplersInfo {}));
    grid->received_audio_position_changed(AUDIO_POSITION, 1, QVariant(QStringLiteral("x")));
    EXPECT_EQ(grid->cell(4, 1)->sampleName(), QStringLiteral("n4"));
    // Lists shorter than four rows leave the others as they were.
    sendSamples({slotInfo(1, 0, {"only"})});
    EXPECT_EQ(grid->cell(1, 1)->sampleName(), QStringLiteral("only"));
}

TEST_F(SamplerGridTest, RenderPaintsStripLabelAndBar)
{
    sendSamples({slotInfo(1, 0, {"a very long sample name that cannot fit in the pad"})});
    // The path repeats the title because slotInfo builds it that way; any difference would leave
    // the pad without a length and so without a bar.
    sendLength(1001, QStringLiteral("/s/a very long sample name that cannot fit in the pad.wav"), 2.0);
    sendPosition(1.0, 0, -1.0);
    performance_sampler_cell* pad = grid->cell(1, 1);
    // The grabbed image is in device pixels while the pad's size is in logical ones, so
    // coordinates are scaled: at a ratio of 2, x = 4 reads image pixel 8.
    const QImage image = pad->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    auto at = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
    EXPECT_EQ(at(1, pad->height() / 2), QColor("#c04000"));
    // Position 1.0 of 2.0 seconds fills half the label, so a point near the left shows the bar
    // colour and one near the right edge shows the plain background.
    EXPECT_EQ(at(4, 1), QColor("#333333"));
    EXPECT_EQ(at(pad->width() - 3, 1), QColor("#212121"));
    EXPECT_TRUE(QFontMetrics(QFont()).elidedText(pad->sampleName(), Qt::ElideRight, 40).endsWith(QChar(0x2026)));
}

TEST_F(SamplerGridTest, DroppedFilesGoToThePadUnderThePointer)
{
    const QString a = touch("a.wav");
    const QString b = touch("b.wav");
    QSignalSpy sent(grid, &performance_deck_samplers::do_action);
    auto mime = files({a, b});
    // Pad slot 2, row 3, is expected back as channel 1002 and number 3.
    EXPECT_TRUE(dropOn(grid->playButton(2, 3), mime.get()));
    // Outside the grid the drop is not the grid's.
    QWidget outside;
    // Placed 50 pixels past the grid's right edge, so no pad lies under its centre. The filter
    // must return false there, leaving the drop to its real target.
    outside.move(grid->mapToGlobal(QPoint(grid->width() + 50, 0)));
    EXPECT_FALSE(dropOn(&outside, mime.get()));
    // Counted after both drops, so it also proves that the outside one sent nothing.
    ASSERT_EQ(sent.count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sent[i].at(0).value<UIActionEnum>(), UIActionEnum::sample_load);
        EXPECT_EQ(sent[i].at(1).toInt(), 1002);
        const auto value = sent[i].at(2).value<control_value>();
        EXPECT_EQ(value.number, 3);
        EXPECT_TRUE(value.pressed);
        EXPECT_EQ(value.extra.toString(), i == 0 ? a : b);
    }
    // Between pads, and on a pad the page hides: nothing.
    sent.clear();
    // The event's own position is left empty, since the screen point passed as the second argument
    // is the one that picks the pad.
    QDropEvent between(QPointF(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    grid->dropEvent(&between, grid->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(sent.count(), 0);
    // Taken while row 4 is still shown. Page 0 of 2 then keeps only rows 1 and 2, so the point
    // belongs to a pad that may no longer accept drops.
    const QPoint hidden = centreOf(1, 4);
    grid->setSamplerPageNumber(0, 2);
    QDropEvent onHidden(QPointF(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    grid->dropEvent(&onHidden, hidden);
    EXPECT_EQ(sent.count(), 0);
}

TEST_F(SamplerGridTest, SamplePacksLoadIntoTheDeck)
{
    // The upper-case extension checks that packs are recognised whatever the letter case.
    const QString pack = touch("set.DJZ");
    QSignalSpy sent(grid, &performance_deck_samplers::do_action);
    auto mime = files({pack, touch("c.wav")});
    dropOn(grid->playButton(1, 1), mime.get());
    // The pack takes the whole drop: c.wav beside it is not loaded, and the one action goes to
    // deck 1 instead of slot address 1001.
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent[0].at(0).value<UIActionEnum>(), UIActionEnum::load);
    EXPECT_EQ(sent[0].at(1).toInt(), 1);
    EXPECT_EQ(sent[0].at(2).value<control_value>().number, 90);
    EXPECT_EQ(sent[0].at(2).value<control_value>().text, pack);

    sent.clear();
    // This file is never created, so the drop must end in an error naming its path and no load may
    // be sent.
    auto missing = files({dir.filePath("gone.djs")});
    dropOn(grid->playButton(4, 2), missing.get());
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent[0].at(0).value<UIActionEnum>(), UIActionEnum::browser_error);
    EXPECT_EQ(sent[0].at(2).value<control_value>().text,
        QStringLiteral("File %1 does not exist. Please relocate.").arg(dir.filePath("gone.djs")));
}

TEST_F(SamplerGridTest, ADeckLoopDraggedOnAPadBecomesASample)
{
    QSignalSpy sent(grid, &performance_deck_samplers::do_action);
    // Only a drag from the grid's own deck, 1, counts. Another deck, 0 and a sampler slot address
    // such as 1002 must send nothing.
    for (int source : {1, 7, 0, 1002}) {
        SCOPED_TRACE(source);
        sent.clear();
        // The helper returns a raw pointer that the test owns, so it is wrapped at once.
        std::unique_ptr<QMimeData> mime(getMimeDataForDeck(source, QStringLiteral("/t/x.mp3")));
        dropOn(grid->playButton(2, 3), mime.get());
        if (source != 1) {
            EXPECT_EQ(sent.count(), 0);
            continue;
        }
        ASSERT_EQ(sent.count(), 1);
        EXPECT_EQ(sent[0].at(0).value<UIActionEnum>(), UIActionEnum::drag2sample);
        // The fields differ from those of a file drop: the channel is the plain deck number, and
        // the slot address 1002 moves into the value's number.
        EXPECT_EQ(sent[0].at(1).toInt(), 1);
        const auto value = sent[0].at(2).value<control_value>();
        EXPECT_EQ(value.number, 1002);
        EXPECT_EQ(value.extra.toInt(), 2);
    }
}

} // namespace
