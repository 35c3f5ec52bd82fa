// The main window driven as the engine would drive it: property messages through the
// hub's relay, actions captured from send_ui_action.
#include "core/MetaTypes.h"
#include "core/UsageEvents.h"
#include "core/display_scale.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "support/Gallery.h"
#include "view/main/DJMainWindow.h"
#include "view/main/LayoutTable.h"
#include "view/main/MainWindowServices.h"
#include "view/main/deck/DJDeck.h"
#include "view/main/deck/HotCueButton.h"
#include "view/main/effects/EffectsWidget.h"
#include "view/main/mixer/MixerUnit.h"
#include "view/skin/button_view.h"
#include "view/skin/SkinPrompt.h"
#include "view/skin/SkinServices.h"
#include "view/skin/logo_view.h"
#include "view/skin/slider_view.h"
#include "view/skin/textzone_view.h"
#include "view/skin/visual_view.h"
#include "view/widgets/SuperBox.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QAction>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace dj;
using namespace dj::view;

namespace {

// These tests run a real DJMainWindow with the fixture in the engine's place: properties are
// pushed in through received_audio_property_changed, and the actions the window emits are kept as
// records of this type in emission order. The fixture answers three kinds of request. Deck modes
// and layout rows are answered through the event queue, sampler page counts at once, so a test has
// to run the event loop before it reads a settled layout. The theme, the service hooks and the
// installed prompts are global to the process and are put back after use.
struct SentAction
{
    UIActionEnum action;
    int channel;
    control_value value;
};

// Owns the window and the record of its actions. The window is built but not shown, which is why
// the tests ask isHidden(), the widget's own flag: isVisible() would be false for every child of
// an unshown window.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerCoreMetaTypes();
        // Decks count from 1 and the array from 0, so dualUse[1] stands for deck 2. A deck outside
        // 1 to 4 would index past the array.
        MainWindowServices::instance().isDeckInDualUse = [this](int deck) { return dualUse[size_t(deck - 1)]; };
        window = std::make_unique<DJMainWindow>();
        // Connected after construction, so actions sent while the window is being built are not
        // recorded. The window is also the context object: destroying it ends the connection and
        // discards answers still queued for it.
        QObject::connect(window.get(), &GUIView::send_ui_action, window.get(),
            [this](UIActionEnum action, int channel, control_value value) {
                // Recorded before any answer is given, so whatever the window sends in reaction to
                // an answer comes later in the list.
                sent.push_back({action, channel, value});
                // The engine's answer to a deck mode request.
                if (action == UIActionEnum::set_deck_mode && answerDeckModes)
                    QMetaObject::invokeMethod(window.get(), [this, channel, mode = int(value.number)] {
                        window->received_audio_property_changed(AUDIO_DECK_MODE, channel, mode);
                    }, Qt::QueuedConnection);
                // The row travels in the value's kind, not in its number. Queuing the answer
                // leaves a gap between choice and reply in which a test can deliver an older
                // report.
                if (action == UIActionEnum::show_layout_id)
                    QMetaObject::invokeMethod(window.get(), [this, row = int(value.kind)] {
                        window->received_audio_property_changed(AUDIO_PROPERTY_141, 0, row);
                    }, Qt::QueuedConnection);
                // Answered inside the emit, so the new page count is already in place when the
                // window's call returns.
                if (action == UIActionEnum::set_number_of_sampler_pages)
                    window->received_audio_property_changed(
                        AUDIO_SAMPLER_PAGE, channel, QVariant::fromValue(SamplerPageInfo {int(value.number), 0}));
            });
    }
    void TearDown() override
    {
        // The window goes first, while the hook it may ask still exists. The hook captures this
        // fixture and the services object outlives it, so it is cleared next.
        window.reset();
        MainWindowServices::instance().isDeckInDualUse = nullptr;
        global_settings.lightTheme = false;
    }

    void applyRow(int row)
    {
        // Returns only after the queued deck mode and layout answers were delivered, so no answer
        // is left pending for the next step of a test.
        window->setLayout(row);
        QCoreApplication::processEvents();
    }
    std::vector<SentAction> sentOf(UIActionEnum action) const
    {
        std::vector<SentAction> out;
        for (const auto& s : sent)
            if (s.action == action)
                out.push_back(s);
        return out;
    }
    int shownDecks() const
    {
        int n = 0;
        for (int d = 1; d <= 4; ++d)
            n += window->deck(d)->isHidden() ? 0 : 1;
        return n;
    }
    // "h", "v" or "-" for the waveform container shown.
    std::string container() const
    {
        // The horizontal container is asked first, so "h" says nothing about the vertical one.
        if (!window->waveformContainer(false)->isHidden())
            return "h";
        return window->waveformContainer(true)->isHidden() ? "-" : "v";
    }

    std::array<bool, 4> dualUse {};
    bool answerDeckModes = true;
    std::unique_ptr<DJMainWindow> window;
    // Grows for the whole test; clear it before counting the actions of a single step.
    std::vector<SentAction> sent;
};

// Each announcement reaches the window once: a second call rebuilds the shortcuts under a
// held key and re-activates the stems.
TEST(MainWindowSettings, EachAnnouncementIsHandledOnce)
{
    registerCoreMetaTypes();
    // Counts the call and then passes it on, so the window still reacts as usual. A second
    // connection to the same signal would show up as a count of 2.
    struct CountingWindow : DJMainWindow
    {
        void app_settings_changed(SettingsCategory_enum category) override
        {
            ++calls[category];
            DJMainWindow::app_settings_changed(category);
        }
        QMap<SettingsCategory_enum, int> calls;
    };
    CountingWindow window;
    window.calls.clear();
    for (SettingsCategory_enum category : {SETTINGS_KEYBOARD, SETTINGS_BROWSER, SettingsCategory_enum(11)})
        emit global_settings.settings_changed(category);
    EXPECT_EQ(window.calls.value(SETTINGS_KEYBOARD), 1);
    EXPECT_EQ(window.calls.value(SETTINGS_BROWSER), 1);
    EXPECT_EQ(window.calls.value(SettingsCategory_enum(11)), 1);
    // Three keys and no more: handling these categories announced no further one.
    EXPECT_EQ(window.calls.size(), 3);
}

TEST_F(MainWindowTest, EachLayoutRowShowsItsDecksWaveformsAndStrip)
{
    struct Case
    {
        int row;
        int decks;
        const char* waveforms;
        int strip;
        bool decksThreeFourSamplers;
        bool controls;
    };
    // The strip is the maximum height of the horizontal container and is checked even where that
    // container is hidden, as in row 1, which expects "v" and still 190.
    const Case cases[] = {
        {0, 2, "h", 190, false, true},
        {1, 2, "v", 190, false, true},
        {2, 4, "h", 190, true, true},
        {3, 4, "h", 288, false, true},
        {4, 4, "v", 0, false, true},
        {5, 4, "-", 0, false, false}, // after row 4: the browser keeps the decks, reduced
        {6, 1, "h", 95, false, true},
    };
    // One window walks through the rows in order, so each case also tests the change from the row
    // before it. Reordering the table changes what is tested.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        sent.clear();
        applyRow(c.row);
        EXPECT_EQ(window->currentLayoutIndex(), c.row);
        EXPECT_EQ(shownDecks(), c.decks);
        EXPECT_EQ(container(), c.waveforms);
        EXPECT_EQ(window->waveformContainer(false)->maximumHeight(), c.strip);
        EXPECT_EQ(window->deck(3)->deckMode() == PANEL_DECK_SAMPLERS, c.decksThreeFourSamplers);
        EXPECT_EQ(window->deck(1)->deckControlsVisible(), c.controls);
        const auto layoutIds = sentOf(UIActionEnum::show_layout_id);
        // Exactly one report per switch: the engine's answer, which arrives inside applyRow, must
        // not set off a second.
        ASSERT_EQ(layoutIds.size(), 1u);
        EXPECT_EQ(layoutIds[0].channel, 1);
        EXPECT_EQ(int(layoutIds[0].value.kind), c.row);
        // The number is the same for each row; only the kind differs.
        EXPECT_EQ(layoutIds[0].value.number, 225.0);
    }
    // Row 6 hides deck 2 and its waveform even though deck 2 plays tracks.
    EXPECT_TRUE(window->waveformView(2)->isHidden());
    EXPECT_TRUE(window->deck(1)->isPrepare());
}

TEST_F(MainWindowTest, TheCurrentRowAgainOnlyReportsTheLayout)
{
    applyRow(3);
    sent.clear();
    window->deck(3)->hide(); // any rearrangement would show it again
    applyRow(3);
    EXPECT_TRUE(window->deck(3)->isHidden());
    // The row is announced again even though nothing was rearranged.
    ASSERT_EQ(sentOf(UIActionEnum::show_layout_id).size(), 1u);
    EXPECT_TRUE(sentOf(UIActionEnum::set_deck_mode).empty());
    // The rows run from 0 to 6, so these are the nearest values outside on either side. Both leave
    // row 3 in place.
    window->setLayout(7);
    window->setLayout(-1);
    EXPECT_EQ(window->currentLayoutIndex(), 3);
}

// The engine answers each choice with the layout it holds. A report still on its way from
// before the choice must not take the window back; once answered, a report of another row
// (a controller's choice) is followed, with the widgets rearranged, not only the selector.
TEST_F(MainWindowTest, ALateReportDoesNotUndoAChoiceAndALaterOneIsFollowed)
{
    // Not applyRow, which would run the event loop and deliver the answer before the late report
    // could be tried.
    window->setLayout(2); // the fixture's engine answers on the next turn of the event loop
    window->received_audio_property_changed(AUDIO_PROPERTY_141, 0, 0); // older than the choice
    EXPECT_EQ(window->currentLayoutIndex(), 2);
    EXPECT_EQ(shownDecks(), 4);
    QCoreApplication::processEvents(); // the answer
    // The same message as the one ignored above. It is obeyed now because the window's own choice
    // has been answered in between.
    window->received_audio_property_changed(AUDIO_PROPERTY_141, 0, 0); // a controller's choice
    EXPECT_EQ(window->currentLayoutIndex(), 0);
    EXPECT_EQ(shownDecks(), 2);
}

TEST_F(MainWindowTest, EachSwitchReportsTheLayoutAndItsDeckCount)
{
    struct Event
    {
        unsigned int code;
        QString label;
    };
    std::vector<Event> events;
    // The sink and the screen hook below hold references to locals of this test, so both are
    // removed at its end.
    setUsageEventSink([&](unsigned int code, unsigned char, unsigned int, const QString& label, const QString&) {
        events.push_back({code, label});
    });
    QStringList screens;
    SkinServices::instance().reportScreen = [&](const QString& screen) { screens.append(screen); };
    struct Case
    {
        int row;
        const char* decks;
    };
    // Each row differs from the one before, so each is a real switch. The label tells the two
    // four-deck layouts apart: row 2, with samplers on decks 3 and 4, is "2+2", and row 3 is "4".
    for (Case c : {Case {2, "2+2"}, Case {3, "4"}, Case {1, "2"}}) {
        SCOPED_TRACE(c.row);
        events.clear();
        applyRow(c.row);
        ASSERT_EQ(events.size(), 2u);
        // Takes the name out of the list, so the list being empty at the end shows that each
        // switch reported a single screen.
        EXPECT_EQ(screens.takeFirst(), QString::fromLatin1(kLayoutTable[size_t(c.row)].name));
        EXPECT_EQ(events[0].code, 1u);
        EXPECT_EQ(events[0].label, QString::fromLatin1(kLayoutTable[size_t(c.row)].name));
        EXPECT_EQ(events[1].code, 2u);
        EXPECT_EQ(events[1].label, QString::fromLatin1(c.decks));
    }
    events.clear();
    // Row 1 is already current, and applying it again must count as no switch at all.
    applyRow(1);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(screens.isEmpty());
    setUsageEventSink(nullptr);
    SkinServices::instance().reportScreen = nullptr;
}

TEST_F(MainWindowTest, LeavingPrepareForTheBrowserRestoresDeckTwo)
{
    // The preparation row hides deck 2, so finding it shown after the next switch means it was
    // brought back and not merely left alone.
    applyRow(6);
    EXPECT_FALSE(window->analyzeButton()->isHidden());
    applyRow(5);
    EXPECT_FALSE(window->deck(2)->isHidden());
    EXPECT_TRUE(window->analyzeButton()->isHidden());
    EXPECT_FALSE(window->deck(1)->isPrepare());
    EXPECT_TRUE(window->effectsPanel()->isHidden());
}

TEST_F(MainWindowTest, StoredLayoutsReadBackAsTheyWereStored)
{
    struct Case
    {
        DecksConfig::DeckMode_enum mode;
        std::array<DecksConfig::DeckType, 4> types;
        int row;
        DecksConfig::DeckMode_enum readBack;
    };
    using D = DecksConfig;
    // The row alone does not identify a stored mode. MODE_4H leads to row 2 or row 3 depending on
    // whether decks 3 and 4 are samplers, and both browser modes share row 5, so the window has to
    // remember which of the two it was given.
    const Case cases[] = {
        {D::MODE_4H, {D::DECK_PLAYER, D::DECK_PLAYER, D::DECK_SAMPLER_8, D::DECK_SAMPLER_4}, 2, D::MODE_4H},
        {D::MODE_4H, {D::DECK_PLAYER, D::DECK_PLAYER, D::DECK_PLAYER, D::DECK_PLAYER}, 3, D::MODE_4H},
        {D::MODE_2H_BROWSER, {}, 5, D::MODE_2H_BROWSER},
        {D::MODE_4H_BROWSER, {}, 5, D::MODE_4H_BROWSER},
        {D::MODE_4V, {}, 4, D::MODE_4V},
        {D::MODE_PREPARE, {}, 6, D::MODE_PREPARE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // Run by hand to give each case a fresh window, because an applied layout would influence
        // the next case. The assignment in SetUp destroys the previous window; the recorded
        // actions are kept, but this test does not read them.
        SetUp();
        DecksConfig config;
        config.loaded = true;
        config.mode = c.mode;
        for (int d = 0; d < 4; ++d)
            config.decks[size_t(d)].type = c.types[size_t(d)];
        window->loadDeckConfig(config);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->currentLayoutIndex(), c.row);
        DecksConfig back;
        window->getDeckConfig(back);
        EXPECT_EQ(back.mode, c.readBack);
        // The deck types must survive as well, including the difference between an 8 and a 4 page
        // sampler.
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(back.decks[size_t(d)].type, c.types[size_t(d)]) << "deck " << d + 1;
    }
}

TEST_F(MainWindowTest, ADeckInDualUseKeepsItsModeAndStillGetsItsPages)
{
    // Index 1 is deck 2, the deck that the stored configuration below wants as a sampler.
    dualUse[1] = true;
    DecksConfig config;
    config.loaded = true;
    config.mode = DecksConfig::MODE_2H;
    config.decks[1].type = DecksConfig::DECK_SAMPLER_4;
    window->loadDeckConfig(config);
    EXPECT_EQ(window->deck(2)->deckMode(), PANEL_DECK_IN_USE);
    bool pages = false;
    // DECK_SAMPLER_4 has to arrive as a request for 4 pages on channel 2. The loop accepts it at
    // any position in the list, since other decks may send the same action.
    for (const auto& s : sentOf(UIActionEnum::set_number_of_sampler_pages))
        pages = pages || (s.channel == 2 && s.value.number == 4.0);
    EXPECT_TRUE(pages);
    // Layout changes ask nothing of a deck in dual use.
    sent.clear();
    applyRow(1);
    for (const auto& s : sentOf(UIActionEnum::set_deck_mode))
        EXPECT_NE(s.channel, 2);
}

TEST_F(MainWindowTest, LoadNamesOutsideTheDemoFolderAreRefused)
{
    DecksConfig config;
    config.loaded = true;
    // Three ways out of the folder: a relative climb, an absolute path, and a climb hidden behind
    // a subfolder. "sub/../../y.mp3" goes one level down and two up, which amounts to "../y.mp3".
    config.decks[0].loadName = QStringLiteral("../x.mp3");
    config.decks[1].loadName = QStringLiteral("/etc/passwd");
    config.decks[2].loadName = QStringLiteral("sub/../../y.mp3");
    window->loadDeckConfig(config);
    EXPECT_TRUE(sentOf(UIActionEnum::load).empty());
}

TEST_F(MainWindowTest, AMissingStoredLayoutEndsInTheDefaultOnlyWhenNoneWasApplied)
{
    // A default config has loaded unset, and loadDeckConfig then neither applies a row nor sends
    // an action; -1 means that no row was applied yet.
    DecksConfig notLoaded;
    window->loadDeckConfig(notLoaded);
    EXPECT_EQ(window->currentLayoutIndex(), -1);
    EXPECT_TRUE(sent.empty());
    window->init();
    window->enableWheel();
    EXPECT_EQ(window->currentLayoutIndex(), 0);

    applyRow(3);
    // With row 3 in place, the same two calls must not fall back to row 0.
    window->loadDeckConfig(notLoaded);
    window->enableWheel();
    EXPECT_EQ(window->currentLayoutIndex(), 3);
}

TEST_F(MainWindowTest, PanelPropertiesFollowTheEngine)
{
    applyRow(0);
    window->received_audio_property_changed(AUDIO_PROPERTY_138, 0, false);
    EXPECT_TRUE(window->effectsPanel()->isHidden());
    window->received_audio_property_changed(AUDIO_PROPERTY_138, 0, true);
    EXPECT_FALSE(window->effectsPanel()->isHidden());
    window->received_audio_property_changed(AUDIO_PROPERTY_139, 0, false);
    // Read from the parent of a strip, because the panel around the mixer units is what gets
    // hidden, not each unit.
    EXPECT_TRUE(window->mixerUnit(1)->parentWidget()->isHidden());
    window->received_audio_property_changed(AUDIO_PROPERTY_140, 0, false);
    EXPECT_TRUE(window->recordingGroup()->isHidden());
    // A value of the wrong type is ignored.
    window->received_audio_property_changed(AUDIO_PROPERTY_140, 0, QStringLiteral("junk"));
    // The flag was false before the junk arrived. A plain QVariant::toBool() turns a non-empty
    // text such as "junk" into true, so the type has to be checked before the conversion.
    EXPECT_FALSE(window->recordingShown());

    // Extending the browser twice goes to the browser row and back.
    applyRow(3);
    // The value is true both times: the message acts as a switch between the browser row and the
    // row left for it, not as a state.
    window->received_audio_property_changed(AUDIO_PROPERTY_92, 0, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->currentLayoutIndex(), 5);
    window->received_audio_property_changed(AUDIO_PROPERTY_92, 0, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->currentLayoutIndex(), 3);

    // In the preparation row the effects flag changes no widget, and a later row keeps it.
    applyRow(6);
    // The flag is stored even though the row does not use it, and it takes effect when row 0 is
    // laid out.
    window->received_audio_property_changed(AUDIO_PROPERTY_138, 0, false);
    applyRow(0);
    EXPECT_TRUE(window->effectsPanel()->isHidden());
}

TEST_F(MainWindowTest, DeckMessagesOutOfRangeChangeNothing)
{
    // Row 3 puts all four decks in track mode with known defaults, so any message that got through
    // would show in the checks below.
    applyRow(3);
    for (int deck : {0, 5, -1})
        window->received_audio_property_changed(AUDIO_DECK_MODE, deck, 1);
    window->received_audio_property_changed(AUDIO_DECK_MODE, 1, 9);
    window->received_audio_property_changed(AUDIO_TRACK_AREA_TAB, 1, 5);
    // One past the last row, which is 6.
    window->received_audio_property_changed(AUDIO_PROPERTY_141, 0, 7);
    window->received_audio_property_changed(AUDIO_SAMPLER_PAGE, 1, QVariant::fromValue(SamplerPageInfo {9, 0}));
    for (int d = 1; d <= 4; ++d)
        EXPECT_EQ(window->deck(d)->deckMode(), PANEL_DECK_TRACK);
    EXPECT_EQ(window->deck(1)->currentTrackTab(), 0);
    EXPECT_EQ(window->currentLayoutIndex(), 3);
    EXPECT_EQ(window->deck(1)->samplerPages(), 1);
}

TEST_F(MainWindowTest, EveryDeckElementAddressesItsDeck)
{
    for (int d = 1; d <= 4; ++d) {
        // The search covers all levels below the deck, so elements nested in its inner panels are
        // checked too.
        const auto elements = window->deck(d)->findChildren<DJWidget*>();
        // Guards against an empty or nearly empty search, with which the loop below would pass
        // without checking anything.
        ASSERT_GT(elements.size(), 40);
        for (DJWidget* element : elements) {
            const QString name = element->objectName();
            // These two buttons belong to no single deck and use channel 0 on all four.
            const bool deckless = name == QLatin1String("_pitchRangeButton")
                || name == QLatin1String("_selectNumberOfVisibleSamples");
            // Elements that are neither buttons nor sliders are passed over.
            if (auto* button = qobject_cast<button_view*>(element)) {
                EXPECT_EQ(button->record(button_view::DefaultRecord).channel, deckless ? 0 : d)
                    << name.toStdString() << " of deck " << d;
            }
            if (auto* slider = qobject_cast<slider_view*>(element)) {
                EXPECT_EQ(slider->record(slider_view::DefaultRecord).channel, d) << name.toStdString();
            }
        }
    }
}

TEST_F(MainWindowTest, BeatJumpPadsReadMinusPlusByRows)
{
    const auto& pads = window->deck(2)->pads(3);
    ASSERT_EQ(pads.size(), 8);
    const char* captions[] = {"-1", "+1", "-2", "+2", "-4", "+4", "-8", "+8"};
    for (int i = 0; i < 8; ++i) {
        const control_value& value = pads[i]->record(button_view::DefaultRecord).value;
        const double expected = QString::fromLatin1(captions[i]).toDouble();
        EXPECT_EQ(value.kind == CONTROL_DECREMENT ? -value.number : value.number, expected) << i;
    }
}

TEST_F(MainWindowTest, HotCuePadsColourAndRenameTheirCue)
{
    // Pads count from 0 and cues from 1: index 1 is cue 2, the number expected in the action
    // below.
    auto* pad = qobject_cast<HotCueButton*>(window->deck(3)->pads(0).at(1));
    ASSERT_TRUE(pad);
    // The spy's arguments are the action, the channel and the value, in that order.
    QSignalSpy actions(pad, &button_view::do_action);
    std::unique_ptr<QMenu> menu(pad->buildCueMenu());
    QMenu* colours = nullptr;
    // The colours are found as the entry that has a submenu, independent of its caption or
    // position.
    for (QAction* action : menu->actions())
        if (action->menu())
            colours = action->menu();
    ASSERT_TRUE(colours);
    ASSERT_EQ(colours->actions().size(), 9);
    colours->actions().at(3)->trigger();
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions[0][0].value<UIActionEnum>(), UIActionEnum::set_cue_color);
    EXPECT_EQ(actions[0][1].toInt(), 3);
    EXPECT_EQ(actions[0][2].value<control_value>().number, 2.0);
    // The entry's index is sent along in extra, while the number says which cue is meant.
    EXPECT_EQ(actions[0][2].value<control_value>().extra.toInt(), 3);
    // Without a loop the menu offers no saved loop.
    EXPECT_EQ(menu->actions().size(), 2);

    auto* fifth = qobject_cast<HotCueButton*>(window->deck(1)->pads(0).at(4));
    QSignalSpy renames(fifth, &button_view::do_action);
    // Emits the end of an edit directly, so no typing or focus is needed. Index 4 is cue 5.
    emit fifth->nameZone()->sendEditFinished(QStringLiteral("Drop"));
    ASSERT_EQ(renames.count(), 1);
    EXPECT_EQ(renames[0][0].value<UIActionEnum>(), UIActionEnum::set_cue_name);
    EXPECT_EQ(renames[0][1].toInt(), 1);
    EXPECT_EQ(renames[0][2].value<control_value>().number, 5.0);
    EXPECT_EQ(renames[0][2].value<control_value>().text, QStringLiteral("Drop"));
}

TEST_F(MainWindowTest, MixerAndEffectsChannels)
{
    MixerUnit* strip = window->mixerUnit(3);
    // Strip 3 now controls the volume of channel 1. The fader and the pfl button follow, while the
    // gain stays with the strip's own channel 3.
    strip->setVolumeChannel(1);
    auto* fader = strip->findChild<slider_view*>(QStringLiteral("_deck_volume_fader"));
    auto* gain = strip->findChild<slider_view*>(QStringLiteral("_gainSlider"));
    ASSERT_TRUE(fader && gain);
    EXPECT_EQ(fader->record(slider_view::DefaultRecord).channel, 1);
    EXPECT_EQ(gain->record(slider_view::DefaultRecord).channel, 3);
    EXPECT_EQ(strip->findChild<button_view*>(QStringLiteral("pfl_deck1_2"))->record(button_view::DefaultRecord).channel, 1);

    auto* master = window->effectsUnit(2)->findChild<button_view*>(QStringLiteral("_fx_switch_buttonM"));
    ASSERT_TRUE(master);
    EXPECT_EQ(master->record(button_view::DefaultRecord).action, UIActionEnum::toggle_effect_bank);
    // The bank switch names its bank in the value and uses channel 0. The switch of a single
    // effect, checked below, works the other way: its channel is the unit and its number the
    // effect within it.
    EXPECT_EQ(master->record(button_view::DefaultRecord).channel, 0);
    EXPECT_EQ(master->record(button_view::DefaultRecord).value.number, 2.0);
    // The effect is looked up first, so that the search for the toggle is confined to this one
    // effect.
    auto* slot2 = window->effectsUnit(1)->findChild<QWidget*>(QStringLiteral("_effect2"));
    auto* toggle = slot2->findChild<button_view*>(QStringLiteral("_toggleButton"));
    EXPECT_EQ(toggle->record(button_view::DefaultRecord).channel, 1);
    EXPECT_EQ(toggle->record(button_view::DefaultRecord).value.number, 2.0);
}

TEST_F(MainWindowTest, TwoDecksPutTheirFadersOnTheOuterStrips)
{
    applyRow(0);
    // Strips 3 and 4, the outer ones, take channels 1 and 2, and the inner strips take 3 and 4 in
    // return, so each channel still has exactly one fader.
    const int expected[] = {3, 4, 1, 2};
    for (int unit = 1; unit <= 4; ++unit)
        EXPECT_EQ(window->mixerUnit(unit)->volumeChannel(), expected[unit - 1]);
    // With four decks each strip is back on its own channel, which shows that the exchange is
    // undone and not applied a second time.
    applyRow(3);
    for (int unit = 1; unit <= 4; ++unit)
        EXPECT_EQ(window->mixerUnit(unit)->volumeChannel(), unit);
}

QImage render(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    // A new QImage has undefined content. With the white fill, a pixel the widget leaves unpainted
    // shows up as white.
    image.fill(Qt::white);
    widget->render(&image);
    return image;
}

TEST_F(MainWindowTest, PanelFramesInBothThemes)
{
    for (bool light : {false, true}) {
        // Set before the widgets are built, so they are created and painted under the theme being
        // tested.
        global_settings.lightTheme = light;
        DJDeck deck(nullptr, 1);
        deck.resize(599, 282);
        const QImage image = render(&deck);
        QColor outer("#262626");
        QColor inner("#1f1f1f");
        // The deck's light colours are derived with the application's own conversion, while the
        // effects unit below is compared with fixed values.
        if (light) {
            global_settings.convertColorToLightTheme(outer);
            global_settings.convertColorToLightTheme(inner);
        }
        // Column 0 is the frame line and column 1 the first pixel inside it, at about half the
        // height and so away from the corners.
        EXPECT_EQ(QColor(image.pixel(0, 150)), outer) << light;
        EXPECT_EQ(QColor(image.pixel(1, 150)), inner) << light;

        EffectsWidget unit(nullptr, 1);
        unit.resize(870, 72);
        const QImage fx = render(&unit);
        EXPECT_EQ(QColor(fx.pixel(0, 3)), QColor(light ? "#d9d9d9" : "#262626"));
        EXPECT_EQ(QColor(fx.pixel(1, 3)), QColor(light ? "#e0e0e0" : "#1f1f1f"));
        quvara::test::saveToGallery(render(&deck), QStringLiteral("deck-panel-%1").arg(light ? "light" : "dark"));
    }
}

TEST_F(MainWindowTest, TheModalCoverDimsAndFollowsTheWindow)
{
    QWidget white;
    white.resize(40, 30);
    white.setStyleSheet(QStringLiteral("background: #ffffff;"));
    TransparentWindow cover(&white);
    cover.setGeometry(white.rect());
    const QImage image = render(&white);
    // White makes the dimming easy to calculate: a black layer of alpha 200 leaves 255 * (255 -
    // 200) / 255 = 55 of it.
    EXPECT_EQ(QColor(image.pixel(20, 15)), QColor(55, 55, 55));

    QEvent blocked(QEvent::WindowBlocked);
    QApplication::sendEvent(window.get(), &blocked);
    // A QPointer turns null when its widget is destroyed. After the second block it must be null
    // at once, with no event loop in between: the old cover is replaced, not covered by another.
    QPointer<QWidget> first = window->coverWidget();
    QApplication::sendEvent(window.get(), &blocked);
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(window->coverWidget());
    window->resize(1500, 900);
    // Qt holds back the resize event of a window that is not shown, so another event is sent to
    // let the cover catch up with the new size.
    QEvent any(QEvent::UpdateRequest);
    QApplication::sendEvent(window.get(), &any);
    EXPECT_EQ(window->coverWidget()->size(), window->size());
    QEvent unblocked(QEvent::WindowUnblocked);
    QApplication::sendEvent(window.get(), &unblocked);
    EXPECT_EQ(window->coverWidget(), nullptr);
}

TEST_F(MainWindowTest, ScalingTimeOutKeepsThePreviousRatioAndRestarts)
{
    // The second argument marks the ratio as not yet confirmed; getCustomRatio hands the mark back
    // through its pointer.
    setCustomRatio(1.25f, true);
    settings_manager::instance()->set_property(SettingsCategory_enum(11), QStringLiteral("previous_ratio"), QStringLiteral("1.5"));
    // The restart is requested through the settings manager, so it does not appear in the
    // fixture's own list.
    QSignalSpy restarts(settings_manager::instance(), &settings_manager::do_action);
    window->scalingTimeoutMs = 20;
    int boxes = 0;
    // Still runs the real box, so it is the window's 20 ms limit that ends it. The two later
    // replacements return a button straight away and never open the box.
    window->runScalingBox = [&](QMessageBox* box) {
        ++boxes;
        EXPECT_NE(box->standardButtons() & QMessageBox::No, 0);
        return box->exec();
    };
    window->displayScalingAlert();
    EXPECT_EQ(boxes, 1);
    bool marked = true;
    // Without an answer the unconfirmed 1.25 gives way to the stored 1.5, and the mark is cleared
    // so that the question is not asked again.
    EXPECT_FLOAT_EQ(getCustomRatio(&marked), 1.5f);
    EXPECT_FALSE(marked);
    ASSERT_EQ(restarts.count(), 1);
    EXPECT_EQ(restarts[0][0].value<UIActionEnum>(), UIActionEnum::close);
    // A restart is a close action whose number is a restart code.
    EXPECT_TRUE(isRestartCode(restarts[0][2].value<control_value>().number));

    // No answers the same way; Ok confirms the new ratio.
    setCustomRatio(1.25f, true);
    window->runScalingBox = [](QMessageBox*) { return int(QMessageBox::No); };
    window->displayScalingAlert();
    EXPECT_FLOAT_EQ(getCustomRatio(&marked), 1.5f);
    EXPECT_EQ(restarts.count(), 2);
    setCustomRatio(1.25f, true);
    window->runScalingBox = [](QMessageBox*) { return int(QMessageBox::Ok); };
    window->displayScalingAlert();
    EXPECT_FLOAT_EQ(getCustomRatio(&marked), 1.25f);
    EXPECT_FALSE(marked);
    // Ok keeps the ratio already in use, so no third restart is requested.
    EXPECT_EQ(restarts.count(), 2);
}

TEST_F(MainWindowTest, TheStemsNoticeIsShownOnceOverTheWindow)
{
    // Notes the box's parent and returns at once, so that no modal box blocks the test.
    struct Prompt : SkinPrompt
    {
        QList<QWidget*> parents;
        QAbstractButton* execMessageBox(QMessageBox& box) override
        {
            parents << box.parentWidget();
            return nullptr;
        }
    } prompt;
    SkinPrompt::install(&prompt);
    auto* store = settings_manager::instance();
    // The mark is kept in the settings store and could be left from an earlier run, so it is reset
    // to make the notice due.
    store->set_property(SettingsCategory_enum(11), QStringLiteral("stem-warning-shown"), QStringLiteral("0"));
    window->received_audio_property_changed(AUDIO_STEM_POSITION, 1, QVariant::fromValue(qlonglong(0)));
    // A second deck reports stems as well. The mark set by the first notice must hold this one
    // back.
    window->received_audio_property_changed(AUDIO_STEM_POSITION, 2, QVariant::fromValue(qlonglong(0)));
    // Uninstalled before the checks, because a failing ASSERT leaves the test at once and the
    // prompt is a local object.
    SkinPrompt::install(nullptr);
    ASSERT_EQ(prompt.parents.size(), 1);
    EXPECT_EQ(prompt.parents[0], window.get());
    EXPECT_EQ(store->get_property(SettingsCategory_enum(11), QStringLiteral("stem-warning-shown")), "1");
}

// Ctrl+Q and the user menu's Quit are the close action: a question while a deck plays, the
// close sent at once when none does.
TEST_F(MainWindowTest, QuitKeyAndMenuEntryAskWhilePlayingAndCloseWhenIdle)
{
    struct Prompt : SkinPrompt
    {
        int asked = 0;
        QAbstractButton* execMessageBox(QMessageBox&) override
        {
            ++asked;
            return nullptr; // escaped: Cancel
        }
    } prompt;
    SkinPrompt::install(&prompt);
    auto* quit = window->findChild<QAction*>(QStringLiteral("quitAction"));
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_TRUE(window->actions().contains(quit)) << "the key works without the menu ever opened";
    const auto closes = [&] {
        // Counts over everything sent since SetUp, so the expected numbers are totals and not per
        // step.
        return std::count_if(sent.begin(), sent.end(), [](const SentAction& a) { return a.action == UIActionEnum::close; });
    };

    // Deck 2 now counts as playing, which is enough for the question to be asked.
    window->received_audio_property_changed(AUDIO_PROPERTY_62, 2, true);
    quit->trigger();
    EXPECT_EQ(prompt.asked, 1);
    EXPECT_EQ(closes(), 0) << "Cancel keeps the program";

    window->received_audio_property_changed(AUDIO_PROPERTY_62, 2, false);
    quit->trigger();
    // Still 1 from the first attempt: with no deck playing, the close is sent without a question.
    EXPECT_EQ(prompt.asked, 1);
    ASSERT_EQ(closes(), 1);
    EXPECT_EQ(sent.back().channel, 0);
    // The plain close carries 1 on channel 0.
    EXPECT_EQ(sent.back().value.number, 1.0);
    SkinPrompt::install(nullptr);
}

// Collects the skin's warnings while a window is built.
QStringList* g_warnings = nullptr;
// Qt takes a plain function pointer as message handler, which cannot capture anything, so the list
// is reached through a global pointer. While that pointer is null, messages are dropped.
void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (g_warnings && type >= QtWarningMsg)
        g_warnings->append(message);
}

TEST_F(MainWindowTest, EveryImageTheWindowNamesExistsInBothThemes)
{
    for (bool light : {false, true}) {
        // Chosen before the window is built, because the images are looked up during construction
        // and the warnings about them appear there.
        global_settings.lightTheme = light;
        QStringList warnings;
        g_warnings = &warnings;
        const auto previous = qInstallMessageHandler(collect);
        // A second window beside the fixture's, so that its construction happens with the handler
        // installed.
        auto built = std::make_unique<DJMainWindow>();
        DecksConfig config;
        config.loaded = true;
        config.mode = DecksConfig::MODE_4H;
        built->loadDeckConfig(config);
        built->init();
        // The handler and the pointer are put back before the checks: the list lives for one round
        // only, and messages from then on go to the previous handler again.
        qInstallMessageHandler(previous);
        g_warnings = nullptr;
        for (const QString& warning : std::as_const(warnings))
            EXPECT_FALSE(warning.contains(QLatin1String("missing")) || warning.contains(QLatin1String("unreadable")))
                << warning.toStdString();
        // A hidden logo (the browser's playlist header keeps its logo hidden) names no image.
        for (logo_view* logo : built->findChildren<logo_view*>())
            if (!logo->isHidden()) {
                EXPECT_FALSE(logo->normalImage(light).isNull()) << logo->objectName().toStdString();
            }
        // Sized and shown only for the gallery picture, after the warnings have been checked.
        built->resize(1920, 1080);
        built->show();
        QCoreApplication::processEvents();
        quvara::test::saveToGallery(built->grab().toImage(), QStringLiteral("main-window-4decks-%1").arg(light ? "light" : "dark"));
    }
}

} // namespace
