/*
 * Fills the sample-pack callbacks the skin calls, then lets the track tools register themselves
 * with the browser. Packing and exporting use a dialog on the stack, run to its end through
 * SkinPrompt; unpacking and editing hand a heap dialog to the caller. An unpacked pack finds its
 * way to the library through another callback of the same set.
 */
#include "app/TrackToolsServices.h"

#include "core/SamplePackDescription.h"
#include "dbase/FPlaylistDatabase.h"
#include "tools/dialogs/SmartPlaylistDialog.h"
#include "tools/dialogs/SongInfoWidget.h"
#include "tools/mix/MatchSongWidget.h"
#include "tools/mix/PrepPlaylistWidget.h"
#include "tools/samplepack/SamplePackInfoDialog.h"
#include "tools/samplepack/sample_pack_widget.h"
#include "tools/samplepack/sample_unpack_widget.h"
#include "view/skin/SkinPrompt.h"
#include "view/skin/SkinServices.h"

#include <QFileInfo>

namespace {

void installSamplePackServices()
{
    auto& services = dj::view::SkinServices::instance();
    services.packSamples = [](const dj::AUDIOPackInfo& pack, QWidget* window) {
        dj::sample_pack_widget dialog(pack, window);
        // Any result but Accepted gives an empty path.
        if (dj::view::SkinPrompt::instance().execDialog(dialog) != QDialog::Accepted)
            return QString();
        return dialog.GetSamplePath();
    };
    services.exportPack = [](const dj::AUDIOPackInfo& pack, const QString& path, QWidget* window) {
        dj::sample_pack_widget dialog(pack, window);
        // Called before the dialog runs; the dialog's result is not used.
        dialog.exportToFile(path);
        dj::view::SkinPrompt::instance().execDialog(dialog);
    };
    services.openUnpackDialog = [](dj::UIActionEnum action, int channel, const dj::control_value& value, bool reuse,
                                    QWidget* window) -> QObject* {
        auto* dialog = new dj::sample_unpack_widget(action, channel, value, reuse, window);
        // A pack unpacked from an archive joins the library's sample packs, as one saved as a
        // folder does.
        QObject::connect(dialog, &dj::sample_unpack_widget::send_ui_action, dialog,
            [](dj::UIActionEnum sent, int, const dj::control_value& loaded) {
                // Looked up when the signal arrives, because addPackToLibrary is assigned further
                // down and may be empty. The suffix test is case-sensitive: "kit.djs" is added,
                // "kit.DJS" is not.
                auto& tools = dj::view::SkinServices::instance();
                if (sent == dj::UIActionEnum::load && loaded.text.endsWith(QLatin1String(".djs")) && tools.addPackToLibrary)
                    tools.addPackToLibrary(loaded.text);
            });
        dialog->show();
        return dialog;
    };
    services.makePackEditor = [](const dj::AUDIOPackInfo& pack, const dj::AUDIODeckSamplersInfo& samplers, int deck,
                                  QWidget* window) {
        // The returned getter captures the raw dialog pointer, so it may be called only while the
        // dialog lives.
        auto* dialog = new SamplePackInfoDialog(pack, samplers, deck, window);
        return dj::view::SkinServices::PackEditor {dialog, [dialog] { return dialog->getQuantizationSize(); }};
    };
    services.addPackToLibrary = [](const QString& descriptionPath) {
        QList<QList<dj::SampleInfo>> pages;
        // A description that cannot be read returns false before the library is touched.
        if (!dj::getDJSSampleListFromXML(descriptionPath, pages))
            return false;
        float quantisation = -1.0f;
        bool quantisationEnabled = false;
        dj::SampleType defaultType = dj::SAMPLE_TRIGGER_LOOP;
        // The pack's folder is taken from the description's own path: "/packs/a/kit.djs" gives
        // "/packs/a". The last three arguments point to locals that end with this call.
        dj::dbase::FPlaylistDatabase::getInstance()->AddSamplePackToDatabase(QFileInfo(descriptionPath).absolutePath(),
            pages, descriptionPath, &quantisation, &quantisationEnabled, &defaultType);
        return true;
    };
}

} // namespace

void installTrackTools()
{
    installSamplePackServices();
    dj::SmartPlaylistDialog::registerWithBrowser();
    dj::SongInfoWidget::registerWithBrowser();
    dj::MatchSongWidget::registerWithBrowser();
    dj::PrepPlaylistWidget::registerWithBrowser();
}
