#include "audio/effects/DeckEffectBanks.h"

#include "EffectsTestSupport.h"
#include "audio/effects/zpeffects/CAudioDoubleEffect.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace dj::audio;
using namespace quvara::test;

namespace {

// Halves the level exactly, switching at once.
std::unique_ptr<CAudioEffectZPEffect> halfGain(const QString& name)
{
    auto e = std::make_unique<CAudioEffectZPEffect>(12000, -4900);
    e->LoadConfig(
        parseElement(QStringLiteral(R"(<effect name="%1" always="0" on-transition-time="0" off-transition-time="0">
      <filter name="Dynamics" mode="0"><param1 value="0"/><param5 value="-6.0206"/></filter></effect>)")
                         .arg(name)),
        false);
    return e;
}

// Dry copy, the slot's effect, wet mix: the bank bracket as the deck channel runs it.
void renderBank(DeckEffectBanks& banks, int bank, std::vector<float>& audio)
{
    EffectBankDryRecord& dry = banks.dryRecord(bank);
    const unsigned int bytes = unsigned(audio.size() * 4);
    DryStreamDSPProc(0, 0, audio.data(), bytes, &dry);
    for (int s = 0; s < banks.slotCount(bank); ++s)
        CAudioEffectZPEffect::ZPDSPProc(0, 0, audio.data(), bytes, banks.slotAt(bank, s).effect);
    WetStreamDSPProc(0, 0, audio.data(), bytes, &dry);
}

} // namespace

TEST(DeckEffectBanks, FilterChainEffectsGoToBothBanksAndDoubleEffectsToTheKnobList)
{
    DeckEffectBanks banks(1, nullptr);
    auto a = halfGain(QStringLiteral("A"));
    auto b = halfGain(QStringLiteral("B"));
    CAudioDoubleEffect d(nullptr, 12000, -4900);
    QSignalSpy spy(&banks, &DeckEffectBanks::stream_property_changed);
    banks.receiveCustomEffectListElementAdded(a.get());
    banks.receiveCustomEffectListElementAdded(&d);
    banks.receiveCustomEffectListElementAdded(b.get());
    EXPECT_EQ(banks.slotCount(0), 2);
    EXPECT_EQ(banks.slotCount(1), 2);
    EXPECT_EQ(banks.filterKnobList().size(), 1);
    EXPECT_EQ(banks.slotAt(1, 1).name, QStringLiteral("B"));
    EXPECT_NE(banks.slotAt(0, 0).effect, a.get());
    EXPECT_EQ(banks.slotAt(0, 0).effect->parent(), nullptr);
    // Bank reports carry bank + 1, not the deck number.
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(spy.last().at(1).toInt(), 2);
}

TEST(DeckEffectBanks, WetnessMixesProcessedAndDry)
{
    DeckEffectBanks banks(1, nullptr);
    auto a = halfGain(QStringLiteral("A"));
    banks.receiveCustomEffectListElementAdded(a.get());
    banks.resetEffects(0);
    banks.setOrder(0, {0});
    banks.setEffectBank(0, true, false);
    ASSERT_TRUE(banks.ActivateEffect(1, 1, 0));
    for (auto [wetness, expected] :
        {std::pair {0.25f, 0.25 * 0.5 + 0.75}, std::pair {0.0f, 1.0}, std::pair {1.0f, 0.5}}) {
        SCOPED_TRACE(wetness);
        banks.setEffectBankWetness(0, wetness);
        std::vector<float> audio(2048, 1.0f);
        renderBank(banks, 0, audio);
        EXPECT_NEAR(audio[1000], expected, 1e-5);
    }
}

TEST(DeckEffectBanks, SwitchingFollowsTheOrderListAndTheBankState)
{
    DeckEffectBanks banks(1, nullptr);
    auto a = halfGain(QStringLiteral("A"));
    auto b = halfGain(QStringLiteral("B"));
    banks.receiveCustomEffectListElementAdded(a.get());
    banks.receiveCustomEffectListElementAdded(b.get());
    banks.setOrder(0, {1, 0});
    // Bank off: the flag is kept, the copy stays off.
    ASSERT_TRUE(banks.ActivateEffect(1, 1, 0));
    EXPECT_EQ(banks.currentEffect(), 1);
    EXPECT_TRUE(banks.slotAt(0, 1).active);
    EXPECT_FALSE(banks.slotAt(0, 1).effect->GetActive());
    QSignalSpy spy(&banks, &DeckEffectBanks::stream_property_changed);
    banks.setEffectBank(0, true, false);
    EXPECT_TRUE(banks.slotAt(0, 1).effect->GetActive());
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<dj::AUDIOEnum>(), dj::AUDIO_EFFECT_BANK);
    banks.setEffectBank(0, true, true); // macro change: no report
    EXPECT_EQ(spy.size(), 1);
    // Bank off again: copies off, flags kept.
    banks.setEffectBank(0, false, false);
    banks.setEffectBank(0, false, true);
    EXPECT_FALSE(banks.slotAt(0, 1).effect->GetActive());
    EXPECT_TRUE(banks.slotAt(0, 1).active);
    EXPECT_FALSE(banks.ActivateEffect(1, 1, 2));
}

TEST(DeckEffectBanks, RemovingASlotDropsItFromTheOrderAndShiftsTheRest)
{
    DeckEffectBanks banks(1, nullptr);
    std::vector<std::unique_ptr<CAudioEffectZPEffect>> effects;
    for (int i = 0; i < 4; ++i) {
        effects.push_back(halfGain(QString::number(i)));
        banks.receiveCustomEffectListElementAdded(effects.back().get());
    }
    banks.setOrder(0, {3, 1, 2, 0});
    // Only the id travels: the list deletes its effect right after announcing it.
    const int id = effects[2]->GetEffectId();
    effects[2].reset();
    banks.receiveCustomEffectListElementAboutToBeRemoved(nullptr, id);
    EXPECT_EQ(banks.slotCount(0), 3);
    EXPECT_EQ(banks.order(0), (QList<int> {2, 1, 0}));
    EXPECT_EQ(banks.slotAt(0, 2).name, QStringLiteral("3"));
}

// An effect created on the effects page while the decks run is chosen by the next position.
TEST(DeckEffectBanks, AnEffectAddedLaterTakesTheNextPosition)
{
    DeckEffectBanks banks(1, nullptr);
    auto first = halfGain(QStringLiteral("First"));
    auto later = halfGain(QStringLiteral("Later"));
    banks.receiveCustomEffectListElementAdded(first.get());
    banks.setOrder(0, {0});
    banks.receiveCustomEffectListElementAdded(later.get());
    ASSERT_EQ(banks.slotCount(0), 2);
    EXPECT_EQ(banks.slotForPosition(0, 2), 1);
    EXPECT_EQ(banks.slotAt(0, banks.slotForPosition(0, 2)).name, QStringLiteral("Later"));
}

TEST(DeckEffectBanks, ABlockLongerThanTheDryBufferDoesNotOverrun)
{
    DeckEffectBanks banks(1, nullptr);
    EffectBankDryRecord& dry = banks.dryRecord(0);
    dry.wetness = 0.0f;
    const size_t capacity = dry.buffer.size();
    std::vector<float> audio(capacity * 3, 0.5f);
    DryStreamDSPProc(0, 0, audio.data(), unsigned(audio.size() * 4), &dry);
    std::fill(audio.begin(), audio.end(), 0.25f); // "processed"
    WetStreamDSPProc(0, 0, audio.data(), unsigned(audio.size() * 4), &dry);
    EXPECT_FLOAT_EQ(audio[0], 0.5f); // dry where a copy exists
    EXPECT_FLOAT_EQ(audio[capacity * 2], 0.25f); // beyond the copy the block stays as processed
}

TEST(DeckEffectBanks, MacroModeRestoresKnobsAndWetness)
{
    DeckEffectBanks banks(1, nullptr);
    auto a = halfGain(QStringLiteral("A"));
    banks.receiveCustomEffectListElementAdded(a.get());
    banks.ModifyEffectParam(0, 2, 300, 0);
    banks.setEffectBankWetness(0, 0.6f);
    banks.StoreRestoreNonMacroVal(true, 0);
    banks.ModifyEffectParam(0, 2, 900, 0);
    banks.setEffectBankWetness(0, 0.1f);
    banks.StoreRestoreNonMacroVal(false, 0);
    EXPECT_EQ(banks.slotAt(0, 0).params[2].value, 300);
    EXPECT_FLOAT_EQ(banks.dryRecord(0).wetness.load(), 0.6f);
    EXPECT_FLOAT_EQ(banks.slotAt(0, 0).effect->GetParamMax(0), 1000);
    // Limits on the UI scale pull a knob inside; an unchanged value reports false.
    EXPECT_TRUE(banks.ModifyEffectParamLimits(0, 2, 0, 100, 0));
    EXPECT_FALSE(banks.ModifyEffectParamLimits(0, 2, 0, 32766, 0));
}

namespace {

struct FixedTempo : dj::IBeatProgressSource
{
    double getBeatProgress() override { return 0.25; }
    double getMeasureProgress() override { return 0.0; }
    double getBPM() override { return 128.0; }
    void setBPM(double) override { }
    bool isSyncEnabled() override { return false; }
    int getSourceID() override { return 0; }
};

} // namespace

TEST(DeckEffectBanks, ABeatSourceReachesTheCopiesMadeBeforeAndAfter)
{
    DeckEffectBanks banks(1, nullptr);
    auto a = halfGain(QStringLiteral("A"));
    CAudioDoubleEffect d(nullptr, 12000, -4900);
    banks.receiveCustomEffectListElementAdded(a.get());
    banks.receiveCustomEffectListElementAdded(&d);
    FixedTempo tempo;
    banks.setBeatSource(&tempo);
    auto b = halfGain(QStringLiteral("B"));
    banks.receiveCustomEffectListElementAdded(b.get());
    for (int bank = 0; bank < DeckEffectBanks::kBanks; ++bank)
        for (int s = 0; s < banks.slotCount(bank); ++s)
            EXPECT_EQ(banks.slotAt(bank, s).effect->GetBeatSource(), &tempo) << bank << " " << s;
    EXPECT_EQ(banks.filterKnobList()[0].effect->GetBeatSource(), &tempo);
    // The factory effects stay without one: only the deck's copies follow the deck.
    EXPECT_EQ(a->GetBeatSource(), nullptr);
}

TEST(DeckEffectBanks, RenamedEffectsAreRenamedInTheBanksAndTheFilterKnobList)
{
    DeckEffectBanks banks(1, nullptr);
    auto a = halfGain(QStringLiteral("A"));
    CAudioDoubleEffect d(nullptr, 12000, -4900);
    d.SetName(QStringLiteral("D"));
    banks.receiveCustomEffectListElementAdded(a.get());
    banks.receiveCustomEffectListElementAdded(&d);
    a->SetName(QStringLiteral("A2"));
    d.SetName(QStringLiteral("D2"));
    banks.receiveCustomEffectListElementEdited(a.get());
    banks.receiveCustomEffectListElementEdited(&d);
    EXPECT_EQ(banks.slotAt(0, 0).name, QStringLiteral("A2"));
    EXPECT_EQ(banks.filterKnobList()[0].name, QStringLiteral("D2"));
    EXPECT_EQ(banks.filterKnobList()[0].effect->GetName(), QStringLiteral("D2"));
}
