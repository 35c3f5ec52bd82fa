#pragma once

// What the main window reaches above or beside it: the engine's per-deck dual-use flags,
// the start screen and the streaming sign-in popups. The application fills what exists;
// an empty member means that piece is absent (no deck in dual use, no start screen, no
// popup).
#include <QString>
#include <functional>

class QDialog;
class QObject;
class QWidget;

namespace dj::view {

struct MainWindowServices
{
    // Whether the engine reports deck 1-4 as used by a dual-deck controller.
    std::function<bool(int deck)> isDeckInDualUse;

    // The first-run audio wizard: built once per window, run modally by showStart.
    struct StartScreen
    {
        QDialog* dialog = nullptr;
        std::function<void(bool first, bool second)> reload;
        std::function<int()> stage;
    };
    std::function<StartScreen(QWidget* window)> makeStartScreen;

    // Streaming sign-in popups (hidden when made) and their clients' abortAnalysis.
    std::function<QWidget*(QWidget* window)> makeSoundcloudPopup;
    std::function<QWidget*(QWidget* window)> makeTidalPopup;
    std::function<void()> abortStreamingAnalysis;

    // Base address of the maker's web pages (user menu, stems page); empty: nothing opens.
    QString webBase;

    static MainWindowServices& instance();
};

} // namespace dj::view
