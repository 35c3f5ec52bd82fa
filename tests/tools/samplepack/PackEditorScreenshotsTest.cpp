// The sample pack editor with a four-sample pack, the sample editor, and the packing and
// unpack dialogs at 40 %, dark and light, for make screenshots.
#include "core/MetaTypes.h"
#include "core/global_settings.h"
#include "dbase/LoadedLibraryFixture.h"
#include "support/Gallery.h"
#include "tools/samplepack/SampleInfoDialog.h"
#include "tools/samplepack/SamplePackInfoDialog.h"
#include "tools/samplepack/sample_pack_widget.h"
#include "tools/samplepack/sample_unpack_widget.h"

#include <memory>

namespace {

class TrackToolsScreenshots : public quvara::test::LoadedLibraryFixture
{
protected:
    void TearDown() override
    {
        dj::global_settings.lightTheme = false;
        LoadedLibraryFixture::TearDown();
    }
};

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
        sample.file = "/packs/Drums/" + titles[i] + ".wav";
        sample.color = colours[i];
        sample.bpm = 124.0f;
        page << sample;
    }
    pack.cells = {page};
    dj::AUDIOSamplerSlotInfo slot;
    slot.colors = colours;
    slot.types = {dj::SAMPLE_TRIGGER_LOOP, dj::SAMPLE_TRIGGER, dj::SAMPLE_GATE, dj::SAMPLE_TOGGLE};
    samplers.entries = {slot, slot, slot, slot};

    for (const bool light : {false, true}) {
        dj::global_settings.lightTheme = light;
        const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
        SamplePackInfoDialog editor(pack, samplers, 1, nullptr);
        SampleInfoDialog sample(editor.slotInfo(0, 1), nullptr);
        dj::AUDIOPackInfo exported = pack;
        exported.mode = dj::SAMPLE_PACK_SAVE_EXPORT;
        dj::sample_pack_widget packing(exported, nullptr); // no archive asked: it only shows
        packing.receiveUnpackProgress(40.0f);
        // Shown, the unpack dialog would start on its archive: it is drawn without showing.
        auto* unpacking = new dj::sample_unpack_widget(
            dj::UIActionEnum::load, 1, dj::control_value::string(QStringLiteral("/packs/Drums.djz")), false, nullptr);
        const std::unique_ptr<QDialog> unpackingOwner(unpacking);
        unpacking->receiveUnpackProgress(40.0f);
        for (auto [dialog, name] : {std::pair<QDialog*, const char*> {&editor, "pack_editor"},
                 {&sample, "sample_editor"}, {&packing, "packing_dialog"}, {unpacking, "unpack_dialog"}}) {
            if (dialog != unpacking)
                dialog->show();
            const QImage image = dialog->grab().toImage();
            quvara::test::saveToGallery(image, QStringLiteral("%1_%2").arg(QLatin1String(name), theme));
            const double grey = quvara::test::meanGreyLevel(image);
            std::printf("%s %s: mean grey %.1f\n", name, qPrintable(theme), grey);
            EXPECT_GT(grey, 1.0) << "blank " << name;
            // Mostly light in the light theme, mostly dark in the dark one.
            EXPECT_EQ(grey > 128.0, light) << name << " in the wrong theme";
            dialog->hide();
        }
    }
}

} // namespace
