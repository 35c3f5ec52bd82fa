// The sample pack editor with a four-sample pack, the sample editor, and the packing and
// unpack dialogs at 40 %, dark and light, for make screenshots.
#include "../ToolsScreenshots.h"
#include "core/MetaTypes.h"
#include "tools/samplepack/SampleInfoDialog.h"
#include "tools/samplepack/SamplePackInfoDialog.h"
#include "tools/samplepack/sample_pack_widget.h"
#include "tools/samplepack/sample_unpack_widget.h"

#include <memory>

namespace {

// Adds nothing to the shared fixture; it only gives the test a suite name of its own.
class TrackToolsScreenshots : public quvara::test::ToolsScreenshotsFixture
{ };

TEST_F(TrackToolsScreenshots, PackEditorWithItsSlotGridAndTheSampleEditor)
{
    dj::registerCoreMetaTypes();
    dj::AUDIOPackInfo pack;
    pack.pack.title = "Drums";
    pack.pack.artist = "Quvara";
    pack.pack.bpm = 124.0f;
    dj::AUDIODeckSamplersInfo samplers;
    const QStringList titles {"Kick", "Snare", "Hat", "Clap"};
    const QStringList colours {"red", "cyan", "lime", "orange"};
    QList<dj::SampleInfo> page;
    for (int i = 0; i < 4; ++i) {
        dj::SampleInfo sample;
        sample.title = titles[i];
        // The test creates none of these files; the pictures need only the records.
        sample.file = "/packs/Drums/" + titles[i] + ".wav";
        sample.color = colours[i];
        sample.bpm = 124.0f;
        page << sample;
    }
    pack.cells = {page};
    dj::AUDIOSamplerSlotInfo slot;
    // The slots take the same colour list as the samples, in the same order, so Kick is red and
    // Clap is orange in both the pack and the sampler records.
    slot.colors = colours;
    slot.types = {dj::SAMPLE_TRIGGER_LOOP, dj::SAMPLE_TRIGGER, dj::SAMPLE_GATE, dj::SAMPLE_TOGGLE};
    samplers.entries = {slot, slot, slot, slot};

    for (const bool light : {false, true}) {
        // The theme is set before the dialogs are built, and they are built anew on each pass, so
        // nothing from the dark pass carries over into the light one.
        dj::global_settings.lightTheme = light;
        SamplePackInfoDialog editor(pack, samplers, 1, nullptr);
        shoot(editor, "pack_editor");
        SampleInfoDialog sample(editor.slotInfo(0, 1), nullptr);
        shoot(sample, "sample_editor");
        // The mode is changed on a copy, so the editor of the second pass still gets the pack as
        // it was set up.
        dj::AUDIOPackInfo exported = pack;
        exported.mode = dj::SAMPLE_PACK_SAVE_EXPORT;
        dj::sample_pack_widget packing(exported, nullptr); // no archive asked: it only shows
        packing.receiveUnpackProgress(40.0f);
        shoot(packing, "packing_dialog");
        // Shown, the unpack dialog would start on its archive.
        const auto unpacking = std::make_unique<dj::sample_unpack_widget>(
            dj::UIActionEnum::load, 1, dj::control_value::string(QStringLiteral("/packs/Drums.djz")), false, nullptr);
        // Progress is passed in by hand, as no unpacking runs here that could report it.
        unpacking->receiveUnpackProgress(40.0f);
        shoot(*unpacking, "unpack_dialog", false);
    }
}

} // namespace
