/*
 * Builds and runs the assistant side panel: an option form plus a list of tracks chosen for a
 * reference track. The slots for decks, energy and options change the panel's state and then call
 * refreshList, which picks the reference from the four stored deck paths and passes a query to a
 * worker thread. Results come back through a queued signal and fill the list. In smart-mix mode
 * the worker is bypassed and the list shows the upcoming part of the database's plan. Options are
 * kept in the settings store as combo indexes and 0/1 flags, and the destructor stops and joins
 * the worker.
 */
#include "tools/mix/MatchSongWidget.h"

#include "browser/SidePanelTools.h"
#include "core/SettingsConnectPageBase.h"
#include "core/SettingsCategory_enum.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/sched.h"
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"
#include "tools/mix/MatchSongList.h"
#include "tools/mix/MatchThread.h"
#include "tools/mix/MixPanelForm.h"
#include "view/widgets/SvgButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace dj {

using namespace dj::dbase;

namespace {

// Written in dark-theme colours. The constructor converts it once for a light theme and gives the
// result to each of the three boxes and to their popup views.
const char* const kComboSheet =
    "QComboBox {height: 26px; padding-left: 10px; padding-right: 10px; color: #b3b3b3; background-color: #191919;"
    " border: 1px solid #000000; font: 13px \"roboto\";}"
    "QComboBox:hover {color: #ffffff; background-color: #2b2b2b;}"
    "QComboBox::drop-down {border: none; width: 18px;}"
    "QComboBox::down-arrow {image: url(:/settings/res/settings/arrow_open.svg); width: 18px; height: 18px;}"
    "QComboBox::down-arrow:on {image: url(:/settings/res/settings/arrow_close.svg);}"
    "QComboBox QAbstractItemView {color: #b3b3b3; background-color: #191919; border: 1px solid #000000; outline: none;}"
    "QComboBox QAbstractItemView::item {height: 26px; padding-left: 8px;}"
    "QComboBox QAbstractItemView::item:selected {color: #ffffff; background-color: #2b2b2b;"
    " border-top: 1px solid #000000; border-bottom: 1px solid #000000;}"
    "QComboBox QAbstractItemView::item:disabled {color: #808080;}";

// Compared with startsWith, which is case-sensitive, so a path in lower case would not count as a
// SoundCloud track.
const QString kSoundCloud = QStringLiteral("SOUNDCLOUD://");

// A stored index or flag; anything that is not an unsigned decimal number is replaced by
// the default, which is written back at once.
int storedNumber(const QString& key, int fallback)
{
    auto* store = settings_manager::instance();
    bool ok = false;
    const uint value = store->get_property(SETTINGS_BROWSER, key).toUInt(&ok, 10);
    // The upper limit protects the cast below: "3000000000" parses as uint but does not fit an
    // int, so it is replaced like "abc", "-1" or a missing value.
    if (!ok || value > uint(std::numeric_limits<int>::max())) {
        store->set_property(SETTINGS_BROWSER, key, QString::number(fallback));
        return fallback;
    }
    return int(value);
}

// Writes the decimal text storedNumber reads back. Only values from 0 up survive the round trip; a
// stored -1 would come back as the default.
void store(const QString& key, int value)
{
    settings_manager::instance()->set_property(SETTINGS_BROWSER, key, QString::number(value));
}

// Also false when the connect page does not exist or is of another type, since dynamic_cast then
// gives null.
bool goConnected()
{
    auto* page = dynamic_cast<SettingsConnectPageBase*>(settings_manager::instance()->getSettingsPannel(SETTINGS_CONNECT));
    return page && page->isGoConnected();
}

QLabel* rowLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFixedHeight(30);
    return label;
}

} // namespace

MatchSongWidget::MatchSongWidget(QFont font, QWidget* parent)
    : AssistantTool(parent)
{
    // 1. The form.
    setObjectName(QStringLiteral("match_song_widget"));
    const MixPanelForm form = buildMixPanelForm(this,
        {"horizontalLayoutSettings", 10, "buttonNextMix", QSize(24, 24), "layoutMathcResults", "verticalLayoutSettingsParam"});
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    QLabel* title = form.title;
    QVBoxLayout* results = form.listLayout;
    QVBoxLayout* settingsLayout = form.settingsLayout;
    m_nextMix = form.button;
    m_options = form.options;
    m_settings = form.settings;
    const auto addRow = [settingsLayout](QLabel* label, QWidget* control) { addOptionRow(settingsLayout, label, control); };
    m_energyValue = new QLabel(QStringLiteral("0"), m_settings);
    m_energyValue->setObjectName(QStringLiteral("labelEnergyVal"));
    addRow(rowLabel(m_settings, "labelEnergy", tr("Energy Level:")), m_energyValue);
    const auto combo = [&](const char* name) {
        auto* box = new QComboBox(m_settings);
        box->setObjectName(QString::fromLatin1(name));
        box->setFixedSize(135, 30);
        return box;
    };
    m_source = combo("comboBoxSource");
    m_trackNumber = combo("comboBoxTrackNumber");
    m_searchTarget = combo("comboSearchTarget");
    addRow(rowLabel(m_settings, "labelSource", tr("Source:")), m_source);
    addRow(rowLabel(m_settings, "labelNumberOfTracks", tr("Tracks Displayed:")), m_trackNumber);
    addRow(rowLabel(m_settings, "labelSearchTarget", tr("Search target:")), m_searchTarget);
    m_showPlayed = new QCheckBox(m_settings);
    m_showPlayed->setObjectName(QStringLiteral("checkBoxShowPlayed"));
    addRow(rowLabel(m_settings, "labelShowPlayed", tr("Show played tracks")), m_showPlayed);
    m_useEnergy = new QCheckBox(m_settings);
    m_useEnergy->setObjectName(QStringLiteral("checkBoxUseEnergy"));
    addRow(rowLabel(m_settings, "labelEnableEnergy", tr("Use energy:")), m_useEnergy);
    settingsLayout->addStretch(1);
    // The style sheets assigned after this call go through convertStyleSheetIfLightTheme one by
    // one; a new sheet added further down needs the same.
    if (global_settings.isLightTheme())
        global_settings.convertWidgetToLightTheme(this);
    setFont(font);

    // 2. The worker.
    m_worker = new MatchThread(this);
    // A queued connection stores a copy of its arguments, so Qt has to know this map as a
    // metatype.
    qRegisterMetaType<QMultiMap<int, QString>>("QMultiMap<int,QString>");
    // Queued, so the slot runs from this widget's event loop and not in the thread that emits; the
    // list may only be touched from the GUI thread. A result can therefore arrive after the mode
    // has changed, which receiveResultsReady checks.
    connect(m_worker, &MatchThread::resultsReady, this, &MatchSongWidget::receiveResultsReady, Qt::QueuedConnection);
    // The thread starts without a query; refreshList supplies each one through init.
    quvara::sched::startThread(m_worker);

    // 3-4. The combo boxes and their stored indexes.
    const QString comboSheet = global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kComboSheet));
    for (QComboBox* box : {m_source, m_trackNumber, m_searchTarget}) {
        // The combo box's default delegate ignores the ::item rules of the sheet, such as the row
        // height; QStyledItemDelegate follows them. The box is its parent and deletes it.
        box->setItemDelegate(new QStyledItemDelegate(box));
        box->setStyleSheet(comboSheet);
        box->view()->setStyleSheet(comboSheet);
    }
    // The item data, not the index, is what the rest of the class reads: 0 is the master, 1 to 4 a
    // deck. The settings store the index instead, so reordering items changes what a stored choice
    // means.
    m_source->addItem(tr("MASTER"), 0);
    for (int deck = 1; deck <= 4; ++deck)
        m_source->addItem(tr("DECK %1").arg(deck), deck);
    for (int n : {5, 10, 20})
        m_trackNumber->addItem(QString::number(n), n);
    m_searchTarget->addItem(tr("Entire collection"), 0);
    m_searchTarget->addItem(tr("Current selection"), 1);
    // Added without a condition so that a stored index of 2 can be restored below; refreshList
    // takes it out again if the reference is not a SoundCloud track.
    m_searchTarget->addItem(tr("Related tracks"), 2);
    const auto select = [](QComboBox* box, const QString& key) {
        int index = storedNumber(key, 0);
        // An index the box does not have is reset in the store too. The source box has five items,
        // so a stored 7 becomes 0.
        if (index >= box->count()) {
            index = 0;
            store(key, 0);
        }
        box->setCurrentIndex(index);
    };
    select(m_source, QStringLiteral("assistant-source"));
    select(m_trackNumber, QStringLiteral("assistant-number"));
    select(m_searchTarget, QStringLiteral("assistant-tracksource"));

    // 5. Title.
    QFont titleFont = font;
    titleFont.setLetterSpacing(QFont::PercentageSpacing, 125);
    title->setFont(titleFont);
    title->setText(tr("ASSISTANT"));
    title->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QStringLiteral("QLabel{color:#D2D2D2;font-size:16px;margin-bottom:4px;}")));

    // 6. The list.
    m_list = new MatchSongList(this, font, true);
    connect(m_list, &MatchSongList::loadTrack, this, &MatchSongWidget::loadTrack);
    connect(m_list, &MatchSongList::removeTrack, this, &MatchSongWidget::removeTrackFromSmartMix);
    // Stays connected in all modes, because refreshFromPlan returns at once outside smart mix.
    connect(FPlaylistDatabase::getInstance(), &FPlaylistDatabase::smartMixPlanChanged, this,
        &MatchSongWidget::refreshFromPlan);
    results->addWidget(m_list);
    m_list->show();

    // 7. Buttons.
    m_nextMix->load(QStringLiteral(":/ResSkin/res/res_skin/vectorial/title/assistant_next.svg"), false, false, 1.0f,
        true, false, false);
    m_options->load(QStringLiteral(":/ResSkin/res/res_skin/vectorial/title/settings.svg"), false, false, 1.0f, true,
        false, false);
    // Needed for the toggled signal that drives ShowSettings.
    m_options->setCheckable(true);
    m_nextMix->hide();

    // 8. The two flags.
    m_useEnergy->setChecked(storedNumber(QStringLiteral("assistant-colors"), 1) != 0);
    m_showPlayed->setChecked(storedNumber(QStringLiteral("assistant-show-played"), 0) != 0);

    // 9. Connections, once every value is set.
    connect(m_options, &SvgButton::toggled, this, &MatchSongWidget::ShowSettings);
    connect(m_nextMix, &SvgButton::clicked, this, &MatchSongWidget::skipNextAutomixTrack);
    connect(this, &AssistantTool::vsyncUpdate, m_nextMix, &SvgButton::repaint_if_needed, Qt::DirectConnection);
    connect(this, &AssistantTool::vsyncUpdate, m_options, &SvgButton::repaint_if_needed, Qt::DirectConnection);
    // Connecting the boxes before select ran would have called refreshList while m_list did not
    // exist yet, and written the settings back during start-up.
    connect(m_source, &QComboBox::currentIndexChanged, this, &MatchSongWidget::receivedSourceChanged);
    connect(m_trackNumber, &QComboBox::currentIndexChanged, this, &MatchSongWidget::receivedTrackNumberChanged);
    connect(m_searchTarget, &QComboBox::currentIndexChanged, this, &MatchSongWidget::receivedTrackSourceChanged);
    connect(m_useEnergy, &QCheckBox::toggled, this, &MatchSongWidget::receivedUseEnergy);
    connect(m_showPlayed, &QCheckBox::toggled, this, &MatchSongWidget::receivedShowPlayed);
}

MatchSongWidget::~MatchSongWidget()
{
    // The worker is a child object, deleted only after this body. Destroying a QThread that still
    // runs aborts the program, so it is told to stop and then waited for; this blocks until its
    // current work ends.
    m_worker->stop();
    m_worker->wait();
}

void MatchSongWidget::registerWithBrowser()
{
    // Registers a factory, not a widget: each call builds a new panel owned by the given parent.
    // Note that the constructor takes the two arguments in the opposite order.
    dj::view::SidePanelTools::registry().assistant = [](QWidget* parent, const QFont& font) {
        return new MatchSongWidget(font, parent);
    };
}

// A fixed deck wins: source 3 gives m_loadedTracks[2]. With the master chosen, a valid master deck
// is used, otherwise the deck loaded last. The result is empty if nothing was loaded there.
QString MatchSongWidget::referencePath() const
{
    const int source = m_source->currentData().toInt();
    if (source >= 1 && source <= 4)
        return m_loadedTracks[size_t(source - 1)];
    const int deck = m_masterDeck >= 0 && m_masterDeck <= 3 ? m_masterDeck : m_lastLoadedDeck;
    return m_loadedTracks[size_t(deck)];
}

void MatchSongWidget::refreshList()
{
    if (m_mode == BEHAVIOR_SMART_MIX) {
        refreshFromPlan();
        return;
    }
    const QString reference = referencePath();

    // "Related tracks" only for a SoundCloud reference with the paid tier. Changing the items
    // may select another one, whose own refresh then runs.
    const bool soundCloud = reference.startsWith(kSoundCloud);
    // Two items mean "Related tracks" is absent, three that it is present, so it is never added
    // twice. If the removed item was the current one, receivedTrackSourceChanged runs a nested
    // refresh inside this call; this outer pass then goes on and reads the new selection further
    // down.
    if (m_searchTarget->count() == 2 && soundCloud && goConnected())
        m_searchTarget->addItem(tr("Related tracks"), 2);
    else if (m_searchTarget->count() > 2 && !soundCloud)
        m_searchTarget->removeItem(2);

    const bool newReference = m_lastReference.isEmpty() || m_lastReference != reference;
    // A level of 0 is looked up again for the same track, so a refresh from analyzeDone can pick
    // up a level that was not there before. A level other than 0 is kept until the reference
    // changes.
    if (newReference || m_referenceEnergy == 0) {
        auto* db = FPlaylistDatabase::getInstance();
        if (db->m_allTracksContains(reference))
            if (const TrackPtr track = db->m_allTracksValue(reference))
                m_referenceEnergy = track->getEnergyLevel();
    }
    // The user's energy shift belongs to one reference track and does not carry over to the next.
    if (newReference)
        m_energyOffset = 0;
    if (m_energyOffset != 0) {
        // The sum can leave 1 to 6 although adjustTargetEnergyLevel checks it: with level 0 and an
        // offset of 2, a later lookup that finds 5 gives 7, shown as 6. The target below is
        // clamped the same way, so label and query agree.
        const int shown = std::min(m_referenceEnergy + m_energyOffset, 6);
        m_energyValue->setText(QString::number(shown < 2 ? 1 : shown));
    } else {
        m_energyValue->setText(QString::number(m_referenceEnergy));
    }
    m_lastReference = reference;

    const int count = m_trackNumber->currentData().toInt();
    m_list->setNumberOfItemsToDisplay(count);
    // -1 tells the worker that no level was chosen. The database gets the reference's own level in
    // that case.
    int target = -1;
    if (m_energyOffset != 0)
        target = std::clamp(m_referenceEnergy + m_energyOffset, 1, 6);
    FPlaylistDatabase::getInstance()->setTargetedEnergyLevel(target == -1 ? m_referenceEnergy : target);
    // Emitted after the database has the new level, so a handler that reads it there does not see
    // the old one.
    emit do_action(UIActionEnum::send_energy_target, 0, control_value(CONTROL_AUTO));

    const int chosen = m_searchTarget->currentData().toInt();
    // Related tracks give 3 in either mode that gets here. The entire collection gives 0 in
    // assistant mode only; in other modes the same choice falls back to 1, like "Current
    // selection".
    int location = 1;
    if (chosen == 2)
        location = 3;
    else if (m_mode == BEHAVIOR_ASSISTANT && chosen == 0)
        location = 0;
    m_worker->init(reference, target, count, location, m_useEnergy->isChecked(), m_showPlayed->isChecked());
}

void MatchSongWidget::refreshFromPlan()
{
    if (m_mode != BEHAVIOR_SMART_MIX)
        return;
    QList<QString> plan;
    int cursor = -1;
    // Fills both the plan and the cursor in one call, so the two belong together.
    FPlaylistDatabase::getInstance()->GetSmartMixPlanSnapshot(plan, cursor);
    m_list->setNumberOfItemsToDisplay(m_trackNumber->currentData().toInt());
    // Shows only what follows the cursor: with six entries and cursor 2, entries 3 to 5 remain;
    // cursor -1 shows the whole plan. A cursor on the last entry leaves the list empty.
    m_list->setPlan(plan.mid(std::max(cursor + 1, 0)));
}

void MatchSongWidget::receiveResultsReady(QMultiMap<int, QString> matches)
{
    // A result that was queued before the switch to smart mix must not overwrite the plan.
    if (m_mode != BEHAVIOR_SMART_MIX)
        m_list->setMatchList(std::move(matches));
}

void MatchSongWidget::adjustTargetEnergyLevel(int delta)
{
    if (!isVisible())
        return;
    // Checked before the offset changes, so a refused step leaves no trace: level 5 with offset 1
    // and delta 1 gives 7, and the offset stays 1.
    const int level = m_referenceEnergy + m_energyOffset + delta;
    if (level < 1 || level > 6)
        return;
    m_energyOffset += delta;
    refreshList();
    reportUsageEvent(TrackingEvents::set_energy, QString::number(level));
    trackUsageEvent(TrackingEvents::set_energy, 0, 0, QString::number(level), QString());
}

void MatchSongWidget::setLoadedTrack(QString path, int deck)
{
    if (deck < 0 || deck > 3)
        return;
    // Path and deck are recorded even while the panel is hidden, so a later refresh uses them;
    // only the refresh itself is skipped.
    m_loadedTracks[size_t(deck)] = std::move(path);
    m_lastLoadedDeck = deck;
    if (isVisible())
        refreshList();
}

void MatchSongWidget::setMasterDeck(int deck)
{
    // Anything outside 0 to 3 means no master: values above 3 become -1 here, negative ones pass
    // unchanged, and referencePath then falls back to the deck loaded last.
    m_masterDeck = deck > 3 ? -1 : deck;
    if (isVisible())
        refreshList();
}

void MatchSongWidget::analyzeDone(QString path)
{
    // Any of the four decks counts, not just the reference.
    if (isVisible() && std::find(m_loadedTracks.cbegin(), m_loadedTracks.cend(), path) != m_loadedTracks.cend())
        refreshList();
}

void MatchSongWidget::setWidgetMode(dj::behavior_mode mode)
{
    // Set first, because the refresh at the end chooses between worker and plan by it.
    m_mode = mode;
    m_searchTarget->setEnabled(mode == BEHAVIOR_ASSISTANT);
    const bool notPlan = mode != BEHAVIOR_SMART_MIX;
    m_source->setEnabled(notPlan);
    m_useEnergy->setEnabled(notPlan);
    m_showPlayed->setEnabled(notPlan);
    // The plan is shown in colour whatever the checkbox says; the checkbox is disabled there but
    // keeps its state for the other modes.
    m_list->setUseColors(!notPlan || m_useEnergy->isChecked());
    m_list->setRemoveOnDrag(!notPlan);
    m_nextMix->setVisible(!notPlan);
    refreshList();
}

bool MatchSongWidget::isAllLibraryUsed() const
{
    // Mirrors the one case in which refreshList sends location 0; change both together.
    return m_mode == BEHAVIOR_ASSISTANT && m_searchTarget->currentData().toInt() == 0;
}

QString MatchSongWidget::selectedItemPath() const
{
    return m_list->selectedItemPath();
}

void MatchSongWidget::navigateUp()
{
    m_list->navigateUp();
}

void MatchSongWidget::navigateDown()
{
    m_list->navigateDown();
}

void MatchSongWidget::updateMode(bool lightTheme)
{
    m_list->updateMode(lightTheme);
}

void MatchSongWidget::ShowSettings(bool on)
{
    // List and settings take turns: showing one hides the other.
    m_settings->setVisible(on);
    m_list->setVisible(!on);
}

void MatchSongWidget::receivedUseEnergy(bool on)
{
    // Only stores the flag, so it has to come before the refresh that rebuilds the rows.
    m_list->setUseColors(on);
    refreshList();
    store(QStringLiteral("assistant-colors"), on ? 1 : 0);
}

void MatchSongWidget::receivedShowPlayed(bool on)
{
    refreshList();
    store(QStringLiteral("assistant-show-played"), on ? 1 : 0);
}

void MatchSongWidget::receivedSourceChanged(int index)
{
    refreshList();
    store(QStringLiteral("assistant-source"), index);
}

void MatchSongWidget::receivedTrackNumberChanged(int index)
{
    refreshList();
    // Stores the position, not the number: choosing 20 stores 2.
    store(QStringLiteral("assistant-number"), index);
}

// Also reached from refreshList when removing "Related tracks" moves the selection; the index
// stored is then the new one.
void MatchSongWidget::receivedTrackSourceChanged(int index)
{
    refreshList();
    store(QStringLiteral("assistant-tracksource"), index);
}

void MatchSongWidget::removeTrackFromSmartMix(QString path)
{
    // The row is not taken out here; the list follows when the database emits smartMixPlanChanged.
    FPlaylistDatabase::getInstance()->RemoveTrackFromMix(path);
}

void MatchSongWidget::skipNextAutomixTrack()
{
    // Uses the same signal as a track loaded from the list, so both reach the receiver by one
    // route.
    emit loadTrack(FPlaylistDatabase::getInstance()->GetNextAutomixTrack());
}

} // namespace dj
