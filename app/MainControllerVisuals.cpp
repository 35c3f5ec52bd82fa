// The visuals window's control: the deck message cache, its placement and its state.
#include "app/MainController.h"

#include "core/UsageEvents.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/Track.h"
#include "visuals/lyrics/LyricsLookup.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "view/main/DJMainWindow.h"
#include "visuals/AvsWindow.h"

#include <QGuiApplication>
#include <utility>
#include <QMainWindow>
#include <QScreen>
#include <QPushButton>
#include <QStatusBar>

namespace dj::main {

namespace {

// The lyrics lookup of the visuals window: the service set up in the vjing settings, the
// track records of the library.
dj::lyrics::LyricsLookup* makeLyricsLookup(QObject* parent)
{
    // The service keys and the echo host are read once, while the lookup is being built. The track
    // callbacks below run later, with each request.
    const auto* settings = dj::settings_manager::instance();
    auto text = [&](const char* key) { return settings->get_property(SETTINGS_VJING, QString::fromLatin1(key)); };
    // Asks for the library on every call instead of holding a pointer to it. Without a library it
    // yields a null track, which both callbacks treat like an unknown path.
    auto trackOf = [](const QString& path) -> dj::dbase::TrackPtr {
        auto* library = dj::dbase::FPlaylistDatabase::getInstance();
        return library ? library->m_allTracksValue(path) : dj::dbase::TrackPtr();
    };
    return new dj::lyrics::LyricsLookup(
        dj::lyrics::ServiceKeys {text("lyrics-api-host"), text("lyrics-search-key"), text("lyrics-api-key"),
            text("lyrics-lrc-key")},
        text("ip-echo-host"),
        [trackOf](const QString& path) -> std::optional<dj::lyrics::TrackLyrics> {
            const dj::dbase::TrackPtr track = trackOf(path);
            if (!track)
                return std::nullopt;
            return dj::lyrics::TrackLyrics {track->getTitle(), track->getArtist(), track->getLyrics(),
                track->getWriter(), track->getPublisher(), track->getTimestamps()};
        },
        [trackOf](const QString& path, const dj::lyrics::TrackLyrics& record) {
            const dj::dbase::TrackPtr track = trackOf(path);
            if (!track)
                return;
            // Empty lyrics leave the stored ones alone, so a record without text cannot wipe them.
            // The writer, publisher and timestamps are written even when they are empty.
            if (!record.lyrics.isEmpty())
                track->setTag(dj::dbase::ColLyrics, record.lyrics);
            track->setTag(dj::dbase::ColWriter, record.writer);
            track->setTag(dj::dbase::ColPublisher, record.publisher);
            track->setTimestamps(record.timedLines);
        },
        parent);
}

} // namespace

// Remembers what the decks reported while there is no visuals window. createAvs replays the cache
// into the new window and ends the connection that feeds it.
void MainController::updateAudio(dj::AUDIOEnum property, int deck, QVariant value)
{
    // Decks count from 1 and the cache from 0, so deck 4 uses slot 3. Deck 0 would wrap to a huge
    // index in the size_t cast.
    if (deck < 1 || deck > 4)
        return;
    if (property != dj::AUDIO_PROPERTY_8 && property != dj::AUDIO_PROPERTY_9 && property != dj::AUDIO_DECK_CLOSED)
        return;
    // The three accepted properties share one slot per deck, so only the latest message survives:
    // a closed deck replaces whatever was cached for it before.
    m_deckCache[size_t(deck - 1)] = DeckMessage {int(property), std::move(value)};
}

// Makes the window, fills it from the cache and then connects it. Replaying before the live
// connection exists keeps an old message from arriving after a newer one.
void MainController::createAvs()
{
    // Also keeps the connections below from being made twice for one window.
    if (m_avsWindow)
        return;
    // The probe pointer is cleared before the call, so a probe runs once and later windows reuse
    // the format kept in m_avsFormat.
    if (m_avsFormatProbe)
        m_avsFormat = std::exchange(m_avsFormatProbe, nullptr)();
    auto* avs = new dj::visuals::AvsWindow(QSurfaceFormat(m_avsFormat));
    m_avsWindow = avs;
    avs->lyrics()->setLookup(makeLyricsLookup(avs));
    auto* window = qobject_cast<dj::view::DJMainWindow*>(m_mainWindow);
    // The window takes the property messages from here on: the cache has done its part.
    if (window)
        disconnect(window, &dj::view::GUIView::send_audio_property_changed, this, &MainController::updateAudio);
    for (int deck = 1; deck <= 4; ++deck) {
        const DeckMessage& message = m_deckCache[size_t(deck - 1)];
        if (!message.isEmpty())
            avs->updateAudio(dj::AUDIOEnum(message.property), deck, message.value);
    }
    if (window) {
        connect(window, &dj::view::GUIView::updateAvs, avs, &dj::visuals::AvsWindow::updateAvs, Qt::DirectConnection);
        // Has to be connected before refresh_ui is emitted below, or the window could miss the
        // state sent in reply.
        connect(window, &dj::view::GUIView::send_audio_property_changed, avs, &dj::visuals::AvsWindow::updateAudio);
        connect(avs, &dj::visuals::AvsWindow::toggleAvs, window, &dj::view::DJMainWindow::toggleAvs);
        connect(window, &dj::view::GUIView::avsFullScreen, avs, &dj::visuals::AvsWindow::setFullScreen);
        // The engine repeats its state (tracks, volumes, crossfader) for the new listener.
        emit window->send_ui_action(dj::UIActionEnum::refresh_ui, 0, dj::control_value());
    }
    // No browser, or a lyrics lookup that failed: the main window's message line says so.
    connect(avs, &dj::visuals::AvsWindow::lyricsError, this,
        [this](int code, int deck, QVariant value) { emit send_error(dj::DJErrorEnum(code), deck, std::move(value)); });
    // The window's own requests come back here: showAvs works out the placement again, and
    // closeAvs stores the placement the window reports.
    connect(avs, &dj::visuals::AvsWindow::showAvs, this, &MainController::showAvs);
    connect(avs, &dj::visuals::AvsWindow::closeAvs, this, &MainController::closeAvs);
    connect(&dj::global_settings, &dj::app_settings::settings_changed, avs, &dj::visuals::AvsWindow::updateSettings);
}

// Works only on its arguments: it picks a screen first, then turns the stored text into a
// rectangle and a mode. A negative placement.screen means that no screen has been found yet.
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
    // With the stored screen gone, the first screen without the main window is preferred: with two
    // screens and the main window on 0, that is 1. A lone screen falls through to the main
    // window's own.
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
    // Happens with an empty screen list, for example. It returns before a geometry is set, and the
    // index must not reach screens.at().
    if (placement.screen < 0 || placement.screen >= screens.size())
        return placement;

    const ScreenInfo& screen = screens.at(placement.screen);
    const int aw = screen.available.width();
    const int ah = screen.available.height();
    const QRect area(screen.geometry.topLeft(),
        QSize(std::min(screen.geometry.width(), aw), std::min(screen.geometry.height(), ah)));
    // QRect counts its last pixel as inside, so an area 1920 wide starting at 0 has its centre at
    // 959. Subtracting (1920 - 1) / 2 = 959 leads back to 0, which is why the sums below use width
    // - 1.
    const int cx = area.center().x();
    const int cy = area.center().y();
    if (!storedResolution.contains('*')) {
        // Empty (or without a state mark): maximised on the whole area.
        placement.geometry = QRect(cx - (aw - 1) / 2, cy - (ah - 1) / 2, aw, ah);
        placement.mode = WindowPlacement::Maximized;
        return placement;
    }
    // The number of parts carries the state: "1280*720" has two, a third part means maximised and
    // a fourth full screen. Empty parts must be kept, or "1280*720**" would lose its marks.
    const QStringList parts = storedResolution.split('*', Qt::KeepEmptyParts);
    // Text that is no number becomes 0. The rectangle is then invalid, and showAvs leaves the
    // window's size and position alone.
    const int width = parts.value(0).toInt();
    const int height = parts.value(1).toInt();
    // Centres the stored size and cuts it to the area. On 1920 x 1040 at the origin, 1280*720
    // starts at 959 - 639 = 320 and 519 - 359 = 160; a width of 2560 becomes 1920, starting at 0.
    placement.geometry = QRect(cx - std::min((width - 1) / 2, (aw - 1) / 2), cy - std::min((height - 1) / 2, (ah - 1) / 2),
        std::min(width, aw), std::min(height, ah));
    // The highest count is tested first. A plain size that fills the area in both directions also
    // counts as maximised.
    if (parts.size() >= 4)
        placement.mode = WindowPlacement::FullScreen;
    else if (parts.size() == 3 || (width >= aw && height >= ah))
        placement.mode = WindowPlacement::Maximized;
    else
        placement.mode = WindowPlacement::Normal;
    return placement;
}

// Collects the screens, lets avsPlacement decide and applies the result. Without a window it does
// nothing, so createAvs has to come first.
void MainController::showAvs()
{
    auto* avs = qobject_cast<dj::visuals::AvsWindow*>(m_avsWindow.data());
    if (!avs)
        return;
    // Filled in the order of QGuiApplication::screens(), so mainScreen is a valid index into this
    // list too.
    QList<ScreenInfo> screens;
    int mainScreen = -1;
    const QList<QScreen*> all = QGuiApplication::screens();
    for (int i = 0; i < all.size(); ++i) {
        screens.append({all.at(i)->name(), all.at(i)->geometry(), all.at(i)->availableGeometry()});
        if (m_mainWindow && m_mainWindow->screen() == all.at(i))
            mainScreen = i;
    }
    if (mainScreen < 0 && !screens.isEmpty())
        mainScreen = 0;
    const auto* settings = dj::settings_manager::instance();
    const AvsPlacement placement = avsPlacement(screens, mainScreen,
        settings->get_property(SETTINGS_VJING, "screen"),
        settings->get_property(SETTINGS_VJING, "resolution"));
    // Size and position are set first and the mode last, so the mode is applied to a window that
    // is already placed.
    if (placement.geometry.isValid()) {
        avs->resizeAvs(placement.geometry.width(), placement.geometry.height());
        avs->moveAvs(placement.geometry.topLeft());
    }
    if (placement.mode == WindowPlacement::FullScreen)
        avs->showFullScreenAvs();
    else if (placement.mode == WindowPlacement::Maximized)
        avs->showMaximizedAvs();
    else
        avs->showNormalAvs();
}

// Only stores the placement; the window itself is not touched. The next showAvs reads both values
// back through avsPlacement.
void MainController::closeAvs(const QString& screen, int width, int height, bool fullScreen, bool maximized)
{
    auto* settings = dj::settings_manager::instance();
    settings->set_property(SETTINGS_VJING, "screen", screen);
    settings->set_property(SETTINGS_VJING, "resolution", resolutionText(QSize(width, height), maximized, fullScreen));
}

// Switching on reuses an existing window, since createAvs then returns at once, and places it
// anew. Switching off without a window does nothing.
void MainController::vjingToggled(bool on)
{
    if (on) {
        createAvs();
        showAvs();
        const int mode = dj::global_settings.vjing.get().mode;
        dj::reportUsageEvent(dj::TrackingEvents::vjing,
            mode == 1 ? QStringLiteral("lyrics") : mode == 2 ? QStringLiteral("video") : QStringLiteral("anim"));
        return;
    }
    if (auto* avs = qobject_cast<dj::visuals::AvsWindow*>(m_avsWindow.data()))
        avs->closeWindow();
}

void MainController::hideBar()
{
    // QMainWindow::statusBar() creates a bar when there is none, so this call can leave a new,
    // hidden one behind.
    if (m_mainWindow)
        m_mainWindow->statusBar()->hide();
}

void MainController::showBar()
{
    if (m_mainWindow)
        m_mainWindow->statusBar()->show();
}

// Affects m_okButton alone. While there is no button the request is dropped, not kept for later.
void MainController::setEnabled(bool enabled)
{
    if (m_okButton)
        m_okButton->setEnabled(enabled);
}

} // namespace dj::main
