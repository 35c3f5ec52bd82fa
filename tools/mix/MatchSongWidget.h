/*
 * Declares a panel that works as the hub between the browser and two helpers: a MatchSongList that
 * holds the rows and a MatchThread that computes them. The AssistantTool overrides bring in decks,
 * modes and navigation, while the slots take the option changes and the computed matches.
 * Reference track, deck and energy values are kept here as plain members, so the panel has its own
 * record of them between calls.
 */
#pragma once

// The suggestion panel "ASSISTANT": the library tracks that mix well after the track on a
// chosen deck, or the rest of the running smart mix's plan.
#include "browser/AssistantTool.h"

#include <QFont>
#include <QMultiMap>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;

namespace dj {

// Both helpers are held by pointer only, so these declarations are enough here. Code that calls
// into them must include their own headers.
class MatchSongList;
class MatchThread;

class MatchSongWidget : public dj::view::AssistantTool
{
    Q_OBJECT

public:
    MatchSongWidget(QFont font, QWidget* parent);
    ~MatchSongWidget() override;

    // Makes the browser's Assistant button open this panel.
    static void registerWithBrowser();

    void refreshList() override;
    void refreshFromPlan();
    void setLoadedTrack(QString path, int deck) override;
    void setMasterDeck(int deck) override;
    int getMasterDeck() const override { return m_masterDeck; }
    void analyzeDone(QString path) override;
    void adjustTargetEnergyLevel(int delta) override;
    void setWidgetMode(dj::behavior_mode mode) override;
    dj::behavior_mode getWidgetMode() const override { return m_mode; }
    bool isAllLibraryUsed() const override;
    QString selectedItemPath() const override;
    void navigateUp() override;
    void navigateDown() override;
    void updateMode(bool lightTheme) override;

    MatchSongList* list() const { return m_list; }
    MatchThread* worker() const { return m_worker; }

public slots:
    void ShowSettings(bool on);
    void receivedUseEnergy(bool on);
    void receivedShowPlayed(bool on);
    void receivedSourceChanged(int index);
    void receivedTrackNumberChanged(int index);
    void receivedTrackSourceChanged(int index);
    // The map is sorted by its int key in ascending order, and several paths may share one key.
    void receiveResultsReady(QMultiMap<int, QString> matches);
    void removeTrackFromSmartMix(QString path);
    void skipNextAutomixTrack();

private:
    QString referencePath() const;

    MatchSongList* m_list = nullptr;
    MatchThread* m_worker = nullptr;
    // There are four slots, so an index must lie in 0 to 3; an empty string marks a slot not yet
    // filled.
    std::array<QString, 4> m_loadedTracks;
    int m_masterDeck = 0;
    int m_energyOffset = 0;
    int m_lastLoadedDeck = 0;
    int m_referenceEnergy = 0;
    QString m_lastReference;
    dj::behavior_mode m_mode = BEHAVIOR_ASSISTANT;

    QLabel* m_energyValue = nullptr;
    QComboBox* m_source = nullptr;
    QComboBox* m_trackNumber = nullptr;
    QComboBox* m_searchTarget = nullptr;
    QCheckBox* m_showPlayed = nullptr;
    QCheckBox* m_useEnergy = nullptr;
    QWidget* m_settings = nullptr;
    SvgButton* m_nextMix = nullptr;
    SvgButton* m_options = nullptr;
};

} // namespace dj
