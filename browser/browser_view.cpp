#include "browser/browser_view.h"

#include "browser/ExplorerTreeView.h"
#include "browser/TrackListView.h"
#include "core/AudioRecords.h"
#include "core/ConstantsTables.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "dbase/FPlaylistDatabase.h"
#include "dbase/models/BrowserModel.h"
#include "view/skin/GUIView.h"

#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QSplitter>
#include <QVBoxLayout>
#include <atomic>

namespace dj::view {

using namespace dj::dbase;

namespace {

std::atomic<int> s_nextPanelId {0};

// The panel's dark look; the light theme converts the colours.
constexpr const char* kPanelStyle =
    "QLineEdit#browser_search { background: #191919; color: #ffffff; border: 1px solid #262626; "
    "padding: 2px 6px; selection-background-color: #2b2b2b; }"
    "QTreeView, QTableView { background: #121212; color: #e0e0e0; border: none; outline: none; "
    "selection-background-color: #2b2b2b; selection-color: #ffffff; alternate-background-color: #161616; }"
    "QTreeView::item { height: 20px; }"
    "QTreeView::item:selected { background: #2b2b2b; color: #ffffff; }"
    "QHeaderView { background: #191919; color: #b3b3b3; border: none; }"
    "QHeaderView::section { background: #191919; color: #b3b3b3; border: none; padding-left: 4px; }"
    "QScrollBar:vertical { background: #121212; width: 10px; }"
    "QScrollBar::handle:vertical { background: #3a3a3a; min-height: 20px; }"
    "QScrollBar:horizontal { background: #121212; height: 10px; }"
    "QScrollBar::handle:horizontal { background: #3a3a3a; min-width: 20px; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
    "QSplitter::handle { background: #262626; }";

bool isPlayingState(int state)
{
    return state == AUDIO_PLAY_STATE_PLAYING || state == AUDIO_PLAY_STATE_PLAYING_HELD || state == 4 || state == 5;
}

} // namespace

browser_view::browser_view(QWidget* parent, const QString& descriptor)
    : DJWidget(parent)
    , m_panelId(s_nextPanelId++)
{
    const QStringList fields = descriptor.split(QLatin1Char(';'));
    m_channelName = fields.value(0);
    if (!m_tableFont.fromString(fields.value(1)))
        m_tableFont = font();
    QColor bright(fields.value(2));
    if (bright.isValid()) {
        if (global_settings.isLightTheme())
            global_settings.convertColorToLightTheme(bright);
        QPalette palette = this->palette();
        palette.setColor(QPalette::BrightText, bright);
        setPalette(palette);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(2);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("browser_search"));
    m_search->setPlaceholderText(tr("Search"));
    m_search->setClearButtonEnabled(true);
    layout->addWidget(m_search);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_tree = new ExplorerTreeView(m_splitter, m_channel);
    m_table = new TrackListView(m_splitter, m_channel, false);
    m_table->setFont(m_tableFont);
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_table);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 3);
    layout->addWidget(m_splitter, 1);
    setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kPanelStyle)));

    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(kSearchDelayMs);
    connect(&m_searchTimer, &QTimer::timeout, this, &browser_view::runSearch);
    connect(m_search, &QLineEdit::textEdited, this, [this] { m_searchTimer.start(); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        m_searchTimer.stop();
        runSearch();
    });
    connect(m_tree, &ExplorerTreeView::updateTracksTable, this, &browser_view::UpdateTracksTables);

    // The user's sort of the last session, as far as both stored lists go.
    auto* settings = settings_manager::instance();
    const SortIndicators stored = sortIndicatorsFromSettings(
        settings->get_property(SETTINGS_BROWSER, QStringLiteral("sorted_column")),
        settings->get_property(SETTINGS_BROWSER, QStringLiteral("sort_order")));
    if (!stored.isEmpty())
        m_table->sortByIndicators(stored, false);
    // The library changed under the list shown (imports, relocations): list it again.
    connect(FPlaylistDatabase::getInstance(), &FPlaylistDatabase::update_current_tracks_table, this, [this] {
        if (m_search->text().isEmpty() && m_table->currentCategory() != CAT_NONE)
            m_table->refreshView();
    });
    connect(m_tree->browserModel(), &BrowserModel::updateBrowserPlaylist, this, [this](const QString& path) {
        if (m_tree->currentPath() == path)
            m_table->refreshView();
    });
}

browser_view::~browser_view()
{
    const auto [columns, orders] = sortIndicatorsToSettings(m_table->model()->getCurrentSortedIndicators());
    auto* settings = settings_manager::instance();
    settings->set_property(SETTINGS_BROWSER, QStringLiteral("sorted_column"), columns);
    settings->set_property(SETTINGS_BROWSER, QStringLiteral("sort_order"), orders);
}

void browser_view::initConnections(GUIView* hub)
{
    connect(this, &browser_view::do_action, hub, &GUIView::receive_action);
    connect(this, &browser_view::send_error, hub, &GUIView::received_error);
    connect(m_table, &TrackListView::send_error, hub, &GUIView::received_error);
    connect(hub, &GUIView::send_audio_property_changed, this, &browser_view::received_audio_property_changed);
    connect(hub, &GUIView::vsyncUpdate, m_table, &TrackListView::updateIfNeeded);
}

void browser_view::init()
{
    m_initialised = true;
    m_tree->restorePositions();
}

void browser_view::enableWheel()
{
    m_wheelEnabled = true;
    m_table->enableWheel();
}

void browser_view::setCrossfaderVisible(bool visible)
{
    m_crossfaderVisible = visible;
}

void browser_view::setPrepare(bool prepare)
{
    m_prepare = prepare;
}

void browser_view::ReAnalyzeBPM(QSet<dj::AnalyzeType>) { }

void browser_view::sendKeyPressedEvent(QKeyEvent* event)
{
    m_table->sendKeyPressedEvent(event);
}

void browser_view::emitAction(UIActionEnum action, int channel, const control_value& value)
{
    if (global_settings.isLearnMode(1)) {
        global_settings.learn_control(action, channel, value);
        return;
    }
    emit do_action(action, channel, value);
}

void browser_view::LoadFile(const QModelIndex& index)
{
    if (!index.isValid() || !index.model())
        return;
    const QString path = index.data(kPathRole).toString();
    const bool loadable = path.startsWith(QLatin1String("BEATPORT://"), Qt::CaseInsensitive)
        || (!path.isEmpty() && QFile::exists(path)) || path.startsWith(QLatin1String("SOUNDCLOUD://"), Qt::CaseInsensitive)
        || path.startsWith(QLatin1String("TIDAL://"), Qt::CaseInsensitive);
    if (!loadable) {
        control_value value(CONTROL_AUTO);
        value.text = tr("File %1 does not exist. Please relocate.").arg(path);
        emitAction(UIActionEnum::browser_error, 0, value);
        return;
    }
    const bool allPlaying = std::all_of(m_deckPlaying.begin(), m_deckPlaying.end(), [](bool on) { return on; });
    if (allPlaying && global_settings.deck.get().lockPlayingDeck) {
        const UIDJError error(DJERROR_NOTICE, tr("All decks are playing. Stop one deck to load a new Track!"), 95, m_channel);
        emit send_error(DJERROR_NOTICE, m_channel, QVariant::fromValue(error));
        return;
    }
    control_value value(CONTROL_AUTO);
    value.text = path;
    value.extra = m_panelId;
    emitAction(UIActionEnum::load, m_channel, value);
}

QModelIndex browser_view::getPrepareFileIndex() const
{
    for (const QModelIndex& index : m_table->GetVisibleIndexes())
        if (index.data(kPathRole).toString() == m_deck1Path)
            return index;
    return {};
}

void browser_view::loadNext()
{
    const QModelIndex index = getPrepareFileIndex();
    if (index.isValid())
        LoadFile(index.sibling(index.row() + 1, index.column()));
}

void browser_view::loadPrevious()
{
    const QModelIndex index = getPrepareFileIndex();
    if (index.isValid())
        LoadFile(index.sibling(index.row() - 1, index.column()));
}

int browser_view::searchMask()
{
    int mask = 0;
    for (int k = 0; k < SEARCH_KEY_COUNT; ++k)
        if (TrackListView::GetSettingsKeyValue(QString::fromLatin1(searchByKeys[size_t(k)]), true).trimmed() == QLatin1String("1"))
            mask |= 1 << k;
    if (mask == 0) {
        TrackListView::SetSettingsKeyValues(QString::fromLatin1(searchByKeys[0]), QStringLiteral("1"));
        mask = 1;
    }
    return mask;
}

void browser_view::runSearch()
{
    m_table->SearchTrack(m_search->text(), searchMask());
}

void browser_view::UpdateTracksTables(QString path, int category, QVariant value)
{
    m_searchTimer.stop();
    m_search->clear();
    m_table->UpdateView(path, CATEGORY(category), value);
}

void browser_view::received_audio_property_changed(AUDIOEnum property, int deck, QVariant value)
{
    const bool validDeck = deck >= 1 && deck <= 4;
    switch (property) {
    case AUDIO_PROPERTY_8:
        if (!validDeck)
            return;
        m_deckPlaying[size_t(deck - 1)] = false;
        if (deck == 1)
            m_deck1Path = value.toString();
        m_table->SmartAdvise(value.toString(), deck);
        return;
    case AUDIO_PLAY_STATE:
        if (validDeck)
            m_deckPlaying[size_t(deck - 1)] = isPlayingState(value.toInt());
        return;
    case AUDIO_DECK_CLOSED:
        if (validDeck)
            m_deckPlaying[size_t(deck - 1)] = false;
        return;
    case AUDIO_PROPERTY_73: {
        // A deck asks for the selected track.
        const QModelIndexList selected = m_table->GetSelectedIndexes();
        if (selected.isEmpty())
            return;
        const QModelIndex index = selected.first();
        if (index.row() < 0 || index.row() >= m_table->model()->rowCount())
            return;
        const int channel = m_channel;
        m_channel = deck;
        LoadFile(index);
        m_channel = channel;
        return;
    }
    default:
        return;
    }
}

void browser_view::showEvent(QShowEvent* event)
{
    DJWidget::showEvent(event);
    // The library may have finished loading after the first list was asked for.
    if (!m_shownOnce && m_table->currentCategory() != CAT_NONE)
        m_table->refreshView();
    m_shownOnce = true;
}

void browser_view::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor back("#121212");
    QColor frame("#262626");
    if (global_settings.isLightTheme()) {
        global_settings.convertColorToLightTheme(back);
        global_settings.convertColorToLightTheme(frame);
    }
    painter.fillRect(rect(), frame);
    painter.fillRect(rect().adjusted(1, 1, -1, -1), back);
}

} // namespace dj::view
