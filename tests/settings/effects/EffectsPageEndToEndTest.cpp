// The Effects page through the program's own wiring: the page the application builds over
// the real engine's effect list (null audio device), the real main window offscreen, and
// the decks that play what the page edits.
#include "../../view/main/engine/MainWindowEngineFixture.h"
#include "EffectsPageFixture.h"
#include "app/EffectsPageWiring.h"
#include "audio/deck/BassStream.h"
#include "audio/effects/DeckEffectBanks.h"
#include "audio/effects/zpeffects/CAudioDoubleEffect.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/EffectConfig.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "core/Constants.h"
#include "settings/effects/DeckEffectWidget.h"
#include "settings/effects/SelectEffectParamText.h"
#include "settings/effects/settings_effects.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace dj::audio;
using UA = dj::UIActionEnum;

namespace {

class EffectsPageEndToEnd : public quvara::test::MainWindowEngineFixture
{
protected:
    void SetUp() override
    {
        dj::main::installEffectPanes();
        MainWindowEngineFixture::SetUp();
        page = dj::main::buildEffectsPage(engine.get());
        ASSERT_NE(page, nullptr);
        page->resize(900, 700);
        page->show();
    }
    void TearDown() override
    {
        settings_effects::setMenuChooser({});
        dj::settings_manager::instance()->unregister_settings_panel(dj::SETTINGS_EFFECTS);
        MainWindowEngineFixture::TearDown();
    }
    QStringList deckEffectNames(int deck)
    {
        QStringList names;
        engine->invokeAndWait([&] {
            DeckEffectBanks& b = engine->stream(deck)->effectBanks();
            for (int s = 0; s < b.slotCount(0); ++s)
                names.append(b.slotAt(0, s).name);
        });
        return names;
    }
    void create(const QString& kind, const QString& name)
    {
        quvara::test::chooseInMenus(kind);
        page->createButton()->click();
        page->nameEdit()->setText(name);
    }
    // Deck 1's copy of the double effect `name` once the deck has it with these commands.
    bool deckFollows(const QString& name, const QList<dj::DeckEffectConfig>& commands)
    {
        return runUntil([&] {
            bool found = false;
            engine->invokeAndWait([&] {
                for (const EffectSlot& s : engine->stream(1)->effectBanks().filterKnobList())
                    found = found || (s.name == name && s.effect->GetDeckCommands() == commands);
            });
            return found;
        });
    }
    void act(UA action, dj::control_value value)
    {
        engine->invokeAndWait([&] { engine->received_ui_action(action, 1, value); });
    }
    // Makes `name` deck 1's filter-knob effect.
    void chooseFilterEffect(const QString& name)
    {
        dj::control_value v = dj::control_value::string(name);
        v.pressed = true;
        act(UA::toggle_filter_fx, v);
    }
    // Deck 1's level on the interface scale (0 to 32766).
    double deckLevel()
    {
        double level = 0;
        engine->invokeAndWait([&] { level = double(engine->stream(1)->getDeckVolume()) / 100.0 * UI_MAX; });
        return level;
    }
    settings_effects* page = nullptr;
};

} // namespace

TEST_F(EffectsPageEndToEnd, EditsReachEveryDeckAndOkSavesThemForTheNextStart)
{
    EffectConfig* list = engine->effectConfig();
    create(QStringLiteral("Create effect"), QStringLiteral("Wash"));
    quvara::test::chooseInMenus(QStringLiteral("BitCrush"));
    page->addFilterButton()->click();
    CAudioEffectZPEffect* wash = page->selectedChain();
    ASSERT_NE(wash, nullptr);
    ASSERT_EQ(wash->getFilterList().size(), 1);
    ZPFilterBase* crush = wash->getFilterList().first();
    // The depth row on knob 1, as its pane's knob choice does it.
    crush->paneEdit(FilterPaneEdit::withIndex(FilterPaneEdit::Mapping, 1, 0));
    QTimer::singleShot(0, [&] {
        auto* dialog = page->findChild<SelectEffectParamText*>();
        ASSERT_NE(dialog, nullptr);
        dialog->optionsBox()->findChildren<QRadioButton*>().at(1)->setChecked(true);
        dialog->okButton()->click();
    });
    page->param1TextButton()->click();
    EXPECT_EQ(wash->getEffectText(0), (EffectText {0, 0}));

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(runUntil([&] {
        for (int d = 1; d <= 4; ++d) {
            if (!deckEffectNames(d).contains(QStringLiteral("Wash")))
                return false;
        }
        return true;
    }));
    std::printf("\"Wash\" on all four decks after %lld ms (bound 100 ms)\n", static_cast<long long>(clock.elapsed()));

    // Deck 1's copy, its knob at the far end, shows the depth's value text.
    QString text;
    engine->invokeAndWait([&] {
        DeckEffectBanks& b = engine->stream(1)->effectBanks();
        for (int s = 0; s < b.slotCount(0); ++s) {
            if (b.slotAt(0, s).name == QLatin1String("Wash")) {
                b.slotAt(0, s).effect->ModifyParam(0, 1000);
                text = b.slotAt(0, s).effect->GetFriendlyParamValue(0);
            }
        }
    });
    EXPECT_EQ(text, crush->GetParamInfo(0, 1000).valueText);
    EXPECT_FALSE(text.isEmpty());

    create(QStringLiteral("Create double effect"), QStringLiteral("Sweep"));
    page->addDeckCommandButton()->click();
    DeckEffectWidget* command = page->deckEffectWidgets().first();
    command->commandComboBox()->setCurrentIndex(command->commandComboBox()->findData(int(UA::level)));
    auto* sweep = qobject_cast<CAudioDoubleEffect*>(list->getEffect(list->getEffectIndex(QStringLiteral("Sweep"))));
    ASSERT_NE(sweep, nullptr);
    ASSERT_EQ(sweep->GetDeckCommands().size(), 1);
    EXPECT_EQ(sweep->GetDeckCommands()[0], (dj::DeckEffectConfig {int(UA::level), {{0, 0}, {1, 1}}, 0}));

    // Deck 1's filter knob plays "Sweep": its command sets the level at the knob's position.
    ASSERT_TRUE(runUntil([&] {
        bool found = false;
        engine->invokeAndWait([&] {
            for (const EffectSlot& s : engine->stream(1)->effectBanks().filterKnobList())
                found = found || s.name == QLatin1String("Sweep");
        });
        return found;
    }));
    QList<dj::DeckEffectConfig> deckCommands;
    engine->invokeAndWait([&] {
        for (const EffectSlot& s : engine->stream(1)->effectBanks().filterKnobList()) {
            if (s.name == QLatin1String("Sweep"))
                deckCommands = s.effect->GetDeckCommands();
        }
    });
    EXPECT_EQ(deckCommands, sweep->GetDeckCommands()); // the deck's copy follows the page
    chooseFilterEffect(QStringLiteral("Sweep"));
    act(UA::set_pass_filter_amount, dj::control_value::set(0.75 * UI_MAX));
    std::printf("deck 1 level %.1f for the filter knob at 0.75 (bound %.1f +- 1)\n", deckLevel(), 0.75 * UI_MAX);
    EXPECT_NEAR(deckLevel(), 0.75 * UI_MAX, 1.0);

    // OK writes fx.xml; the next start's list reads the user's file.
    ASSERT_TRUE(page->apply_settings());
    EffectConfig next;
    EXPECT_EQ(next.path(), EffectConfig::userFilePath());
    auto* washAgain = qobject_cast<CAudioEffectZPEffect*>(next.getEffect(next.getEffectIndex(QStringLiteral("Wash"))));
    ASSERT_NE(washAgain, nullptr);
    ASSERT_EQ(washAgain->getFilterList().size(), 1);
    EXPECT_EQ(washAgain->getFilterList()[0]->GetFilterName(), QStringLiteral("BitCrush"));
    EXPECT_EQ(washAgain->getFilterList()[0]->getEffectMapingsForFilterParam(0), (QList<int> {1}));
    EXPECT_EQ(washAgain->getEffectText(0), (EffectText {0, 0}));
    auto* sweepAgain = qobject_cast<CAudioDoubleEffect*>(next.getEffect(next.getEffectIndex(QStringLiteral("Sweep"))));
    ASSERT_NE(sweepAgain, nullptr);
    EXPECT_EQ(sweepAgain->GetDeckCommands(), sweep->GetDeckCommands());

    // A restart of the engine, the window and the page: the user's file is what the list read.
    TearDown();
    SetUp();
    EXPECT_EQ(engine->effectConfig()->path(), EffectConfig::userFilePath());
    ASSERT_TRUE(runUntil([&] { return deckEffectNames(1).contains(QStringLiteral("Wash")); }));
    bool sweepOnKnob = false;
    engine->invokeAndWait([&] {
        for (const EffectSlot& s : engine->stream(1)->effectBanks().filterKnobList())
            sweepOnKnob = sweepOnKnob || (s.name == QLatin1String("Sweep") && s.effect->GetDeckCommands().size() == 1);
    });
    EXPECT_TRUE(sweepOnKnob);
    ASSERT_FALSE(page->tree()->findItems(QStringLiteral("Wash"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    ASSERT_FALSE(page->tree()->findItems(QStringLiteral("Sweep"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());

    // Deleting "Wash" takes it off every deck.
    page->tree()->setCurrentItem(
        page->tree()->findItems(QStringLiteral("Wash"), Qt::MatchExactly | Qt::MatchRecursive)[0]);
    page->deleteButton()->click();
    ASSERT_TRUE(runUntil([&] {
        for (int d = 1; d <= 4; ++d) {
            if (deckEffectNames(d).contains(QStringLiteral("Wash")))
                return false;
        }
        return true;
    }));
}

// A deck command's curve of three points drawn in the page's curve editor: deck 1's filter
// knob plays the double effect, its position sets the level through the curve, and switching
// the effect off snaps the command to the knob's centre.
TEST_F(EffectsPageEndToEnd, ACurveOfThreePointsSetsTheLevelAndSnapsToTheCentreWhenOff)
{
    EffectConfig* list = engine->effectConfig();
    create(QStringLiteral("Create double effect"), QStringLiteral("Ramp"));
    page->addDeckCommandButton()->click();
    DeckEffectWidget* command = page->deckEffectWidgets().first();
    command->commandComboBox()->setCurrentIndex(command->commandComboBox()->findData(int(UA::level)));
    // The curve editor shows over the main window, as the program sets it up.
    window->show();
    IntermediatePointsWidget* editor = quvara::test::openCurveEditor(command->intervalsButton(), window.get());
    ASSERT_NE(editor, nullptr);
    PathStrokeRenderer* r = editor->renderer();
    // A click adds the middle point; the fine-adjust window puts it at (0.5, 0.25) and the
    // last point at 0.5.
    QTest::mouseClick(r, Qt::LeftButton, {}, r->valueToGrafic(QPointF(0.5, 0.3)).toPoint());
    ASSERT_EQ(r->getValuePoints().size(), 3);
    quvara::test::typeCurvePoint(r, 1, 0.25, 50);
    quvara::test::typeCurvePoint(r, 2, 0.5);
    QTest::mousePress(editor->okButton(), Qt::LeftButton);

    auto* ramp = qobject_cast<CAudioDoubleEffect*>(list->getEffect(list->getEffectIndex(QStringLiteral("Ramp"))));
    ASSERT_NE(ramp, nullptr);
    const QList<dj::DeckEffectConfig> expected {{int(UA::level), {{0, 0}, {0.5, 0.25}, {1, 0.5}}, 0}};
    ASSERT_EQ(ramp->GetDeckCommands(), expected);
    ASSERT_TRUE(deckFollows(QStringLiteral("Ramp"), expected));

    chooseFilterEffect(QStringLiteral("Ramp"));
    act(UA::set_pass_filter_amount, dj::control_value::set(0.75 * UI_MAX));
    std::printf("deck 1 level %.1f for the filter knob at 0.75 (bound %.1f +- 1)\n", deckLevel(), 0.375 * UI_MAX);
    EXPECT_NEAR(deckLevel(), 0.375 * UI_MAX, 1.0);
    // The deck switches the effect off (the mixer's Filter FX choice back on the pass filter):
    // "Snap to center" (off 0) sends the curve's value at the knob's centre.
    dj::control_value passFilter = dj::control_value::set(0); // the Filter FX box's first entry
    passFilter.pressed = true;
    act(UA::browse_filter_fx, passFilter);
    ASSERT_TRUE(runUntil([&] { return std::abs(deckLevel() - 0.25 * UI_MAX) <= 1.0; }, 5000));
    std::printf("deck 1 level %.1f with the effect off (bound %.1f +- 1)\n", deckLevel(), 0.25 * UI_MAX);
}
