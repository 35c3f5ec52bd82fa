/*
 * Holds the state of one deck panel as plain fields and the widgets that show it as pointers. The
 * mode and the performance tab each have an integer here and a QStackedWidget whose page must
 * agree with it, so a change to one has to go through the setter that moves both. Pitch bending
 * has state of its own: a flag per direction, two timers and the slots that end or repeat it.
 * Callers reach the sampler, prepare and tempo views through accessors.
 */
#pragma once

// The panel of one deck: track information on top, and below it the page of the deck's
// mode: track controls (overview, performance pads, transport, loops, jog, pitch), the
// sampler page, the live-input picture or the deck-in-use picture.
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "view/skin/dropzone_view.h"

#include <QPointer>
#include <QTimer>
#include <array>

// SuperBox and SvgButton are global classes, while the views declared further down belong to
// dj::view. Moving a declaration into the other scope would name a different type.
class QStackedWidget;
class QLabel;
class SuperBox;
class SvgButton;

namespace dj::view {

class button_view;
class SvgView;
class deckSampler;
class Prepare;
class textzone_bpm_editable_deck;
class deckSongInfoDragzone;
class textzone_view;

class DJDeck : public dropzone_view
{
    Q_OBJECT

public:
    static constexpr int kTrackTabs = 5; // hot cues, loop roll, slicer, beat jump, stems
    // Follows directly after the tabs: pages 0 to 4 are the five tabs and 5 is the grid editor.
    // The number is not derived from kTrackTabs, so a sixth tab means changing it too.
    static constexpr int kGridEditPage = 5;

    DJDeck(QWidget* parent, int deck);
    ~DJDeck() override;

    int deck() const { return m_deck; }
    void initConnections(GUIView* hub) override;
    void setChannel(int channel) override;

    // 0 track, 1 samplers, 2 external source, 3 in use; other values are ignored.
    void setDeckMode(int mode);
    int deckMode() const { return m_mode; }
    void setSamplerPageNumber(int current, int pages);
    int samplerPages() const { return m_samplerPages; }
    int getSamplerNumberOfPages() const { return m_samplerPages; }
    deckSampler* sampler() const { return m_sampler; }
    Prepare* preparePanel() const { return m_prepareFrame; }
    textzone_bpm_editable_deck* tempoField() const { return m_tempoField; }
    int samplerPage() const { return m_samplerPage; }
    void setPrepare(bool prepare);
    bool isPrepare() const { return m_prepare; }
    void setDeckControlsVisible(bool visible);
    bool deckControlsVisible() const { return m_controlsVisible; }
    void showBPMGridEdit(bool show);
    void showAutoLoopSelection(bool show);
    void setDragZoneTrackID(const QString& id);
    QString dragZoneTrackID() const;
    void showSmallSyncMasterButtons(bool small);
    void activateStems(bool on);
    void updateMode();
    void updateBPM();
    int currentTrackTab() const { return m_trackTab; }
    bool remainingTimeShown() const { return m_remainingShown; }

    // The pads of a performance page (0 hot cues ... 4 stems).
    const QList<button_view*>& pads(int page) const { return m_pads[size_t(page)]; }
    // The page of the panel's mode stack and of the pad stack now shown.
    int shownModePage() const;
    int shownPadPage() const;

public slots:
    void selectDeckTab(int tab);
    void bendTimeout();
    void setTimeout();
    void stopBend();

signals:
    void previousClicked();
    void nextClicked();
    void updateColors();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildTopBar(class QVBoxLayout* outer);
    QWidget* buildTrackPage();
    QWidget* buildSamplerPage();
    QWidget* buildPicturePage(const char* name, const char* logo);
    void buildPads();
    void installPadHooks(button_view* pad, bool prepareStyle = false);
    void toggleTimeDisplay();
    void bendPressed(bool right);

    int m_deck = 1;
    int m_mode = 0;
    int m_trackTab = 0;
    int m_samplerPages = 1;
    int m_samplerPage = 0;
    bool m_prepare = false;
    bool m_controlsVisible = true;
    // Remaining and elapsed time each have a caption and a value field below; this flag starts the
    // panel on the remaining pair.
    bool m_remainingShown = true;
    bool m_stemsEntry = true;
    bool m_wheelHovered = false;
    bool m_leftBend = false;
    bool m_rightBend = false;
    // Both timers are held by value, so they stop when the panel is destroyed and cannot time out
    // into a dead deck.
    QTimer m_bendHideTimer;
    QTimer m_bendRepeatTimer;

    deckSongInfoDragzone* m_topInfo = nullptr;
    QWidget* m_navigation = nullptr;
    QWidget* m_syncArea = nullptr;
    QWidget* m_phaseMeter = nullptr;
    button_view* m_masterBig = nullptr;
    button_view* m_masterSmall = nullptr;
    button_view* m_syncBig = nullptr;
    button_view* m_syncSmall = nullptr;
    textzone_view* m_bpmText = nullptr;
    textzone_view* m_remainingText = nullptr;
    textzone_view* m_remainingTime = nullptr;
    textzone_view* m_elapsedText = nullptr;
    textzone_view* m_elapsedTime = nullptr;
    QStackedWidget* m_modeStack = nullptr;
    QWidget* m_trackControls = nullptr;
    QStackedWidget* m_padStack = nullptr;
    SuperBox* m_trackMode = nullptr;
    button_view* m_slicerToggle = nullptr;
    button_view* m_stemAcapella = nullptr;
    button_view* m_stemInstrumental = nullptr;
    SvgButton* m_leftBendButton = nullptr;
    SvgButton* m_rightBendButton = nullptr;
    QWidget* m_wheel = nullptr;
    deckSampler* m_sampler = nullptr;
    Prepare* m_prepareFrame = nullptr;
    textzone_bpm_editable_deck* m_tempoField = nullptr;
    SvgView* m_gridModeView = nullptr;
    textzone_view* m_bpmInfo = nullptr;
    QLabel* m_gridMode = nullptr;
    // One list per tab, valid for indexes 0 to 4. pads() does not check its argument, so
    // kGridEditPage must not be passed to it. The lists hold plain pointers and delete nothing.
    std::array<QList<button_view*>, kTrackTabs> m_pads;
};

} // namespace dj::view
