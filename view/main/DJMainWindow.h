#pragma once

// The application's main window: title bar with the panel switches, master level and
// indicators; the effects row; the waveform strip; the four deck panels around the mixer;
// the library browser and the status bar. It arranges them in seven layouts, applies and
// reads back the stored deck layout, and relays engine state to every skin element.
#include "core/DecksConfig.h"
#include "view/skin/GUIView.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <array>

class QBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QAction;
class QMenu;
class QMessageBox;
class QPushButton;
class QVBoxLayout;
class SuperBox;
class SvgButton;

namespace dj {
struct DeckLayoutRow;
}

namespace dj::view {

class DJDeck;
class EffectsWidget;
class MixerUnit;
class browser_view;
class button_view;

// Deck number -> index of its waveform view; the views run decks 3, 1, 2, 4.
inline constexpr std::array<int, 5> ChannelToWaveFormWidgetIndex {0, 1, 2, 0, 3};

// The dimming layer over the window while a modal dialog blocks it.
class TransparentWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TransparentWindow(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class DJMainWindow : public GUIView
{
    Q_OBJECT

public:
    // The window's own style sheet is set before its tree is built: set afterwards, it would
    // polish every widget of the tree a second time.
    explicit DJMainWindow(QWidget* parent = nullptr, const QString& styleSheet = QString());
    ~DJMainWindow() override;

    void init();
    void enableWheel();

    // Layouts and panels.
    void setLayout(int row);
    // The engine's report of the layout it holds: followed unless it predates the last choice.
    void followReportedLayout(int row);
    void applyDeckMode(int deck, dj::UIPanelDeckMode mode);
    bool isDeckInUseDual(int deck) const;
    void setFXVisible(bool visible);
    void setMixerVisible(bool visible);
    void setRecordingVisible(bool visible);
    void setWaveformsVisible(bool visible);
    void setDeckControlsVisible(bool visible);
    void set4DeckModeVisible(bool fourDecks, bool prepare);
    void setPrepare(bool prepare);
    void setVerticalWaveform(bool vertical);
    void updateWavefromSize();
    void loadDeckConfig(const DecksConfig& config);
    void getDeckConfig(DecksConfig& config) const;
    static int getLayoutIndex(DecksConfig::DeckMode_enum mode, bool hasSamplerDeck);

    int currentLayoutIndex() const { return m_layoutIndex; }
    int rememberedLayoutIndex() const { return m_rememberedLayout; }
    bool isFourDeckMode() const { return m_fourDecks; }
    bool hasVerticalWaveforms() const { return m_verticalWaveforms; }
    bool effectsShown() const { return m_effectsShown; }
    bool mixerShown() const { return m_mixerShown; }
    bool recordingShown() const { return m_recordingShown; }

    // Reactions, modes and alerts.
    void displayScalingAlert();
    int showStart(bool show, bool second);
    bool isEasyStartVisible() const;
    void reloadStart(bool force);
    void deleteStart();
    void showLearning();
    void showFX();
    void updateNotification(const QString& kind, const QString& text);
    void setStoreMode(bool on) { m_storeMode = on; }
    bool getIsStoreMode() const { return m_storeMode; }
    void StopAutoMix();
    QString accentColour() const { return m_accent; }
    // The scaling question's box, replaceable so the question can be answered without a
    // person (the default runs a QMessageBox modally).
    std::function<int(QMessageBox* box)> runScalingBox;
    // How long the scaling question waits for its Ok (30 s).
    int scalingTimeoutMs = 30000;

    // Panels and widgets, for the application and for checks of what the window shows.
    DJDeck* deck(int deck) const { return deck >= 1 && deck <= 4 ? m_decks[size_t(deck - 1)] : nullptr; }
    MixerUnit* mixerUnit(int deck) const { return deck >= 1 && deck <= 4 ? m_mixers[size_t(deck - 1)] : nullptr; }
    EffectsWidget* effectsUnit(int unit) const { return unit >= 1 && unit <= 2 ? m_effects[size_t(unit - 1)] : nullptr; }
    QWidget* waveformView(int deck) const;
    QWidget* waveformContainer(bool vertical) const { return vertical ? m_waveformV : m_waveformH; }
    QWidget* effectsPanel() const { return m_effectsPanel; }
    QWidget* mixerFrame() const { return m_mixerFrame; }
    QWidget* recordingGroup() const { return m_recordingWidget; }
    QWidget* coverWidget() const { return m_cover; }
    SuperBox* layoutCombo() const { return m_layoutCombo; }
    browser_view* browser() const { return m_browser; }
    QPushButton* analyzeButton() const { return m_analyzeButton; }
    SvgButton* smartMixButton() const { return m_smartMix; }

public slots:
    void received_audio_property_changed(dj::AUDIOEnum property, int deck, QVariant value) override;
    void app_settings_changed(dj::SettingsCategory_enum category) override;
    void smartMixSettingsClicked();
    void useSmartMix();
    void useAutoMix();
    void smartMixButtonClicked(bool checked);
    void ShowStopAnalyze(bool show);
    void StopAnalyze();
    void storeModeEvent();
    void StartStoreMode();
    void toggleAvs(bool on);
    void updateMode();
    void updateBrowserMode();
    // The library's beat-grid kind of deck index 0-3 changed.
    void libraryModeChanged(int deckIndex);
    // The library's analysis started or ended: the analyze button follows it.
    void setAnalysisRunning(bool running);

signals:
    // The library stops its running analysis.
    void stopAnalysisRequested();
    void StartMixFromButton();
    void StopMixFromButton();
    void vjingToggled(bool on);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildTree();
    // Shows the layout of `row` (no request to the engine).
    void applyLayout(int row);
    QWidget* buildTitleBar();
    void buildStatusBar();
    void createWaveformViews();
    void setMixerSides(bool visible);
    void showPanelToggles(bool visible);
    // Effects row, mixer sides, crossfader, recording group and panel toggles hidden.
    void hideSidePanels();
    void deckModeChanged(int deck, int mode);
    void showDeckWaveform(int deck, bool show);
    void updateZoomButtons();
    void updatePalette();
    void setTitleButtonsColors(button_view* button);
    void setTextPaintSelected(button_view* button, const QString& colour);
    void openProfileMenu();
    void openWebPage(const QString& path, const QString& medium);
    void storeModeActivity();
    void sendRefresh();
    void reportLayoutUsage(const DeckLayoutRow& layout);

    // The window's own tree.
    QWidget* m_central = nullptr;
    QWidget* m_mainVertical = nullptr;
    QWidget* m_startupWidget = nullptr;
    QWidget* m_effectsPanel = nullptr;
    QHBoxLayout* m_effectsLayout = nullptr;
    QWidget* m_waveformH = nullptr;
    QWidget* m_waveformV = nullptr;
    QBoxLayout* m_waveformLayoutH = nullptr;
    QBoxLayout* m_waveformLayoutV = nullptr;
    QBoxLayout* m_waveformLayoutInUse = nullptr;
    QWidget* m_zoomH = nullptr;
    QWidget* m_zoomV = nullptr;
    QHBoxLayout* m_decksLayout = nullptr;
    QVBoxLayout* m_leftDecks = nullptr;
    QVBoxLayout* m_rightDecks = nullptr;
    QWidget* m_mixerFrame = nullptr;
    QWidget* m_leftMixer = nullptr;
    QWidget* m_rightMixer = nullptr;
    QWidget* m_recordingWidget = nullptr;
    SuperBox* m_layoutCombo = nullptr;
    std::array<button_view*, 4> m_titleToggles {}; // FX, MIXER, REC, LINK
    SvgButton* m_vjing = nullptr;
    SvgButton* m_midiMapper = nullptr;
    QWidget* m_midiLight = nullptr; // the title bar's MIDI button, lit by controller traffic
    SvgButton* m_profileButton = nullptr;
    QMenu* m_profileMenu = nullptr;
    // Ctrl+Q and the user menu's last entry: the close action, with its question while a deck
    // plays. Full screen leaves no window-manager button to press.
    QAction* m_quitAction = nullptr;
    browser_view* m_browser = nullptr;
    QPushButton* m_analyzeButton = nullptr;
    QWidget* m_smartMixGroup = nullptr;
    SvgButton* m_smartMix = nullptr;
    SvgButton* m_smartMixSettings = nullptr;
    SvgButton* m_stopAnalysis = nullptr;
    QMetaObject::Connection m_analysisConnection;

    std::array<MixerUnit*, 4> m_mixers {};
    std::array<EffectsWidget*, 2> m_effects {};
    std::array<QWidget*, 4> m_waveforms {}; // by view index: decks 3, 1, 2, 4
    QPointer<TransparentWindow> m_cover;

    QString m_accent;
    int m_layoutIndex = 0;
    int m_layoutAsked = -1; // the row last sent to the engine, until it answers
    QElapsedTimer m_layoutAskedAt;
    int m_rememberedLayout = -1;
    bool m_effectsShown = true;
    bool m_mixerShown = true;
    bool m_recordingShown = true;
    bool m_fourDecks = false;
    bool m_verticalWaveforms = false;
    bool m_stemsShown = false;
    bool m_firstShowDone = false;
    bool m_settingsOpen = false;
    QList<int> m_hiddenWaveforms;

    // Start screen (from the application's factory).
    QDialog* m_startScreen = nullptr;
    std::function<void(bool, bool)> m_startReload;
    std::function<int()> m_startStage;

    bool m_storeMode = false;
    QTimer m_storeTimer;
    QPointer<QMessageBox> m_storePrompt;
};

} // namespace dj::view
