// The output chain renders without allocating: four deck sources split to master,
// headphones and one deck output, with master volume, meters and limiters, pulled offline
// in this thread while every operator new of the executable is counted.
#include "EngineTestSupport.h"
#include "audio/engine/SplitterManager.h"
#include "support/WavFixture.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace {

thread_local bool t_counting = false;
std::atomic<long> g_allocations {0};

void* countedAlloc(std::size_t size)
{
    if (t_counting)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* p = countedAlloc(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAlloc(size);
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
using namespace quvara::engine::test;

namespace {
class RealtimeTest : public OutputTest
{
};
} // namespace

TEST_F(RealtimeTest, SteadyRenderDoesNotAllocate)
{
    float gain = 0.8f;
    const std::pair<AudioElementType, int> outputs[]
        = {{AUDIO_ELEMENT_MASTER, 1}, {AUDIO_ELEMENT_HEADPHONES, 2}, {AUDIO_ELEMENT_DECK1, 3}};
    std::vector<std::unique_ptr<AudioMixer>> mixers;
    QList<AudioMixer*> list;
    for (auto [type, device] : outputs) {
        mixers.push_back(openOutput(type, device, &gain));
        ASSERT_TRUE(mixers.back());
    }
    std::vector<std::unique_ptr<FunctionSource>> sources;
    std::vector<std::unique_ptr<SplitterManager>> decks;
    std::vector<HSTREAM> streams;
    for (int deck = 1; deck <= 4; ++deck) {
        const double step = 2 * M_PI * 110.0 * deck / kRate;
        sources.push_back(std::make_unique<FunctionSource>());
        sources.back()->sample = [step](int64_t frame, int) { return 0.2f * float(std::sin(step * double(frame))); };
        streams.push_back(sources.back()->create());
        decks.push_back(std::make_unique<SplitterManager>());
        list = {mixers[0].get(), mixers[1].get(), mixers[2].get()};
        decks.back()->CreateSplitters(streams.back(), streams.back(), list, elementTypeOfDeck(deck));
        ASSERT_TRUE(decks.back()->PlaySplitters());
    }
    EXPECT_EQ(decks[0]->splitters().size(), 3);
    EXPECT_EQ(decks[3]->splitters().size(), 2);

    std::vector<float> out(512 * 2);
    auto renderAll = [&] {
        for (int device = 1; device <= 3; ++device)
            ASSERT_TRUE(BASS_NullRender(DWORD(device), 512, out.data()));
    };
    for (int i = 0; i < 20; ++i)
        renderAll(); // warm up
    g_allocations = 0;
    t_counting = true;
    for (int i = 0; i < 200; ++i) {
        renderAll();
        gain = i % 2 ? 0.8f : 0.6f; // master volume ramps in every block
    }
    t_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_GT(quvara::test::peak(out, 2, 0), 0.05);

    decks.clear();
    for (HSTREAM s : streams)
        BASS_StreamFree(s);
}
