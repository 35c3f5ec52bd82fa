/*
 * Builds the video-mixing page and moves its values between the store, m_current with the shared
 * record, and the controls. Control handlers write to m_current and the shared record at once,
 * while the store keeps what was last saved. apply_settings only raises m_applyPending;
 * close_settings then writes the controls to the store or, without the flag, reads the store back
 * over the live changes. open_settings does the loading on both paths and falls back on
 * m_defaults. The constructor's order matters: box entries and cards have to exist before defaults
 * and stored values are applied to them.
 */
#include "settings/vjing/SettingsVjing.h"

#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "platform/video/VideoReader.h"
#include "settings/SettingsStyles.h"
#include "settings/vjing/ListingDelegate.h"
#include "settings/vjing/ListingView.h"
#include "settings/vjing/SelectionDelegate.h"
#include "settings/vjing/SelectionView.h"
#include "settings/vjing/Ui_settingsVjing.h"
#include "settings/vjing/VjingItem.h"
#include "settings/vjing/VjingStoredText.h"
#include "settings/vjing/VjingStyle.h"
#include "view/skin/SkinPrompt.h"
#include "view/widgets/SvgCheckBox.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollArea>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace dj {

namespace {

const char* const kPushButton = "QPushButton { background-color: #191919; border: 1px solid #60b1d6; "
                                "font-family: roboto; font-weight: bold; font-size: 12px; color: #b3b3b3; "
                                "padding: 6px; }"
                                "QPushButton:hover { background-color: #2b2b2b; color: #ffffff; }"
                                "QPushButton:pressed { background-color: #141414; }"
                                "QPushButton:disabled { color: #4c4c4c; border-color: #111111; }";
// The checked rule stands last: Qt lets the later of two equally specific rules win, so a chosen
// mode keeps its blue under the pointer instead of taking the hover grey.
const char* const kModeButton = "QPushButton { background-color: #191919; border: 1px solid #4c4c4c; "
                                "font-family: roboto; font-weight: bold; font-size: 12px; color: #b3b3b3; "
                                "padding: 6px; }"
                                "QPushButton:hover { background-color: #2b2b2b; color: #ffffff; }"
                                "QPushButton:pressed { background-color: #141414; }"
                                "QPushButton:checked { background-color: #60b1d6; color: #ffffff; }";
const char* const kAccentButton = "QPushButton { background-color: #60b1d6; border: 1px solid #60b1d6; "
                                  "font-family: roboto; font-weight: bold; font-size: 12px; color: #ffffff; "
                                  "padding: 6px; }";
// Appended after another button sheet, so its disabled rule overrides the one in kPushButton. A
// disabled button turns transparent but keeps its place in the layout, and enabling it is enough
// to show it again.
const char* const kHiddenWhenDisabled = "QPushButton:disabled { background-color: transparent; "
                                        "border-color: transparent; color: transparent; }";
const char* const kList = "QListView { border: 1px solid #000000; font-family: roboto; font-size: 13px; "
                          "background-color: #191919; color: #ffffff; alternate-background-color: #191919; }"
                          "QListView::item { height: 26px; padding-left: 26px; color: #ffffff; }"
                          "QListView::item:selected { background-color: #60b1d6; }"
                          "QListView::item:disabled { color: #a0a0a0; padding-left: 34px; }"
                          "QListView::item:alternate { color: #a0a0a0; }";
const char* const kSpinBox = "QDoubleSpinBox { background-color: #191919; color: #b3b3b3; font-family: roboto; "
                             "font-size: 13px; padding-left: 10px; padding-right: 10px; border: none; }"
                             "QDoubleSpinBox:hover { background-color: #2b2b2b; color: #ffffff; }"
                             "QDoubleSpinBox::up-button, QDoubleSpinBox::down-button { background: transparent; "
                             "border: none; }"
                             "QDoubleSpinBox::up-arrow { image: url(:/browser/scroll_top_arrow.svg); }"
                             "QDoubleSpinBox::down-arrow { image: url(:/browser/scroll_bottom_arrow.svg); }";

// One help entry. The name has to equal the object name of a widget under m_inner; registerInfos
// passes over an entry that finds none, so renaming a widget in the form loses its help without an
// error.
struct Info
{
    const char* name;
    QList<const char*> pieces;
};

const char* const kModeInfo = "Select the video-mixing mode: animated video loops or song lyrics. Press the chosen "
                              "mode again to choose none: the visuals then show the decks' preset animations.";

} // namespace

// Returns a reference to one function-local object, so assigning through it replaces the probe for
// the whole process until it is set back.
SettingsVjing::VideoProbe& SettingsVjing::videoProbe()
{
    static VideoProbe probe = [](const QString& path, QSize& size) {
        return quvara::video::VideoReader::probeSize(path, size);
    };
    return probe;
}

SettingsVjing::SettingsVjing(QWidget* parent)
    : settings_panel(SETTINGS_VJING, parent)
    , m_ui(new Ui_settingsVjing)
{
    // 2-3: the form on an inner widget that scrolls vertically.
    m_scroll = new QScrollArea(this);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_inner = new QWidget;
    m_scroll->setWidget(m_inner);
    m_scroll->setStyleSheet(settings_styles::scrollArea());
    m_ui->setupUi(m_inner);
    // Taken before the light-theme conversion below, so onModeToggled can start from the
    // unconverted style each time.
    m_blurLabelStyle = m_ui->quality->styleSheet();

    if (global_settings.isLightTheme()) {
        invertColor(m_ui->fxaa);
        invertColor(m_ui->vsync);
        for (QWidget* w : std::initializer_list<QWidget*> {m_ui->mode, m_ui->mix, m_ui->length, m_ui->graphics,
                 m_ui->fxaa, m_ui->msaa, m_ui->vsync, m_ui->quality, m_ui->effects, m_ui->animations,
                 m_ui->loopsListing, m_ui->loopsSelection, m_ui->noticeLabel, m_ui->noticeWidget, m_ui->pleaseLabel,
                 m_ui->thereforeLabel, m_ui->chromeLabel, m_ui->backgroundSelection, m_ui->font})
            global_settings.convertWidgetToLightTheme(w);
    }

    // 5-8: the lists and the buttons.
    m_listingModel = new QStandardItemModel(this);
    m_listingDelegate = new ListingDelegate(m_ui->listingView);
    m_selectionModel = new QStandardItemModel(m_ui->selectionView);
    m_selectionDelegate = new SelectionDelegate(m_ui->selectionView);
    styleControls();
    wireLists();

    addEfects();
    addAnimations();

    // With no decimals, the int conversion in the handler loses nothing. The range is the same 0
    // to 10000 that open_settings accepts for length; if one changes, the other has to follow.
    m_ui->lengthBox->setDecimals(0);
    m_ui->lengthBox->setRange(0, 10000);
    m_ui->lengthBox->setSuffix(tr(" bars"));
    connect(m_ui->lengthBox, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        const int bars = int(value);
        const QString suffix = bars == 1 ? tr(" bar") : tr(" bars");
        if (m_ui->lengthBox->suffix() != suffix)
            m_ui->lengthBox->setSuffix(suffix);
        edit([bars](cfg_vjing& c) { c.length = bars; });
    });

    const QString checkBox = QString::fromLatin1(settings_styles::kCheckBoxImage);
    m_ui->fxaaButton->load(checkBox, true, 0, 0);
    m_ui->vsyncButton->load(checkBox, true, 0, 0);
    m_ui->randomize->load(checkBox, true, 0, 0);
    m_ui->randomize->setDefaultText(tr("Randomize"), tr("Randomize"), 30);

    // The mode's rows start hidden, and open_settings shows those of the stored mode through
    // onModeToggled. Hiding them after that load would leave the chosen mode without its rows.
    hideSections();
    wireControls();
    fillBoxes();

    // 15-17: choices, defaults, the stored values, then the first publication.
    addLyrics();
    // The defaults come first because open_settings falls back on them. Both run with m_live
    // false, so handlers fill the records without emitting settings_changed. Raising
    // m_applyPending makes close_settings take its writing path, and m_live is set just before
    // that call so that its announce can go out.
    setDefaultSettings();
    open_settings();
    global_settings.vjing.set(m_current);
    m_applyPending = true;
    addVideos(true);
    m_live = true;
    close_settings();
    m_applyPending = false;

    for (QLabel* label : {m_ui->mode, m_ui->mix, m_ui->length, m_ui->graphics, m_ui->fxaa, m_ui->msaa, m_ui->vsync,
             m_ui->quality, m_ui->effects, m_ui->animations, m_ui->loopsListing, m_ui->loopsSelection,
             m_ui->noticeLabel, m_ui->pleaseLabel, m_ui->thereforeLabel, m_ui->chromeLabel,
             m_ui->backgroundSelection, m_ui->font})
        label->setFont(titleFont());

    m_inner->adjustSize();
    m_scroll->setWidgetResizable(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    // 20: the catalogue, once, when a catalogue host is configured.
    m_network = new QNetworkAccessManager;
    connect(m_network, &QNetworkAccessManager::finished, this, &SettingsVjing::finished);
    const QString url = catalogueUrl();
    if (!url.isEmpty() && allowedUrl(QUrl(url))) {
        QNetworkReply* reply = m_network->get(QNetworkRequest(QUrl(url)));
        // m_requests tells later what a reply was for, so the entry is made before control returns
        // to the event loop. The catalogue belongs to no single video, hence id 0.
        // m_catalogueAsked stays false when there is no allowed address to ask.
        m_requests.insert(reply, Request {Fetch::Catalogue, 0});
        connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReadyRead(reply); });
        m_catalogueAsked = true;
    }

    registerInfos();
}

SettingsVjing::~SettingsVjing()
{
    // Cancelling a QSaveFile and deleting it discards what was written and leaves the target path
    // as it was, so a loop cut off here does not pass for a complete one.
    for (QSaveFile* file : std::as_const(m_loopFiles)) {
        file->cancelWriting();
        delete file;
    }
    m_loopFiles.clear();
    delete m_ui;
    if (m_network) {
        // Disconnected first, so a finished signal sent during the manager's shutdown cannot reach
        // a page that is being destroyed. The manager was created without a parent, so it has to
        // be deleted here.
        m_network->disconnect(this);
        m_network->deleteLater();
    }
}

void SettingsVjing::styleControls()
{
    const QString list = vjing_style::sheet(QString::fromLatin1(kList), true);
    for (QListView* view : {static_cast<QListView*>(m_ui->listingView), static_cast<QListView*>(m_ui->selectionView)}) {
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setStyleSheet(list);
    }
    m_ui->listingView->setModel(m_listingModel);
    m_ui->listingView->setItemDelegate(m_listingDelegate);
    SelectionView* selection = m_ui->selectionView;
    selection->setModel(m_selectionModel);
    selection->setAcceptDrops(true);
    selection->viewport()->setAcceptDrops(true);
    // The base view calls startDrag only while dragging is enabled, and SelectionView overrides
    // that call to remember the row. Without this line no row would be remembered and released
    // would carry an invalid index.
    selection->setDragEnabled(true);
    selection->setDragDropMode(QAbstractItemView::InternalMove);
    selection->setDefaultDropAction(Qt::MoveAction);
    selection->setDragDropOverwriteMode(false);
    selection->setDropIndicatorShown(true);
    selection->setSelectionMode(QAbstractItemView::SingleSelection);
    selection->setItemDelegate(m_selectionDelegate);

    const QString mode = vjing_style::sheet(QString::fromLatin1(kModeButton), true);
    for (QPushButton* button : {m_ui->offButton, m_ui->videoButton, m_ui->lyricsButton}) {
        button->setCheckable(true);
        button->setStyleSheet(mode);
        button->setEnabled(true);
    }
    const QString push = vjing_style::sheet(QString::fromLatin1(kPushButton), true) + QString::fromLatin1(kHiddenWhenDisabled);
    m_ui->downloadButton->setStyleSheet(vjing_style::sheet(QString::fromLatin1(kAccentButton), true)
        + QString::fromLatin1(kHiddenWhenDisabled));
    m_ui->downloadButton->setEnabled(false);
    m_ui->addButton->setStyleSheet(push);
    m_ui->addButton->setEnabled(false);
    m_ui->removeButton->setStyleSheet(push);
    m_ui->removeButton->setEnabled(false);
    m_ui->ownButton->setStyleSheet(push);
    m_ui->ownButton->setEnabled(true);
    m_ui->lengthBox->setStyleSheet(vjing_style::sheet(QString::fromLatin1(kSpinBox), false));

    connect(m_ui->downloadButton, &QPushButton::clicked, this, [this] {
        if (isConnected())
            buttonClicked(true);
    });
    connect(m_ui->addButton, &QPushButton::clicked, this, [this] {
        buttonClicked(false);
        m_ui->removeButton->setEnabled(false);
    });
    connect(m_ui->removeButton, &QPushButton::clicked, this, [this] { removeRow(QModelIndex()); });
    connect(m_ui->ownButton, &QPushButton::clicked, this, &SettingsVjing::addVideo);
}

void SettingsVjing::hideSections()
{
    for (QWidget* w : std::initializer_list<QWidget*> {m_ui->graphics, m_ui->fxaa, m_ui->msaa, m_ui->vsync,
             m_ui->fxaaButton, m_ui->msaaBox, m_ui->vsyncButton, m_ui->effectsWidget, m_ui->animationsWidget,
             m_ui->lengthWidget, m_ui->videosWidget, m_ui->graphicsWidget, m_ui->quality, m_ui->qualityBox, m_ui->mix,
             m_ui->mixBox, m_ui->font, m_ui->fontBox, m_ui->noticeLabel, m_ui->noticeWidget, m_ui->lyricsWidget})
        w->hide();
}

// Stays silent until the constructor sets m_live, so the handlers fired by the first load do not
// notify listeners of half-loaded values.
void SettingsVjing::announce()
{
    if (m_live)
        emit global_settings.settings_changed(SETTINGS_VJING);
}

// Runs the same change on m_current and on the shared record, which keeps the two in step. The
// change is passed as an lvalue both times and must give the same result on each run: one that
// moves out of its captures would leave the second record different. The template body is in this
// source file, so a call from another one would not link.
template<typename F> void SettingsVjing::edit(F&& change)
{
    change(m_current);
    global_settings.vjing.update(change);
    announce();
}

// Runs for both directions of the toggle, with mode 2 for the loops button and 1 for the lyrics
// button. The rows follow checked, but only a check writes the mode. Quality and mix belong to
// both modes: going from loops to lyrics, Qt reports the release of the old button first, which
// hides them, and the check of the new one second, which shows them again.
void SettingsVjing::onModeToggled(int mode, bool checked)
{
    Ui_settingsVjing& ui = *m_ui;
    if (mode == 2) {
        for (QWidget* w : std::initializer_list<QWidget*> {ui.quality, ui.qualityBox, ui.mix, ui.mixBox,
                 ui.lengthWidget, ui.videosWidget})
            w->setVisible(checked);
    } else {
        for (QWidget* w : std::initializer_list<QWidget*> {ui.quality, ui.qualityBox, ui.mix, ui.mixBox})
            w->setVisible(checked);
        // Built from the saved style each time, because appending to the label's current sheet
        // would add another margin on every toggle. The saved copy is unconverted, so the light
        // theme has to be applied again.
        QString style = m_blurLabelStyle;
        if (global_settings.isLightTheme())
            global_settings.convertStyleSheetToLightTheme(style);
        ui.quality->setStyleSheet(style + QStringLiteral("margin-left: 30px;"));
        for (QWidget* w : std::initializer_list<QWidget*> {ui.font, ui.fontBox, ui.graphicsWidget, ui.noticeLabel,
                 ui.noticeWidget, ui.lyricsWidget})
            w->setVisible(checked);
    }
    // A release leaves the mode value alone: the button checked next, or the release code in
    // wireControls, sets what is in force instead.
    if (!checked)
        return;
    m_current.mode = mode;
    global_settings.vjing.update([mode](cfg_vjing& c) { c.mode = mode; });
    announce();
}

void SettingsVjing::wireControls()
{
    // A toggle to unchecked of a hidden button comes from a reload, not from the user: it
    // changes no value (the toggle to checked that follows sets them).
    auto guarded = [this](QAbstractButton* button, auto handler) {
        // isVisible is also false while the page itself is not shown, so a load in the constructor
        // skips releases. A check passes either way.
        connect(button, &QAbstractButton::toggled, this, [button, handler](bool checked) {
            if (!checked && !button->isVisible())
                return;
            handler(checked);
        });
    };
    // Releasing Off sets enable to 1 without announcing, because a later step does that: from Off
    // to loops, this handler sets enable, then onModeToggled(2, true) sets the mode and sends one
    // notice with both values in place.
    guarded(m_ui->offButton, [this](bool checked) {
        const int enable = checked ? 0 : 1;
        m_current.enable = enable;
        global_settings.vjing.update([enable](cfg_vjing& c) { c.enable = enable; });
        if (checked)
            announce();
    });
    // The sections follow their button in every case, so a reload never leaves the rows of
    // a mode that is no longer chosen on screen.
    connect(m_ui->videoButton, &QAbstractButton::toggled, this, [this](bool checked) { onModeToggled(2, checked); });
    connect(m_ui->lyricsButton, &QAbstractButton::toggled, this, [this](bool checked) { onModeToggled(1, checked); });
    // A press on the chosen mode releases it, which the exclusive group alone never does:
    // the visuals stay on with no mode chosen and show the decks' preset animations.
    for (QPushButton* button : {m_ui->offButton, m_ui->videoButton, m_ui->lyricsButton}) {
        // The pressed signal arrives before the click changes the check state, so this records
        // whether the button was already the chosen one. A first press on an unchosen button
        // stores null and its click returns early below; the next press on it can release it.
        connect(button, &QAbstractButton::pressed, this, [this, button] { m_releasing = button->isChecked() ? button : nullptr; });
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            if (m_releasing != button || !button->isChecked())
                return;
            m_releasing = nullptr;
            // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted
            // for this one call and restored right after. setChecked(false) runs the toggled
            // handlers, which hide the rows; enable 1 and mode 0 are written after them so that
            // these values remain.
            m_ui->buttonGroup->setExclusive(false);
            button->setChecked(false);
            m_ui->buttonGroup->setExclusive(true);
            m_current.enable = 1;
            m_current.mode = 0;
            global_settings.vjing.update([](cfg_vjing& c) {
                c.enable = 1;
                c.mode = 0;
            });
            announce();
        });
    }

    m_ui->fxaaButton->setDefaultText(tr("On"), tr("Off"), 30);
    m_ui->vsyncButton->setDefaultText(tr("On"), tr("Off"), 30);
    guarded(m_ui->fxaaButton, [this](bool checked) { edit([checked](cfg_vjing& c) { c.fxaa = checked; }); });
    guarded(m_ui->vsyncButton, [this](bool checked) { edit([checked](cfg_vjing& c) { c.vsync = checked; }); });
    guarded(m_ui->randomize, [this](bool checked) { edit([checked](cfg_vjing& c) { c.randomize = checked; }); });
}

void SettingsVjing::fillBoxes()
{
    // The entries are added before the signal is connected: the first one moves the index from -1
    // to 0, and a connected handler would write that 0 as if it had been chosen. mix and font
    // store the index itself, so the order of their entries is part of the stored format.
    m_ui->mixBox->addItems({tr("Off"), tr("Faders"), tr("Crossfader")});
    connect(m_ui->mixBox, &QComboBox::currentIndexChanged, this,
        [this](int index) { edit([index](cfg_vjing& c) { c.mix = index; }); });
    // Here the item data is stored and not the index: X4 sits at index 2 and stores 4. Reordering
    // the entries keeps the meaning of stored values, but setDefaultSettings picks its entry by
    // index and would have to follow.
    const std::pair<const char*, int> msaa[] = {{"Off", 1}, {"X2", 2}, {"X4", 4}, {"X8", 8}, {"X16", 16}};
    for (const auto& [text, data] : msaa)
        m_ui->msaaBox->addItem(tr(text), data);
    connect(m_ui->msaaBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        const int value = m_ui->msaaBox->itemData(index).toInt();
        edit([value](cfg_vjing& c) { c.msaa = value; });
    });
    const std::pair<const char*, int> quality[] = {{"None", 1}, {"Low", 2}, {"High", 4}};
    for (const auto& [text, data] : quality)
        m_ui->qualityBox->addItem(tr(text), data);
    connect(m_ui->qualityBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        const int value = m_ui->qualityBox->itemData(index).toInt();
        edit([value](cfg_vjing& c) { c.quality = value; });
    });
    // The lyrics page's two faces, by the names of the fonts it ships.
    m_ui->fontBox->addItems({QStringLiteral("Open Sans"), QStringLiteral("Roboto")});
    connect(m_ui->fontBox, &QComboBox::currentIndexChanged, this,
        [this](int index) { edit([index](cfg_vjing& c) { c.font = index; }); });
}

void SettingsVjing::registerInfos()
{
    const Info infos[] = {
        {"mode", {kModeInfo}},
        {"offButton", {kModeInfo, "<br>", "OFF: Disable VJING"}},
        {"videoButton", {kModeInfo, "<br>", "Videoloops: Animated videos"}},
        {"lyricsButton", {kModeInfo, "<br>", "Lyrics: the song's lyrics, in time with the deck"}},
        {"listingView", {"List of the available videos", "<br>",
                            "Select the video to download. Once downloaded the video will appear on the selected list"}},
        {"selectionView", {"List of downloaded videos"}},
        {"length", {"Duration, in bars, of the animation display."}},
        {"lengthBox", {"Duration, in bars, of the animation display."}},
        {"mix", {"Effect of the crossfader or faders on the video mix."}},
        {"mixBox", {"Effect of the crossfader or faders on the video mix."}},
        {"quality", {"Select the quality of the rendering.", "<br>", "The quality may impact the computer performances"}},
        {"qualityBox",
            {"Select the quality of the rendering.", "<br>", "The quality may impact the computer performances"}},
        {"randomize", {"Play videos randomly."}},
        {"downloadButton", {"Download the video on your computer."}},
        {"addButton", {"Add video to the selection list."}},
        {"removeButton", {"Remove video from the selection list."}},
        {"ownButton", {"Add your own video loop."}},
    };
    for (const Info& info : infos) {
        if (QWidget* w = m_inner->findChild<QWidget*>(QString::fromLatin1(info.name))) {
            w->installEventFilter(this);
            addInfo(QString::fromLatin1(info.name), info.pieces);
        }
    }
}

// Loads the store into m_current, then sets the controls from it. It serves the first load, the
// read-back after a save, and a close without OK. A scalar that is unreadable or out of range
// keeps its default, and that default is also written to the store.
void SettingsVjing::open_settings()
{
    auto* store = settings_manager::instance();
    m_current = m_defaults;
    loadFolders(m_imported, QStringLiteral("imports"));
    loadFolders(m_downloaded, QStringLiteral("downloads"));

    // Exactly one of field and flag is set in each row. The code below relies on it: when field is
    // null it goes through flag without a further test.
    struct Scalar
    {
        const char* key;
        int cfg_vjing::*field;
        bool cfg_vjing::*flag;
    };
    const Scalar scalars[] = {
        {"enable", &cfg_vjing::enable, nullptr},
        {"fxaa", nullptr, &cfg_vjing::fxaa},
        {"vsync", nullptr, &cfg_vjing::vsync},
        {"randomize", nullptr, &cfg_vjing::randomize},
        {"mode", &cfg_vjing::mode, nullptr},
        {"mix", &cfg_vjing::mix, nullptr},
        {"font", &cfg_vjing::font, nullptr},
        {"length", &cfg_vjing::length, nullptr},
        {"msaa", &cfg_vjing::msaa, nullptr},
        {"quality", &cfg_vjing::quality, nullptr},
        {"background", &cfg_vjing::background, nullptr},
    };
    for (const Scalar& s : scalars) {
        const QString key = QString::fromLatin1(s.key);
        int value = 0;
        bool valid = vjing_text::readScalar(store->get_property(SETTINGS_VJING, key), value);
        if (valid && key == QLatin1String("mode") && value != 1 && value != 2)
            valid = false;
        // Choices the page cannot show are repaired like missing ones.
        if (valid && key == QLatin1String("mix"))
            valid = value >= 0 && value < m_ui->mixBox->count();
        if (valid && key == QLatin1String("font"))
            valid = value >= 0 && value < m_ui->fontBox->count();
        // msaa and quality are checked against the item data, not the index: a stored msaa of 3
        // makes findData return -1 and is rejected, although the box does have an index 3.
        if (valid && key == QLatin1String("msaa"))
            valid = m_ui->msaaBox->findData(value) >= 0;
        if (valid && key == QLatin1String("quality"))
            valid = m_ui->qualityBox->findData(value) >= 0;
        if (valid && key == QLatin1String("background"))
            valid = value >= 0 && value < m_backgroundItems.size();
        // Rejected, not clamped: a stored 12000 gives the default length and not 10000.
        if (valid && key == QLatin1String("length"))
            valid = value >= 0 && value <= 10000;
        if (valid) {
            if (s.field)
                m_current.*(s.field) = value;
            else
                m_current.*(s.flag) = value != 0;
        } else {
            const int fallback = s.field ? m_defaults.*(s.field) : int(m_defaults.*(s.flag));
            store->set_property(SETTINGS_VJING, key, vjing_text::scalarText(fallback));
        }
    }
    for (auto [key, list, defaults] : {std::tuple {"effects", &m_current.effects, &m_defaults.effects},
             std::tuple {"animations", &m_current.animations, &m_defaults.animations}}) {
        QString text = store->get_property(SETTINGS_VJING, QString::fromLatin1(key));
        // An empty text counts as never stored: the defaults are used and, unless they are empty
        // too, written back.
        if (text.isEmpty() && !defaults->isEmpty()) {
            text = vjing_text::intListText(*defaults);
            store->set_property(SETTINGS_VJING, QString::fromLatin1(key), text);
        }
        *list = text.isEmpty() ? *defaults : vjing_text::readIntList(text);
    }
    QString videos = store->get_property(SETTINGS_VJING, QStringLiteral("videos"));
    if (videos.isEmpty() && !m_defaults.videos.isEmpty()) {
        videos = m_defaults.videos.join(QLatin1Char('\n'));
        store->set_property(SETTINGS_VJING, QStringLiteral("videos"), videos);
    }
    m_current.videos = videos.isEmpty() ? m_defaults.videos : vjing_text::readPathList(videos);

    // The toggles run the handlers, which publish the mode.
    if (m_current.enable == 0) {
        if (!m_ui->offButton->isChecked())
            m_ui->offButton->toggle();
    } else if (m_current.mode == 2) {
        if (!m_ui->videoButton->isChecked())
            m_ui->videoButton->toggle();
    } else if (m_current.mode == 1) {
        if (!m_ui->lyricsButton->isChecked())
            m_ui->lyricsButton->toggle();
    }
    // The handlers below write into m_current: keep what was read.
    const cfg_vjing read = m_current;
    m_ui->mixBox->setCurrentIndex(read.mix);
    m_ui->fontBox->setCurrentIndex(read.font);
    m_ui->lengthBox->setValue(read.length);
    m_ui->fxaaButton->setChecked(read.fxaa);
    m_ui->msaaBox->setCurrentIndex(m_ui->msaaBox->findData(read.msaa));
    m_ui->vsyncButton->setChecked(read.vsync);
    m_ui->qualityBox->setCurrentIndex(m_ui->qualityBox->findData(read.quality));
    m_ui->randomize->setChecked(read.randomize);
    m_current = read;

    // A stored id without a card yields null from value() and is passed over; the animation loop
    // does the same with an index outside the list.
    for (int id : std::as_const(m_current.effects))
        if (VjingItem* item = m_effectItems.value(id))
            item->setChecked();
    for (int index : std::as_const(m_current.animations))
        if (index >= 0 && index < m_animationItems.size())
            m_animationItems.at(index)->setChecked();
    for (const QString& path : std::as_const(m_current.videos))
        for (VjingItem* item : std::as_const(m_videoItems))
            if (item->getItem() == path)
                item->setChecked();
    if (m_current.background >= 0 && m_current.background < m_backgroundItems.size())
        m_backgroundItems.at(m_current.background)->setChecked();
    // What no handler ran for (lists, unchanged controls) follows the store too.
    if (m_live && !(global_settings.vjing.get() == m_current)) {
        global_settings.vjing.set(m_current);
        announce();
    }
}

void SettingsVjing::close_settings()
{
    // Without a pending apply, the store is read back in place of the live changes, and nothing
    // from the controls is saved.
    if (!m_applyPending) {
        open_settings();
        return;
    }
    auto* store = settings_manager::instance();
    saveFolders(m_imported, QStringLiteral("imports"));
    saveFolders(m_downloaded, QStringLiteral("downloads"));
    const bool off = m_ui->offButton->isChecked();
    // A stored enable of 2 is left as it is while Off is not chosen; Off overwrites it with 0.
    // Other stored values become 0 or 1.
    int storedEnable = 0;
    vjing_text::readScalar(store->get_property(SETTINGS_VJING, QStringLiteral("enable")), storedEnable);
    if (storedEnable != 2 || off)
        store->set_property(SETTINGS_VJING, QStringLiteral("enable"), off ? QStringLiteral("0") : QStringLiteral("1"));
    // With Off chosen none of these branches writes, so the stored mode is kept: a stored 2 is
    // still 2 after Off is saved.
    if (m_ui->videoButton->isChecked())
        store->set_property(SETTINGS_VJING, QStringLiteral("mode"), QStringLiteral("2"));
    else if (m_ui->lyricsButton->isChecked())
        store->set_property(SETTINGS_VJING, QStringLiteral("mode"), QStringLiteral("1"));
    else if (!off)
        store->set_property(SETTINGS_VJING, QStringLiteral("mode"), QStringLiteral("0"));
    auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // The boxes save what open_settings checks: the index for mix and font, the item data for msaa
    // and quality. Six significant digits cover the whole length range, so 10000 is written in
    // full; from 1000000 on this format would switch to an exponent.
    const std::pair<const char*, QString> values[] = {
        {"mix", QString::number(m_ui->mixBox->currentIndex())},
        {"font", QString::number(m_ui->fontBox->currentIndex())},
        {"length", QString::number(m_ui->lengthBox->value(), 'g', 6)},
        {"fxaa", flag(m_ui->fxaaButton->isChecked())},
        {"msaa", QString::number(m_ui->msaaBox->currentData().toInt())},
        {"vsync", flag(m_ui->vsyncButton->isChecked())},
        {"quality", QString::number(m_ui->qualityBox->currentData().toInt())},
        {"randomize", flag(m_ui->randomize->isChecked())},
    };
    for (const auto& [key, value] : values)
        store->set_property(SETTINGS_VJING, QString::fromLatin1(key), value);
    // Effects are saved by their map key and animations by their position in the list, so
    // reordering the animation cards changes what a stored list refers to.
    QList<int> effects;
    for (auto it = m_effectItems.cbegin(); it != m_effectItems.cend(); ++it)
        if (it.value()->getChecked())
            effects.append(it.key());
    saveItems(QStringLiteral("effects"), effects);
    QList<int> animations;
    for (int i = 0; i < m_animationItems.size(); ++i)
        if (m_animationItems.at(i)->getChecked())
            animations.append(i);
    saveItems(QStringLiteral("animations"), animations);
    // The first checked card decides and ends the loop; with none checked, the stored index stays
    // as it was.
    for (int i = 0; i < m_backgroundItems.size(); ++i) {
        if (m_backgroundItems.at(i)->getChecked()) {
            store->set_property(SETTINGS_VJING, QStringLiteral("background"), QString::number(i));
            break;
        }
    }
    store->modifyWhileActive();
    // Reading back what was just written puts the saved values through the same checks as a load.
    // The record is then set and announced without a comparison, because open_settings publishes
    // only when the record differs from m_current.
    open_settings();
    global_settings.vjing.set(m_current);
    announce();
    m_applyPending = false;
}

bool SettingsVjing::apply_settings()
{
    // Nothing is written yet: close_settings finds the flag and does the saving, so it has to run
    // after this.
    m_applyPending = true;
    return true;
}

void SettingsVjing::cancel_settings()
{
    m_applyPending = false;
}

void SettingsVjing::default_settings()
{
    setDefaultSettings();
    // Assigned last, because the box changes in setDefaultSettings run handlers that write into
    // m_current.
    m_current = m_defaults;
}

// Takes the list defaults from the cards that exist at the time of the call: every effect id,
// every animation position and every video path. Called before the cards are made, it would give
// empty lists.
void SettingsVjing::setDefaultSettings()
{
    m_defaults = cfg_vjing();
    m_defaults.effects = m_effectItems.keys();
    m_defaults.animations.clear();
    for (int i = 0; i < m_animationItems.size(); ++i)
        m_defaults.animations.append(i);
    m_defaults.videos.clear();
    for (VjingItem* item : std::as_const(m_videoItems))
        m_defaults.videos.append(item->getItem());
    m_defaults.background = 0;
    // These calls move the visible boxes too, and each real change of index runs its handler,
    // which writes the shared record. Quality index 1 is Low, stored as 2.
    m_ui->mixBox->setCurrentIndex(0);
    m_ui->fontBox->setCurrentIndex(0);
    m_ui->msaaBox->setCurrentIndex(0);
    m_ui->qualityBox->setCurrentIndex(1);
}

void SettingsVjing::saveItems(const QString& key, QList<int>& items)
{
    settings_manager::instance()->set_property(SETTINGS_VJING, key, vjing_text::intListText(items));
}

QList<QString> SettingsVjing::getFolders() const
{
    QList<QString> names;
    // The first entry of a folder is its name. An empty folder is skipped because first() needs at
    // least one element. Only imported folders are named, not downloaded ones.
    for (const QList<QString>& folder : m_imported)
        if (!folder.isEmpty())
            names.append(folder.first());
    return names;
}

void SettingsVjing::showMessage(const QString& text)
{
    QMessageBox box(this);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    QString sheet = QStringLiteral(
        "QMessageBox { background-color: #262626; border: 1px solid #000000; }"
        "QPushButton { background-color: #191919; border: 1px solid #60b1d6; border-radius: 1px; padding: 6px; "
        "font-family: roboto; font-weight: bold; font-size: 12px; color: #b3b3b3; }"
        "QPushButton:hover { background-color: #2b2b2b; color: #ffffff; }"
        "QPushButton:pressed { background-color: #141414; color: #4C4C4C; }"
        "QPushButton:disabled { border-color: #111111; color: #4C4C4C; }"
        "QLabel { font-family: roboto; font-size: 13px; color: #b3b3b3; }");
    box.setStyleSheet(vjing_style::sheet(sheet, true));
    view::SkinPrompt::instance().execMessageBox(box);
}

void SettingsVjing::resizeEvent(QResizeEvent* event)
{
    // The horizontal scroll bar is off, so the form is pinned to the page's width; a wider form
    // would have a right edge that no scroll bar reaches.
    if (m_inner)
        m_inner->setFixedWidth(width());
    settings_panel::resizeEvent(event);
}

void SettingsVjing::showEvent(QShowEvent* event)
{
    settings_panel::showEvent(event);
    // Reported on each show event, so coming back to the page counts again.
    reportUsagePageShown(QStringLiteral("settings_vjing"));
}

} // namespace dj
