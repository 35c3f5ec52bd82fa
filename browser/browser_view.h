#pragma once

// The library browser panel: the search bar, the browser tree and the track table. It
// turns a chosen row into a load request for the engine and follows what the decks load
// and play.
#include "core/AUDIOEnum.h"
#include "core/DJErrorEnum.h"
#include "core/Enums.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "view/skin/DJWidget.h"

#include <QModelIndex>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <array>

class QKeyEvent;
class QLineEdit;
class QSplitter;

namespace dj::view {

class ExplorerTreeView;
class TrackListView;

class browser_view : public DJWidget
{
    Q_OBJECT

public:
    static constexpr int kSearchDelayMs = 300;

    // descriptor: channel name; table font (QFont::toString form); bright-text colour.
    browser_view(QWidget* parent, const QString& descriptor);
    ~browser_view() override;

    void initConnections(GUIView* hub) override;
    void setChannel(int channel) override { m_channel = channel; }

    void init();
    void enableWheel();
    void setCrossfaderVisible(bool visible);
    void setPrepare(bool prepare);
    void setShowLearning() { }
    void ReAnalyzeBPM(QSet<dj::AnalyzeType> types);
    void sendKeyPressedEvent(QKeyEvent* event);
    bool getUseSmartMix() const { return m_useSmartMix; }
    void setUseSmartMix(bool on) { m_useSmartMix = on; }

    // Loads the row's track on the panel's channel.
    void LoadFile(const QModelIndex& index);
    // The search-by mask from the stored search options; Title when none is set.
    static int searchMask();

    QString channelName() const { return m_channelName; }
    QFont tableFont() const { return m_tableFont; }
    bool isCrossfaderVisible() const { return m_crossfaderVisible; }
    bool isPrepare() const { return m_prepare; }
    bool isWheelEnabled() const { return m_wheelEnabled; }
    bool isInitialised() const { return m_initialised; }
    bool isMixing() const { return m_mixing; }
    int channel() const { return m_channel; }
    int panelId() const { return m_panelId; }
    QString deck1Path() const { return m_deck1Path; }
    TrackListView* table() const { return m_table; }
    ExplorerTreeView* tree() const { return m_tree; }
    QLineEdit* searchBar() const { return m_search; }

public slots:
    void StartMixFromButton() { m_mixing = true; }
    void StopMixFromButton() { m_mixing = false; }
    void loadPrevious();
    void loadNext();
    void refreshSoundcloud() { }
    void refreshTidal() { }
    void UpdateTracksTables(QString path, int category, QVariant value);
    void received_audio_property_changed(dj::AUDIOEnum property, int deck, QVariant value);

signals:
    void showGo(bool show);
    void showTidal();
    void hoveredAcademy();
    void modeClicked();
    void browserModeClicked();
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void send_error(dj::DJErrorEnum code, int deck, QVariant value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void emitAction(UIActionEnum action, int channel, const control_value& value);
    QModelIndex getPrepareFileIndex() const;
    void runSearch();

    QString m_channelName;
    QFont m_tableFont;
    int m_channel = 0;
    int m_panelId = 0;
    QLineEdit* m_search = nullptr;
    QSplitter* m_splitter = nullptr;
    ExplorerTreeView* m_tree = nullptr;
    TrackListView* m_table = nullptr;
    QTimer m_searchTimer;
    QString m_deck1Path;
    std::array<bool, 4> m_deckPlaying {};
    bool m_useSmartMix = true;
    bool m_crossfaderVisible = true;
    bool m_prepare = false;
    bool m_wheelEnabled = false;
    bool m_initialised = false;
    bool m_mixing = false;
    bool m_shownOnce = false;
};

} // namespace dj::view
