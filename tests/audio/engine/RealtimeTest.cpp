// The output chain renders without allocating: four deck sources split to master,
// headphones and one deck output, with master volume, meters, limiters and the drift
// correction of lagging outputs, pulled offline in this thread while every allocation of
// this thread is counted.
#include "EngineTestSupport.h"
#include "audio/engine/SplitterManager.h"
#include "support/AllocationCounter.h"
#include "support/WavFixture.h"

#include <cmath>
#include <cstdlib>
#include <new>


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
    // The master runs two blocks ahead: the other outputs lag a block behind and render
    // through the drift correction's interpolator while counted.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(BASS_NullRender(1, 512, out.data()));
    renderAll();
    ASSERT_TRUE(mixers[1]->element().device->isResampling());
    long allocations = 0;
    {
        quvara::test::AllocationCounter counter;
        for (int i = 0; i < 200; ++i) {
            renderAll();
            gain = i % 2 ? 0.8f : 0.6f; // master volume ramps in every block
        }
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(mixers[2]->element().device->isResampling());
    EXPECT_GT(quvara::test::peak(out, 2, 0), 0.05);

    decks.clear();
    for (HSTREAM s : streams)
        BASS_StreamFree(s);
}
