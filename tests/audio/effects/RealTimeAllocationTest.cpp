// Counts heap allocations on this thread while a deck's effect chain renders: the DSP
// callbacks must not allocate in steady state.
#include "EffectsTestSupport.h"
#include "audio/effects/DeckEffectBanks.h"
#include "audio/effects/DeckEqualizer.h"
#include "audio/effects/zpeffects/CAudioDoubleEffect.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/EffectConfig.h"

#include <QFile>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace {

thread_local bool t_counting = false;
thread_local long t_allocations = 0;

} // namespace

void* operator new(std::size_t size)
{
    if (t_counting)
        ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (t_counting)
        ++t_allocations;
    return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

using namespace dj::audio;
using namespace quvara::test;

TEST(RealTimeAllocation, DeckChainRendersWithoutAllocating)
{
    // Equaliser with every band off centre, two banks with one effect on each, master limiter.
    DeckEqualizer eq(1, {});
    eq.SetDSP_EQ(0, 0);
    eq.setBass(-0.5f);
    eq.setMid(0.4f);
    eq.setTreble(0.7f);

    EffectConfig list;
    DeckEffectBanks banks(1, nullptr);
    banks.updateCustomEffects(&list);
    banks.resetEffects(0);
    const int lowCut = list.getEffectIndex(QStringLiteral("Low Cut"));
    const int compressor = list.getEffectIndex(QStringLiteral("Compressor"));
    ASSERT_GE(lowCut, 0);
    ASSERT_GE(compressor, 0);
    // Bank slots follow the list's filter-chain effects in order.
    auto slotOf = [&](const QString& name) {
        for (int s = 0; s < banks.slotCount(0); ++s) {
            if (banks.slotAt(0, s).name == name)
                return s;
        }
        return -1;
    };
    banks.setOrder(0, {slotOf(QStringLiteral("Low Cut"))});
    banks.setOrder(1, {slotOf(QStringLiteral("Compressor"))});
    for (int b = 0; b < 2; ++b) {
        banks.setEffectBankWetness(b, 0.7f);
        banks.setEffectBank(b, true, false);
        ASSERT_TRUE(banks.ActivateEffect(1, 1, b));
        banks.ModifyEffectParam(banks.order(b).first(), 0, 400, b);
    }

    QFile file(QStringLiteral(":/config/master-limiter.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&file));
    CAudioEffectZPEffect limiter(0, 0);
    limiter.LoadConfig(doc.documentElement().firstChildElement(QStringLiteral("effect")), false);
    limiter.SetChannel(0);

    std::vector<CAudioEffectZPEffect*> chain;
    for (int b = 0; b < DeckEqualizer::kBands; ++b) {
        auto* d = qobject_cast<CAudioDoubleEffect*>(eq.bandEffect(DeckEqualizer::Band(b)));
        chain.push_back(d->leftEffect());
        chain.push_back(d->rightEffect());
    }
    auto block = stereoSine(440, 0.8, 1024);
    auto renderOnce = [&] {
        for (int b = 1; b >= 0; --b) {
            EffectBankDryRecord& dry = banks.dryRecord(b);
            DryStreamDSPProc(0, 0, block.data(), unsigned(block.size() * 4), &dry);
            auto* e = static_cast<CAudioEffectZPEffect*>(banks.slotAt(b, banks.order(b).first()).effect);
            render(*e, block, 1024);
            WetStreamDSPProc(0, 0, block.data(), unsigned(block.size() * 4), &dry);
        }
        for (CAudioEffectZPEffect* e : chain)
            render(*e, block, 1024);
        render(limiter, block, 1024);
    };
    for (int i = 0; i < 200; ++i) // past every fade and knob move
        renderOnce();

    // The hook itself counts.
    t_allocations = 0;
    t_counting = true;
    delete new int(1);
    t_counting = false;
    ASSERT_EQ(t_allocations, 1);

    t_allocations = 0;
    t_counting = true;
    for (int i = 0; i < 200; ++i)
        renderOnce();
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
    for (float s : block)
        ASSERT_TRUE(std::isfinite(s));
}
