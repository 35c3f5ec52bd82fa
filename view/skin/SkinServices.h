#pragma once

// Neighbours of the skin that live above it (the main window's help overlay and game, the
// sample-pack and recording dialogs, the controller catalogue). The application installs
// what exists; with nothing installed the skin logs once and carries on without it.
#include "core/AudioRecords.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QString>
#include <functional>

class QDialog;
class QObject;
class QWidget;

namespace dj::view {

class HelpOverlay;

struct SkinServices
{
    // The main window's help overlay; default: a plain hidden HelpOverlay.
    std::function<HelpOverlay*(QWidget* window)> makeHelpOverlay;
    // Opens the unpack dialog of a ".djz" archive. The returned object's
    // send_ui_action(dj::UIActionEnum,int,dj::control_value) is relayed to the hub.
    std::function<QObject*(UIActionEnum action, int channel, const control_value& value, bool flag, QWidget* window)>
        openUnpackDialog;
    // Shows the hidden game.
    std::function<void(QWidget* window)> showGame;
    // The recording-options dialog; its slot saveBTn_pressed() presses Save, and the
    // response is read after it closed (0 cancel, 1 save, 2 save and share).
    struct RecordingOptions
    {
        QDialog* dialog = nullptr;
        std::function<int()> response;
    };
    std::function<RecordingOptions(QWidget* window)> makeRecordingOptions;
    // Upload of a recorded file to a sharing service (0 SoundCloud, 1 Mixcloud): the dialog
    // (owned by the window) and whether that service has an account signed in.
    std::function<QWidget*(int service, const QString& path, QWidget* window)> makeUploadDialog;
    std::function<bool(int service)> isSignedIn;
    // The pack-information dialog; its signal send_ui_action(dj::UIActionEnum,int,
    // dj::control_value) goes out unchanged, and the quantisation size is read once accepted.
    struct PackEditor
    {
        QDialog* dialog = nullptr;
        std::function<float()> quantizationSize;
    };
    std::function<PackEditor(
        const AUDIOPackInfo& pack, const AUDIODeckSamplersInfo& samplers, int deck, QWidget* window)>
        makePackEditor;
    // Runs the packing dialog for the pack; returns its sample folder (empty when cancelled).
    std::function<QString(const AUDIOPackInfo& pack, QWidget* window)> packSamples;
    // Reads the ".djs" sample list and adds the pack to the library; false when it doesn't read.
    std::function<bool(const QString& descriptionPath)> addPackToLibrary;
    // Exports the pack to the chosen ".djz" file (runs the packing dialog).
    std::function<void(const AUDIOPackInfo& pack, const QString& path, QWidget* window)> exportPack;
    // The library's description of the track at a path (title, artist, album, path);
    // an empty one for a track the library does not know.
    std::function<AudioMediaInfo(const QString& path)> mediaInfo;
    // Reports a screen name to the usage analytics.
    std::function<void(const QString& screen)> reportScreen;
    // True when the action is in the controller catalogue of mappable actions.
    std::function<bool(UIActionEnum action)> isMappable;

    // The services in force (empty members until the application fills them).
    static SkinServices& instance();
};

// Logs once per name that a service is missing; returns false so callers can write
// `if (!services.x) return missingService("x");`.
bool missingService(const char* name);

} // namespace dj::view
