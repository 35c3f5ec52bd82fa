// The visuals window's control: the deck message cache, its placement and its state.
#include "app/MainController.h"

#include "core/settings_manager.h"

#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>

namespace dj::main {

void MainController::updateAudio(dj::AUDIOEnum property, int deck, QVariant value)
{
    if (deck < 1 || deck > 4)
        return;
    if (property != dj::AUDIO_PROPERTY_8 && property != dj::AUDIO_PROPERTY_9 && property != dj::AUDIO_DECK_CLOSED)
        return;
    m_deckCache[size_t(deck - 1)] = DeckMessage {int(property), std::move(value)};
}

void MainController::createAvs()
{
    // The visuals window (AvsWindow with m_avsFormat, the deck cache replayed to it, its
    // signals wired) is created here once the visuals subsystem exists.
}

MainController::AvsPlacement MainController::avsPlacement(const QList<ScreenInfo>& screens, int mainWindowScreen,
    const QString& storedScreen, const QString& storedResolution)
{
    AvsPlacement placement;
    if (!storedScreen.isEmpty()) {
        for (int i = 0; i < screens.size(); ++i) {
            if (screens.at(i).name == storedScreen) {
                placement.screen = i;
                break;
            }
        }
    }
    if (placement.screen < 0) {
        for (int i = 0; i < screens.size(); ++i) {
            if (i != mainWindowScreen) {
                placement.screen = i;
                break;
            }
        }
    }
    if (placement.screen < 0)
        placement.screen = mainWindowScreen;
    if (placement.screen < 0 || placement.screen >= screens.size())
        return placement;

    const ScreenInfo& screen = screens.at(placement.screen);
    const int aw = screen.available.width();
    const int ah = screen.available.height();
    const QRect area(screen.geometry.topLeft(),
        QSize(std::min(screen.geometry.width(), aw), std::min(screen.geometry.height(), ah)));
    const int cx = area.center().x();
    const int cy = area.center().y();
    if (!storedResolution.contains('*')) {
        // Empty (or without a state mark): maximised on the whole area.
        placement.geometry = QRect(cx - (aw - 1) / 2, cy - (ah - 1) / 2, aw, ah);
        placement.mode = WindowPlacement::Maximized;
        return placement;
    }
    const QStringList parts = storedResolution.split('*', Qt::KeepEmptyParts);
    const int width = parts.value(0).toInt();
    const int height = parts.value(1).toInt();
    placement.geometry = QRect(cx - std::min((width - 1) / 2, (aw - 1) / 2), cy - std::min((height - 1) / 2, (ah - 1) / 2),
        std::min(width, aw), std::min(height, ah));
    if (parts.size() >= 4)
        placement.mode = WindowPlacement::FullScreen;
    else if (parts.size() == 3 || (width >= aw && height >= ah))
        placement.mode = WindowPlacement::Maximized;
    else
        placement.mode = WindowPlacement::Normal;
    return placement;
}

void MainController::showAvs()
{
    // Placing needs the visuals window (avsPlacement gives where it goes).
}

void MainController::closeAvs(const QString& screen, int width, int height, bool fullScreen, bool maximized)
{
    auto* settings = dj::settings_manager::instance();
    settings->set_property(SETTINGS_VJING, "screen", screen);
    settings->set_property(SETTINGS_VJING, "resolution", resolutionText(QSize(width, height), maximized, fullScreen));
}

void MainController::vjingToggled(bool on)
{
    if (on) {
        // Nothing to show before the visuals subsystem exists (and no usage report).
        return;
    }
    // AvsWindow::closeWindow on the existing window comes with the visuals.
}

void MainController::hideBar()
{
    if (m_mainWindow)
        m_mainWindow->statusBar()->hide();
}

void MainController::showBar()
{
    if (m_mainWindow)
        m_mainWindow->statusBar()->show();
}

void MainController::setEnabled(bool enabled)
{
    if (m_okButton)
        m_okButton->setEnabled(enabled);
}

} // namespace dj::main
