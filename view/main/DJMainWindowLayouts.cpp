// The main window's seven layouts, its panel switches and the stored deck layout.
#include "browser/browser_view.h"
#include "core/UsageEvents.h"
#include "core/paths.h"
#include "view/main/DJMainWindow.h"
#include "view/main/LayoutTable.h"
#include "view/main/MainWindowServices.h"
#include "view/main/WaveformViews.h"
#include "view/main/deck/DJDeck.h"
#include "view/main/mixer/MixerUnit.h"
#include "view/skin/SkinServices.h"
#include "view/skin/VariantValue.h"
#include "view/widgets/SuperBox.h"
#include "view/widgets/SvgButton.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPushButton>

namespace dj::view {

namespace {

// Carries the two warnings of loadDeckConfig: an unknown deck type and a refused load name.
Q_LOGGING_CATEGORY(lcLayout, "quvara.view.layout")

// A load name from a stored layout is a plain file name inside the demo folder.
QString demoFileFor(const QString& name)
{
    // Separators, ".." and absolute paths are turned away on the text alone, before the disk is
    // asked. An empty result means refused.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String(".."))
        || QDir::isAbsolutePath(name))
        return QString();
    // canonicalPath() is empty when the folder does not exist, and the check below then refuses
    // every name.
    const QString folder = QDir(get_demo_directory(false)).canonicalPath();
    const QString path = QFileInfo(folder + QLatin1Char('/') + name).absoluteFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // The canonical path resolves symbolic links, so a link in the folder that leads elsewhere is
    // refused. A file that does not exist has an empty canonical path and passes, so its path is
    // still returned. The slash after the folder keeps a sibling such as "demo2" from matching
    // "demo".
    if (folder.isEmpty() || (!canonical.isEmpty() && !canonical.startsWith(folder + QLatin1Char('/'))))
        return QString();
    return toUniversalSeparators(path);
}

} // namespace

int DJMainWindow::getLayoutIndex(DecksConfig::DeckMode_enum mode, bool hasSamplerDeck)
{
    return layoutRowOfMode(mode, hasSamplerDeck);
}

// False for a deck outside 1 to 4, and also while no isDeckInDualUse service is installed.
bool DJMainWindow::isDeckInUseDual(int deck) const
{
    if (deck < 1 || deck > 4)
        return false;
    const auto& reader = MainWindowServices::instance().isDeckInDualUse;
    return reader && reader(deck);
}

// Only sends the request; the panel itself is not touched here. A deck in dual use is skipped, so
// a layout change leaves its mode alone.
void DJMainWindow::applyDeckMode(int deck, UIPanelDeckMode mode)
{
    if (isDeckInUseDual(deck))
        return;
    emit send_ui_action(UIActionEnum::set_deck_mode, deck, control_value::set(int(mode)));
}

// Reads m_verticalWaveforms to name the frame, so the orientation has to be set first, as
// applyLayout does.
void DJMainWindow::setMixerSides(bool visible)
{
    m_mixerFrame->setObjectName(visible && !m_verticalWaveforms ? QStringLiteral("hMixer") : QString());
    m_leftMixer->setVisible(visible);
    m_rightMixer->setVisible(visible);
    m_browser->setCrossfaderVisible(visible);
}

// Leaves m_effectsShown, m_mixerShown and m_recordingShown as they are, so that applyLayout can
// bring back the user's panels when a normal row returns.
void DJMainWindow::hideSidePanels()
{
    m_effectsPanel->hide();
    m_mixerFrame->setObjectName(QString());
    m_leftMixer->hide();
    m_rightMixer->hide();
    m_browser->setCrossfaderVisible(false);
    m_recordingWidget->hide();
    showPanelToggles(false);
}

void DJMainWindow::showPanelToggles(bool visible)
{
    // Stops before the fourth toggle, LINK, which stays as it is in every layout.
    for (int i = 0; i < 3; ++i)
        m_titleToggles[size_t(i)]->setVisible(visible);
}

void DJMainWindow::reportLayoutUsage(const LayoutRow& layout)
{
    const QString name = QString::fromLatin1(layout.name);
    trackUsageEvent(TrackingEvents::screen, 0, 0, name, QString());
    if (auto& report = SkinServices::instance().reportScreen)
        report(name);
    // The sampler test comes first: a row with samplers on decks 3 and 4 reports "2+2" even if it
    // also counts as four decks.
    const char* decks = layout.samplersOnDecks34 ? "2+2" : layout.fourDecks ? "4" : "2";
    trackUsageEvent(TrackingEvents::deck_layout, 0, 0, QString::fromLatin1(decks), QString());
}

// Entry for a choice made on this side: the window changes at once, then the engine is told. A row
// outside the table is ignored.
void DJMainWindow::setLayout(int row)
{
    if (row < 0 || row >= kLayoutRows)
        return;
    applyLayout(row);
    // The engine answers every choice with the layout it now holds. Until the answer to
    // this one comes, a report of another row is older than the choice and is not followed.
    m_layoutAsked = row;
    // Row and clock are set before the request goes out, so an answer that arrives during
    // receive_action is already measured against this choice.
    m_layoutAskedAt.start();
    // The row travels in the constructor's first argument and the action's id in the number.
    control_value value(ControlValueType_enum(row), double(UIActionEnum::show_layout_id));
    receive_action(UIActionEnum::show_layout_id, 1, value);
}

void DJMainWindow::followReportedLayout(int row)
{
    constexpr qint64 kAnswerWaitMs = 5000;
    // With row 3 asked, a report of row 1 after 200 ms is dropped, while a report of row 3 passes
    // and ends the wait. After 5 s without a matching answer any report is followed, so a lost
    // answer cannot block the engine for good.
    if (m_layoutAsked >= 0 && row != m_layoutAsked && m_layoutAskedAt.elapsed() < kAnswerWaitMs)
        return;
    m_layoutAsked = -1;
    applyLayout(row);
}

// Shared by setLayout and followReportedLayout; it sends no layout request, which keeps a followed
// report from being echoed to the engine. The row must lie within kLayoutTable. If it is already
// current, only the selector is brought into line.
void DJMainWindow::applyLayout(int row)
{
    if (row != m_layoutIndex) {
        const LayoutRow& layout = kLayoutTable[size_t(row)];
        if (m_layoutIndex == kPrepareRow) {
            setPrepare(false);
            // Stored early on the way out of the prepare row: set4DeckModeVisible below calls
            // updateWavefromSize, which would otherwise still pick the prepare height.
            m_layoutIndex = row;
            m_decks[1]->show();
            m_decksLayout->setStretch(2, 1);
        }
        // m_fourDecks is not changed here, so getDeckConfig can still tell a four-deck browser
        // layout from a two-deck one.
        if (layout.browserOnly) {
            hideSidePanels();
            m_waveformH->hide();
            m_waveformV->hide();
            setDeckControlsVisible(false);
        } else {
            // Orientation goes first because setMixerSides and the choice of strip below depend on
            // m_verticalWaveforms.
            setVerticalWaveform(layout.verticalWaveforms);
            set4DeckModeVisible(layout.fourDecks, row == kPrepareRow);
            if (row == kPrepareRow) {
                setPrepare(true);
                m_decks[1]->hide();
                // Without its stretch the place of the hidden deck 2 no longer claims width;
                // leaving the row sets it back to 1.
                m_decksLayout->setStretch(2, 0);
                hideSidePanels();
                hideWaveformIDs(waveformView(1));
            } else {
                // The remembered switches decide here, not what the previous row happened to show.
                m_effectsPanel->setVisible(m_effectsShown);
                setMixerSides(m_mixerShown);
                m_recordingWidget->setVisible(m_recordingShown);
                showPanelToggles(true);
            }
            (m_verticalWaveforms ? m_waveformV : m_waveformH)->show();
            setDeckControlsVisible(true);
            // A two-deck row requests modes for decks 1 and 2 only; decks 3 and 4 get no request
            // and keep theirs.
            applyDeckMode(1, PANEL_DECK_TRACK);
            applyDeckMode(2, PANEL_DECK_TRACK);
            if (layout.samplersOnDecks34) {
                applyDeckMode(3, PANEL_DECK_SAMPLERS);
                applyDeckMode(4, PANEL_DECK_SAMPLERS);
            } else if (layout.fourDecks) {
                applyDeckMode(3, PANEL_DECK_TRACK);
                applyDeckMode(4, PANEL_DECK_TRACK);
            }
        }
        // Must precede updateWavefromSize, which takes the strip height from m_layoutIndex. Calls
        // made earlier in this method may have used the old row.
        m_layoutIndex = row;
        reportLayoutUsage(layout);
        updateWavefromSize();
    }
    // The selector shows the row whoever chose it.
    if (m_layoutCombo->currentIndex() != row)
        m_layoutCombo->setCurrentIndexNoSignal(row);
}

// Ignored in the prepare row, where hideSidePanels keeps the panel away. It changes only the
// display: m_effectsShown, which applyLayout and getDeckConfig read, is not written here. The
// mixer and recording switches below work the same way.
void DJMainWindow::setFXVisible(bool visible)
{
    if (m_layoutIndex != kPrepareRow)
        m_effectsPanel->setVisible(visible);
}

void DJMainWindow::setMixerVisible(bool visible)
{
    if (m_layoutIndex != kPrepareRow)
        setMixerSides(visible);
}

void DJMainWindow::setRecordingVisible(bool visible)
{
    if (m_layoutIndex != kPrepareRow)
        m_recordingWidget->setVisible(visible);
}

// Shows only the strip of the current orientation but hides both, so the two are not left on
// screen together.
void DJMainWindow::setWaveformsVisible(bool visible)
{
    if (visible) {
        (m_verticalWaveforms ? m_waveformV : m_waveformH)->show();
        return;
    }
    m_waveformH->hide();
    m_waveformV->hide();
}

void DJMainWindow::setDeckControlsVisible(bool visible)
{
    for (DJDeck* panel : m_decks)
        panel->setDeckControlsVisible(visible);
}

// Exchanges the smart mix controls for the analyze button and switches deck 1 and the browser
// over. Hiding deck 2 and the side panels is left to applyLayout.
void DJMainWindow::setPrepare(bool prepare)
{
    m_decks[0]->setPrepare(prepare);
    m_smartMixGroup->setVisible(!prepare);
    m_smartMixSettings->setVisible(!prepare);
    m_analyzeButton->setVisible(prepare);
    m_browser->setPrepare(prepare);
}

void DJMainWindow::set4DeckModeVisible(bool fourDecks, bool prepare)
{
    m_fourDecks = fourDecks;
    showDeckWaveform(1, m_decks[0]->deckMode() == 0);
    // Deck 2 loses its waveform only in a two-deck prepare layout, where its panel is hidden too.
    showDeckWaveform(2, (fourDecks || !prepare) && m_decks[1]->deckMode() == 0);
    showDeckWaveform(3, fourDecks && m_decks[2]->deckMode() == 0);
    showDeckWaveform(4, fourDecks && m_decks[3]->deckMode() == 0);
    m_decks[2]->setVisible(fourDecks);
    m_decks[3]->setVisible(fourDecks);
    updateWavefromSize();
    m_mixers[0]->showVolume(fourDecks);
    m_mixers[1]->showVolume(fourDecks);
    m_mixers[2]->showBandPass(fourDecks);
    m_mixers[3]->showBandPass(fourDecks);
    // With two decks the outer strips carry the faders of decks 1 and 2.
    static constexpr int kFour[] = {1, 2, 3, 4};
    // Indexed by mixer unit. With two decks, units 2 and 3 take channels 1 and 2, while units 0
    // and 1 take 3 and 4 with their volume hidden above. Each channel stays on exactly one unit in
    // both tables.
    static constexpr int kTwo[] = {3, 4, 1, 2};
    for (int unit = 0; unit < 4; ++unit) {
        m_mixers[size_t(unit)]->setVolumeChannel(fourDecks ? kFour[unit] : kTwo[unit]);
        m_mixers[size_t(unit)]->showLinkButtons(fourDecks);
    }
}

void DJMainWindow::showDeckWaveform(int deck, bool show)
{
    if (QWidget* view = waveformView(deck))
        view->setVisible(show);
}

void DJMainWindow::setVerticalWaveform(bool vertical)
{
    if (vertical) {
        m_leftMixer->setObjectName(QStringLiteral("hMixer"));
        m_rightMixer->setObjectName(QStringLiteral("hMixer"));
    } else if (!m_leftMixer->isHidden() && !m_rightMixer->isHidden()) {
        m_leftMixer->setObjectName(QString());
        m_rightMixer->setObjectName(QString());
    }
    m_verticalWaveforms = vertical;
    // Views are appended in the order of m_waveforms, so decks 3, 1, 2, 4 keep their sequence in
    // either orientation.
    for (QWidget* view : m_waveforms) {
        if (m_waveformLayoutInUse)
            m_waveformLayoutInUse->removeWidget(view);
        setWaveformVertical(view, vertical);
        (vertical ? m_waveformH : m_waveformV)->hide();
        QBoxLayout* target = vertical ? m_waveformLayoutV : m_waveformLayoutH;
        target->addWidget(view);
        m_waveformLayoutInUse = target;
        (vertical ? m_waveformV : m_waveformH)->show();
    }
}

// Fixes the height of the horizontal strip from the current row and deck modes, so it has to run
// again after either changes. The vertical strip is not limited here.
void DJMainWindow::updateWavefromSize()
{
    int height = 0;
    if (m_layoutIndex == 4 || m_layoutIndex == kBrowserRow) {
        height = 0;
    } else if (m_layoutIndex == kPrepareRow) {
        height = 95;
    } else {
        const int decks = (m_layoutIndex == 0 || m_layoutIndex == 1) ? 2 : 4;
        int showing = 0;
        for (int d = 0; d < decks; ++d) {
            const int mode = m_decks[size_t(d)]->deckMode();
            // Modes 0 and 3 count as showing a waveform. In row 0 with deck 1 in mode 0 and deck 2
            // in mode 1, showing is 1.
            showing += (mode == 0 || mode == 3) ? 1 : 0;
        }
        height = waveformStripHeight(showing);
    }
    m_waveformH->setMinimumHeight(height);
    m_waveformH->setMaximumHeight(height);
}

// Applies the panel switches, then orientation and deck count, then each deck, and the layout
// last. A config that was not loaded changes nothing.
void DJMainWindow::loadDeckConfig(const DecksConfig& config)
{
    if (!config.loaded)
        return;
    m_effectsShown = config.showEffects;
    emit send_ui_action(UIActionEnum::toggle_fx_panel, 0, control_value::set(m_effectsShown ? 1 : 0));
    m_mixerShown = config.showMixer;
    emit send_ui_action(UIActionEnum::toggle_mixer_panel, 0, control_value::set(m_mixerShown ? 1 : 0));
    m_recordingShown = config.showRecording;
    emit send_ui_action(UIActionEnum::toggle_recording_panel, 0, control_value::set(m_recordingShown ? 1 : 0));

    const int mode = config.mode;
    // Modes 2, 3 and 5 have four decks, 1 and 3 vertical waveforms, and 6 is prepare. This runs
    // before the loop because the loop asks whether each panel is hidden, which is decided here
    // for decks 3 and 4.
    set4DeckModeVisible(mode == 2 || mode == 3 || mode == 5, mode == 6);
    setVerticalWaveform(mode == 1 || mode == 3);

    bool hasSampler = false;
    for (int deck = 1; deck <= 4; ++deck) {
        const DecksConfig::Deck& stored = config.decks[size_t(deck - 1)];
        const int type = int(stored.type);
        if (type < 0 || type >= DecksConfig::DECK_TYPE_COUNT)
            qCWarning(lcLayout) << "deck" << deck << "has the unknown type" << type << "; it counts as a player";
        const DeckTypeMode typeMode = deckTypeMode(type);
        hasSampler = hasSampler || typeMode.panelMode == PANEL_DECK_SAMPLERS;
        // Dual use overrides the stored type. The request is emitted directly below, since
        // applyDeckMode would drop it for such a deck.
        const int newMode = isDeckInUseDual(deck) ? PANEL_DECK_IN_USE : typeMode.panelMode;
        DJDeck* panel = m_decks[size_t(deck - 1)];
        if (panel->deckMode() != newMode) {
            // isHidden() tells whether the panel itself was hidden; isVisible() would also be
            // false for all panels while the window is not yet on screen.
            showDeckWaveform(deck, (newMode == 0 || newMode == 3) && !panel->isHidden());
            panel->setDeckMode(newMode);
            updateWaveformStems(waveformView(deck), m_stemsShown, newMode == 3);
            updateWavefromSize();
            emit send_ui_action(UIActionEnum::set_deck_mode, deck, control_value::set(newMode));
        }
        // Zero pages means the type has no page count to send.
        if (typeMode.samplerPages > 0)
            emit send_ui_action(UIActionEnum::set_number_of_sampler_pages, deck,
                control_value::set(typeMode.samplerPages));
        if (!stored.loadName.isEmpty()) {
            const QString path = demoFileFor(stored.loadName);
            if (path.isEmpty()) {
                qCWarning(lcLayout) << "refused the load name" << stored.loadName << "of deck" << deck
                                    << ": not a file of the demo folder";
                // Only the load is given up; the deck's mode and pages are already applied, and
                // the next deck follows.
                continue;
            }
            control_value value = control_value::string(path);
            value.extra = true;
            receive_action(UIActionEnum::load, deck, value);
        }
    }
    setLayout(getLayoutIndex(config.mode, hasSampler));
}

// Writes the three switches, the mode and the deck types. The other fields, such as the load
// names, keep what the caller passed in.
void DJMainWindow::getDeckConfig(DecksConfig& config) const
{
    config.showRecording = m_recordingShown;
    config.showMixer = m_mixerShown;
    config.showEffects = m_effectsShown;
    // Prepare is tested first, so it is stored as such whatever the deck count or orientation
    // flags say.
    if (m_layoutIndex == kPrepareRow)
        config.mode = DecksConfig::MODE_PREPARE;
    else if (m_verticalWaveforms)
        config.mode = m_fourDecks ? DecksConfig::MODE_4V : DecksConfig::MODE_2V;
    else if (m_layoutIndex == kBrowserRow)
        config.mode = m_fourDecks ? DecksConfig::MODE_4H_BROWSER : DecksConfig::MODE_2H_BROWSER;
    else
        config.mode = m_fourDecks ? DecksConfig::MODE_4H : DecksConfig::MODE_2H;
    for (int deck = 1; deck <= 4; ++deck) {
        auto& type = config.decks[size_t(deck - 1)].type;
        const DJDeck* panel = m_decks[size_t(deck - 1)];
        switch (panel->deckMode()) {
        case 0: type = DecksConfig::DECK_PLAYER; break;
        case 1:
            // Pages times the number in the type's name gives 16: 1 x 16, 2 x 8, 4 x 4. Another
            // page count leaves the type already in config.
            switch (panel->samplerPages()) {
            case 1: type = DecksConfig::DECK_SAMPLER_16; break;
            case 2: type = DecksConfig::DECK_SAMPLER_8; break;
            case 4: type = DecksConfig::DECK_SAMPLER_4; break;
            default: break;
            }
            break;
        case 2: type = DecksConfig::DECK_EXTERNAL; break;
        case 3: type = DecksConfig::DECK_DUAL_USE; break;
        default: break;
        }
    }
}

// Brings one deck's panel, waveform, strip height and zoom buttons in line with a new mode. The
// deck must be 1 to 4, as it indexes m_decks directly.
void DJMainWindow::deckModeChanged(int deck, int mode)
{
    DJDeck* panel = m_decks[size_t(deck - 1)];
    showDeckWaveform(deck, (mode == 0 || mode == 3) && !panel->isHidden());
    // Comes before updateWavefromSize and updateZoomButtons, which both read deckMode() back from
    // the panels.
    panel->setDeckMode(mode);
    updateWaveformStems(waveformView(deck), m_stemsShown, mode == 3);
    updateWavefromSize();
    // The browser row shows no deck controls, so they are hidden again after the mode change.
    if (m_layoutIndex == kBrowserRow)
        setDeckControlsVisible(false);
    updateZoomButtons();
}

// One panel in mode 0 is enough, even a hidden deck 3 or 4. Both zoom groups are set together, so
// a change of orientation needs no update here.
void DJMainWindow::updateZoomButtons()
{
    bool anyTrack = false;
    for (DJDeck* panel : m_decks)
        anyTrack = anyTrack || panel->deckMode() == 0;
    m_zoomH->setVisible(anyTrack);
    m_zoomV->setVisible(anyTrack);
}

} // namespace dj::view
