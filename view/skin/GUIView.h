#pragma once

// The view hub: the main window's base. It relays actions from the skin to the engine,
// fans engine state and messages out to every skin widget, paces repainting with a 16 ms
// tick thinned under engine load, and owns the window-level state and dialogs. The tick
// sleeps while nothing changes and wakes on the next report, input or widget timer.
#include "core/AUDIOEnum.h"
#include "core/AudioRecords.h"
#include "core/RepaintHints.h"
#include "core/DJErrorEnum.h"
#include "core/SettingsCategory_enum.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <QVariant>
#include <array>

class QStackedLayout;

namespace dj::view {

class DJDeck;
class HelpOverlay;
class SkinShortcut;

class GUIView : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kTickMs = dj::kRepaintTickMs;
    // Ticks in a row with nothing reported and nothing drawn before the tick sleeps.
    static constexpr int kQuietTicks = 8;
    // A change of the engine load alone is shown by one frame after this long.
    static constexpr int kLoadFrameMs = 500;

    explicit GUIView(QWidget* parent = nullptr);
    ~GUIView() override;

    void setSettingsWindow();
    // Depth first: every descendant's initConnections before the widget's own; an element
    // already connected to this hub is passed over.
    void connectAllDJWidgets(QObject* root);
    void handleScreenActions(UIActionEnum action, bool unused = false);
    void computeMap(bool notifications);
    QString getHelp();
    // The file name proposed for exporting a pack with this title, in the desktop folder.
    static QString packExportProposal(const QString& title);
    // One line of the now-playing file: the template's tokens replaced in one pass.
    static QString nowPlayingLine(const QString& format, int deck, const AudioMediaInfo& track, const QTime& now);
    void enableSkinShortcuts(bool on);
    void writeTrack();

    HelpOverlay* helpOverlay() const { return m_help; }
    // Notification texts shown in notification mode, by help id.
    void setNotificationText(const QString& id, const QString& html) { m_notifications.insert(id, html); }
    QString notificationText(const QString& id) const { return m_notifications.value(id); }
    float engineLoad() const { return m_engineLoad; }
    bool isRepaintTimerActive() const { return m_repaintTimer.isActive(); }
    // Something may have to be drawn: the tick runs again (unless the settings window hides
    // the skin) until kQuietTicks pass with nothing to draw.
    void wakeTick();
    bool deckPlaying(int deck) const { return deck >= 1 && deck <= 4 && m_deckPlaying[size_t(deck - 1)]; }
    QString deckPath(int deck) const { return deck >= 1 && deck <= 4 ? m_deckPaths[size_t(deck - 1)] : QString(); }
    const QList<SkinShortcut*>& shortcuts() const { return m_shortcuts; }

public slots:
    virtual void received_audio_visual_changed(dj::AUDIOEnum property, int deck, QVariant value);
    virtual void received_audio_property_changed(dj::AUDIOEnum property, int deck, QVariant value);
    virtual void received_error(dj::DJErrorEnum code, int deck, QVariant value);
    virtual void receive_action(dj::UIActionEnum action, int channel, dj::control_value value);
    virtual void app_settings_changed(dj::SettingsCategory_enum category);
    void hideBar();
    void receive_keyboard_shortcut_press();
    void update_loop();
    void settings_closed();

signals:
    void send_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void send_audio_property_changed(dj::AUDIOEnum property, int deck, QVariant value);
    void send_error(dj::DJErrorEnum code, int deck, QVariant value);
    void avsFullScreen(bool on);
    void recording_started();
    void vsyncUpdate();
    void deactivateButton(bool on = false);
    void updateColors();
    void updateTheme();
    void updateBrowserTheme();
    void updateAvs();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Set by the derived main window.
    QStackedLayout* m_settingsLayout = nullptr;
    std::array<DJDeck*, 4> m_decks {};

private:
    void handleWindowLevelProperty(AUDIOEnum property, int deck, const QVariant& value);
    void loadAction(UIActionEnum action, int channel, const control_value& value);
    bool askCloseConfirmation();
    void rebuildShortcuts();
    void recordingOptions(int deck, const QVariant& value);
    void uploadRecording(const QString& path);
    void samplePackRequest(int deck, const AUDIOPackInfo& pack);
    void fullScreenSwitch();
    void received_audio_position_changed(AUDIOEnum property, int deck, const QVariant& value);

    HelpOverlay* m_help = nullptr;
    QMap<QString, QString> m_notifications;
    bool m_helpHiddenByMinimise = false;
    std::array<bool, 4> m_deckPlaying {};
    std::array<QString, 4> m_deckPaths;
    std::array<AUDIODeckSamplersInfo, 4> m_deckSamplers;
    std::array<int, 4> m_deckModes {};
    bool m_closeByAction = false;
    bool m_wasMaximised = false;
    bool m_fullScreenPending = false;
    QTimer m_repaintTimer;
    QTimer m_loadFrameTimer;
    QList<SkinShortcut*> m_shortcuts;
    QList<int> m_releasedKeys;
    float m_engineLoad = 0.0f;
    quint32 m_tick = 0;
    int m_quietTicks = 0;
    bool m_activity = false; // a report, input or drawing since the last tick
    VisualsSource m_lastVisuals; // as last woken for, the load rounded
    AudioSongPos m_lastPositions;
    QList<int> m_playOnLoad; // QUVARA_PLAY_DECKS: decks that start playing once loaded
    QMetaObject::Connection m_tickConnection;
    QMetaObject::Connection m_hideBarConnection;
    std::array<QPointer<QWidget>, 2> m_uploadDialogs; // SoundCloud, Mixcloud
    bool m_settingsShown = false;
    bool m_recordingOptionsOpen = false;
};

} // namespace dj::view
