// The sampler through the engine's actions: a pack loaded with the load action, pads played,
// stopped and turned down on channel deck × 1000 + slot, rendered from deck 1's mixer.
#include "EngineFixture.h"
#include "EngineReports.h"
#include "audio/control/BassControl.h"
#include "audio/deck/BassSample3.h"
#include "audio/deck/BassStream.h"
#include "core/Constants.h"
#include "core/UIActionEnum.h"
#include "platform/bass/bass.h"
#include "support/WavFixture.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

namespace quvara::control::test {
namespace {

using namespace dj;
using namespace dj::audio;
using UA = dj::UIActionEnum;

// Sends actions to an engine with its own decks and judges the sound by pulling audio straight
// from a deck's mixer. Nothing has to be heard in real time: the tests decide how many frames pass
// between two actions.
class SamplerActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = engineWithOwnDecks(cfg_mixer {});
        engine->invokeAndWait([&] { engine->receivePerformRealInit(1); });
    }
    void TearDown() override { engine.reset(); }

    void act(UA action, int channel, control_value value)
    {
        engine->invokeAndWait([&] { engine->received_ui_action(action, channel, value); });
    }
    // The number picks the cell within the pad, counted from 1, so press(2) means the second one.
    static control_value press(double n = 1.0)
    {
        control_value v = control_value::set(n);
        v.pressed = true;
        return v;
    }
    // Deck 1's mixer, left channel, rendered on the engine thread.
    std::vector<float> render(int frames)
    {
        std::vector<float> out;
        engine->invokeAndWait([&] {
            std::vector<float> block(512 * 2);
            // Works in blocks of 512 frames, so a request is rounded up to a multiple of 512. Each
            // call asks for 512 frames of two floats, which is 4096 bytes.
            for (int done = 0; done < frames; done += 512) {
                BASS_ChannelGetData(engine->stream(1)->deckMixer(), block.data(), DWORD(block.size() * 4));
                // Samples are interleaved left and right, so the even positions are the left
                // channel.
                for (int i = 0; i < 512; ++i)
                    out.push_back(block[size_t(2 * i)]);
            }
        });
        return out;
    }
    // Level of the samples from the given position on, as RMS in decibels. A sine of amplitude 0.5
    // has an RMS of about 0.354, or -9 dB. The position must lie before the end, or the mean
    // divides by zero.
    static double dbfs(const std::vector<float>& out, size_t from)
    {
        double sum = 0.0;
        for (size_t i = from; i < out.size(); ++i)
            sum += double(out[i]) * out[i];
        const double rms = std::sqrt(sum / double(out.size() - from));
        // The floor keeps the logarithm away from zero: pure silence reads as -240 dB.
        return 20.0 * std::log10(std::max(rms, 1e-12));
    }

    std::unique_ptr<BassControl> engine;
};

TEST_F(SamplerActionsTest, PackPadsStopAndVolumeThroughActions)
{
    const QString folder = QDir::home().filePath("pack");
    QDir().mkpath(folder);
    // Starts with four empty sampler elements. The loop below writes a tone for each and replaces
    // the matching element with one that names the file.
    QByteArray xml = "<pack title=\"Four\" quant-enabled=\"0\" quant=\"4\"><sampler idx=\"0\"/><sampler idx=\"1\"/>"
                     "<sampler idx=\"2\"/><sampler idx=\"3\"/></pack>";
    for (int slot = 0; slot < 4; ++slot) {
        const QString name = QString("s%1.wav").arg(slot);
        // The pitches are 300, 400, 500 and 600 Hz, all at the same amplitude.
        ASSERT_TRUE(quvara::test::writeSine(folder + "/" + name, 300.0 + 100.0 * slot, 3.0, 0.5));
        xml.replace(QString("<sampler idx=\"%1\"/>").arg(slot).toUtf8(),
            QString("<sampler idx=\"%1\"><sample idx=\"0\" title=\"S%1\" file=\"%2\" type=\"0\"/></sampler>")
                .arg(slot)
                .arg(name)
                .toUtf8());
    }
    QFile f(folder + "/four.djs");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml);
    f.close();

    control_value load = control_value::string(folder + "/four.djs");
    act(UA::load, 1, load);
    BassStream* deck = engine->stream(1);
    EXPECT_EQ(deck->getDeckMode(), PANEL_DECK_SAMPLERS);
    // Slots count from 1 while the pack's idx counts from 0, so slot 3 holds s2.wav. The bare file
    // name in the pack has been completed with the pack's own folder.
    ASSERT_EQ(deck->samplerSlot(3)->sampleList().at(0), folder + "/s2.wav");

    // A plain load press on a stopped slot only loads; load-and-play starts it.
    act(UA::sample_load, 1001, press());
    EXPECT_FALSE(deck->sampleIsPlaying(1));
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE(slot);
        act(UA::sample_load_play, 1000 + slot, press());
        EXPECT_TRUE(deck->sampleIsPlaying(slot));
        const auto out = render(8192);
        // The first 2048 frames are left out, so the start of the sound does not pull the level
        // down.
        const double level = dbfs(out, 2048);
        std::printf("slot %d: %.1f dBFS (bound > -30)\n", slot, level);
        EXPECT_GT(level, -30.0);
    }
    // Slot 1 is left playing alone, as the volume check below needs a steady single tone to
    // compare against.
    for (int slot = 2; slot <= 4; ++slot)
        act(UA::sample_stop, 1000 + slot, press());
    // These frames are thrown away, so that whatever the stopped pads still give off is not part
    // of the reference level.
    render(4096);
    const double full = dbfs(render(8192), 0);
    // Half scale should halve the amplitude: 20 × log10(0.5) is about -6.02 dB, within the allowed
    // half decibel. Comparing two measured levels makes the tone's own loudness drop out.
    act(UA::sample_volume, 1001, control_value::set(UI_MAX / 2.0));
    render(2048);
    const double half = dbfs(render(8192), 0);
    std::printf("sample_volume half scale: %.2f dB (bound -6 +- 0.5)\n", half - full);
    EXPECT_NEAR(half - full, -6.0, 0.5);
    act(UA::sample_stop, 1001, press());
    render(4096);
    EXPECT_LT(dbfs(render(4096), 0), -100.0);
}

// The pack editor empties a cell by loading an empty file into it: the cell is empty after,
// and a press of its pad plays nothing, also when it was the sounding one.
TEST_F(SamplerActionsTest, LoadingAnEmptyFileEmptiesTheCell)
{
    const QString tone = QDir::home().filePath("tone.wav");
    ASSERT_TRUE(quvara::test::writeSine(tone, 500.0, 3.0, 0.5));
    // No pack is loaded in this test, so the deck is put into sampler mode by hand.
    act(UA::set_deck_mode, 1, control_value::set(PANEL_DECK_SAMPLERS));
    // Number 1 chooses the first cell, and extra names the file to put into it.
    control_value load(CONTROL_STRING, 1);
    load.pressed = true;
    load.extra = tone;
    act(UA::sample_load, 1001, load);
    act(UA::sample_load_play, 1001, press());
    // The pad has to be sounding before it is emptied, otherwise the case of a playing cell would
    // not be covered.
    ASSERT_GT(dbfs(render(8192), 2048), -30.0);

    // The extra still holds a string, only an empty one. That sets it apart from a press with no
    // file given, which leaves the cell as it is.
    load.extra = QString();
    act(UA::sample_load, 1001, load);
    BassStream* deck = engine->stream(1);
    EXPECT_TRUE(deck->samplerSlot(1)->sampleList().at(0).isEmpty());
    EXPECT_FALSE(deck->sampleIsPlaying(1));
    // Lets the end of the old tone run out before the pad is pressed again, so any sound measured
    // after that comes from the new press.
    render(4096);
    act(UA::sample_load_play, 1001, press());
    const double level = dbfs(render(8192), 0);
    std::printf("an emptied pad pressed: %.1f dBFS (bound < -100)\n", level);
    EXPECT_LT(level, -100.0);
    // A bare press of a filled cell still reopens what it holds.
    load.extra = tone;
    // Uses the second cell, so the first one stays empty while the slot becomes playable again.
    load.number = 2;
    act(UA::sample_load, 1001, load);
    act(UA::sample_load_play, 1001, press(2));
    EXPECT_GT(dbfs(render(8192), 2048), -30.0);
}

TEST_F(SamplerActionsTest, PadCellsPagesModesAndCellConfig)
{
    SamplerPageInfo pages {2, 1};
    // Pads count from 1 and cells from 0. With these pages pad 2 lands on cell index 3, while pads
    // 3 and 0 have no cell and give -1.
    EXPECT_EQ(BassControl::padCellIndex(2, pages), 3);
    EXPECT_EQ(BassControl::padCellIndex(3, pages), -1);
    EXPECT_EQ(BassControl::padCellIndex(0, pages), -1);

    BassStream* deck = engine->stream(3);
    // The cell is taken from the number: 4 means index 3, which is where the type and colour are
    // read back.
    control_value config = press(4);
    config.extra = QVariant::fromValue(SampleCellInfo {0, SAMPLE_GATE_LOOP, "pink"});
    act(UA::sample_cell_config, 3002, config);
    EXPECT_EQ(deck->samplerSlot(2)->getSampleType(3), SAMPLE_GATE_LOOP);
    EXPECT_EQ(deck->samplerSlot(2)->getSampleColor(3), "pink");
    config.pressed = false;
    // Carries another type and colour, so a change that wrongly got through would show in the
    // check below.
    config.extra = QVariant::fromValue(SampleCellInfo {0, SAMPLE_TOGGLE, "red"});
    act(UA::sample_cell_config, 3002, config); // released: nothing
    config.pressed = true;
    config.number = 0;
    act(UA::sample_cell_config, 3002, config); // cell 0: nothing
    EXPECT_EQ(deck->samplerSlot(2)->getSampleType(3), SAMPLE_GATE_LOOP);

    // Zero pages is raised to one, and the setting applies to all four decks.
    act(UA::set_number_of_sampler_pages, 0, control_value::set(0));
    for (int d = 1; d <= 4; ++d)
        EXPECT_EQ(engine->stream(d)->getSamplerPageInfo().pages, 1);
    act(UA::set_deck_mode, 2, control_value::set(PANEL_DECK_SAMPLERS));
    EXPECT_EQ(engine->stream(2)->getDeckMode(), PANEL_DECK_SAMPLERS);
    act(UA::toggle_sampler_quantization, 2, press());
    // One press turned quantization off, so it was on before.
    EXPECT_FALSE(engine->stream(2)->samplersQuantization());

    // In use: the deck is taken and given back to its previous mode.
    act(UA::in_use_dual, 2, control_value::set(1));
    EXPECT_EQ(engine->stream(2)->getDeckMode(), PANEL_DECK_IN_USE);
    EXPECT_TRUE(engine->stream(2)->wasInUseDual());
    act(UA::in_use_dual, 2, control_value::set(0));
    // Samplers was the mode set before the deck was taken, so that is the one it returns to.
    EXPECT_EQ(engine->stream(2)->getDeckMode(), PANEL_DECK_SAMPLERS);

    // Stem actions reach the deck's modes; releases do nothing.
    act(UA::stem_acapp, 4, press());
    EXPECT_TRUE(engine->stream(4)->isStemAccapela());
    control_value release = control_value::set(1);
    release.temporary = true;
    release.pressed = false;
    // Had this release counted, the drum mode would have replaced the vocals chosen above.
    act(UA::stem_drum, 4, release);
    EXPECT_TRUE(engine->stream(4)->isStemAccapela());
    // Here the number names the stem mode to switch to.
    act(UA::toggle_stem, 4, control_value::set(STEM_MODE_INSTRUMENTAL));
    EXPECT_TRUE(engine->stream(4)->isStemInstrumental());
}

// The sampler page's pack buttons ask the deck for its pack, as the deck's own save does:
// edit and save always, export only with a pack loaded.
TEST_F(SamplerActionsTest, SavePackButtonsReportThePackRequest)
{
    EngineReports reports;
    reports.attach(*engine);
    // Gives the mode of deck 1's latest pack request, or -100 when none has been reported yet.
    auto requested = [&] {
        const QVariant value = reports.last(AUDIO_PROPERTY_135, 1);
        return value.isValid() ? value.value<AUDIOPackInfo>().mode : -100;
    };
    // The export, number 2, must be tried first. Only the latest request is looked at, so an
    // earlier save would hide that this one reports nothing.
    act(UA::save_sample_pack, 1, control_value::set(2));
    EXPECT_EQ(requested(), -100);
    // Neither save needs a loaded pack: number 1 asks for the folder save and number 0 for the
    // info save.
    act(UA::save_sample_pack, 1, control_value::set(1));
    EXPECT_EQ(requested(), int(SAMPLE_PACK_SAVE_FOLDER));
    act(UA::save_sample_pack, 1, control_value::set(0));
    EXPECT_EQ(requested(), int(SAMPLE_PACK_SAVE_INFO));
}

} // namespace
} // namespace quvara::control::test
