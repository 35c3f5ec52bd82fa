/*
 * Runs the audio settings page: it builds the form, shows the routing as a list of AudioElement
 * values with one widget row each, and hands the result to the engine through
 * settings_audio_changed. Edits collect in m_elements and m_pending; open_settings keeps a copy of
 * both, against which apply_settings compares and to which cancel_settings returns. The sampling
 * rate and the master copy are exceptions, being sent to the engine as soon as they are chosen.
 * Rows receive pointers into m_elements, so rows are removed before the vector is cleared.
 * m_updating marks changes the page makes to its own controls, so that their handlers do not take
 * them for the user's.
 */
#include "settings/audio/settings_audio.h"

#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "platform/bass/bass_ext.h"
#include "settings/audio/AudioElementWidget.h"
#include "settings/audio/EasyStart.h"
#include "settings/audio/MasterOutComboBox.h"
#include "settings/settings_about.h"
#include "view/widgets/SvgButton.h"
#include "view/widgets/SvgCheckBox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace dj::audio {

// Created by the first page and kept for later ones, because the callback registered with BASS
// emits through it.
SamplerateChanger* sample_changer = nullptr;
// Holds -1 while no output card is watched. It is atomic because the listener reads it on the
// audio layer's thread while the page writes it.
std::atomic<int> watchedSampleRateDevice {-1};

namespace {

// The audio layer's thread that changed a card's rate.
void sampleRateListener(DWORD device, DWORD rate, void*)
{
    // Nothing of the page is touched on this thread; the queued connection made in the constructor
    // carries the rate over to the page's own thread.
    if (int(device) == watchedSampleRateDevice.load() && sample_changer)
        emit sample_changer->samplerateChanged(int(rate));
}

QString light(QString text)
{
    return global_settings.convertStyleSheetIfLightTheme(std::move(text));
}

// Written in the colours of the dark theme; light() converts it at the place where it is applied.
const QString kComboStyle = QStringLiteral(
    "QComboBox { padding-left: 10px; padding-right: 10px; color: #b3b3b3; background-color: #191919; border: 1px "
    "solid #000000; font-family: \"roboto\"; font-size: 13px;}"
    "QComboBox:hover, QPushButton:hover { color: #ffffff; background-color: #2b2b2b;}"
    "QComboBox:on { color: #b3b3b3; background-color: #191919;}"
    "QAbstractItemView { border: 1px solid #000000; outline: none; font-family: \"roboto\"; font-size: 13px;}"
    "QAbstractItemView::item { padding-left: 8px; color: #b3b3b3; background-color: #191919; height: 26px;}"
    "QAbstractItemView::item:selected { border-top: 1px solid #000000; border-bottom: 1px solid #000000; color: "
    "#ffffff; background-color: #2b2b2b;}"
    "QAbstractItemView::item:disabled { color: #808080;}"
    "QComboBox::drop-down { border: 0px; padding-right: 10px;}");

const QString kGroupStyle = QStringLiteral(
    "QGroupBox { border: 1px solid #000000; font-weight: bold; color: #ffffff; text-transform: uppercase; "
    "font-size: 12px;}"
    "QGroupBox::title { border: 1px solid #000000; subcontrol-origin: margin; subcontrol-position: top left; "
    "padding: 7px 15px 8px 15px; background: #3f3f3f; color: #b3b3b3;}");

const QString kLabelStyle = QStringLiteral("color: #b3b3b3; margin-top: 5px;");

const QString kPushButtonStyle = QStringLiteral(
    "QPushButton { background-color: #191919; border-style: solid; border-width: 1px; border-radius: 1px;  "
    "border-color: #60b1d6; padding: 6px; color: #b3b3b3; font-family: \"roboto\"; font-weight: bold; font-size: "
    "12px;}QPushButton:hover { background-color: #2b2b2b; color: #ffffff;}QPushButton:pressed { background-color: "
    "#141414; color: #4C4C4C;}QPushButton:disabled { border-color: #111111; color: #4C4C4C; background-color: "
    "rgba(38, 38, 38, 50%);}QPushButton::menu-indicator{background: transparent;}");

// The text is translated first and upper-cased afterwards, so translations are keyed by the
// mixed-case form under the context "settings_audio".
QLabel* settingsLabel(const char* objectName, const char* text, QWidget* parent)
{
    auto* label = new QLabel(QCoreApplication::translate("settings_audio", text).toUpper(), parent);
    label->setObjectName(objectName);
    label->setMinimumSize(232, 26);
    label->setMaximumSize(250, 26);
    label->setStyleSheet(light(kLabelStyle));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QComboBox* settingsCombo(const char* objectName, int width, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setFixedSize(width, 26);
    box->setStyleSheet(light(kComboStyle));
    box->setMaxVisibleItems(10);
    auto* view = new QListView(box);
    view->setAlternatingRowColors(true);
    box->setView(view);
    return box;
}

} // namespace

settings_audio::settings_audio(QWidget* parent)
    : dj::settings_panel(dj::SETTINGS_AUDIO, parent)
{
    // One changer and one BASS registration serve the whole process, however many times the page
    // is built.
    if (!sample_changer) {
        sample_changer = new SamplerateChanger;
        BASS_SetRateChangeNotify(&sampleRateListener, nullptr);
    }
    // The about page's "RESET AUDIO SETTINGS": the registered page takes a connected
    // controller's own card (none: -1, nothing changes).
    dj::settings_about::resetAudioHook() = [] {
        // The page is looked up when the hook runs and not captured, so the hook holds no pointer
        // to a page that may be gone.
        if (auto* page = qobject_cast<settings_audio*>(dj::settings_manager::instance()->getSettingsPannel(dj::SETTINGS_AUDIO)))
            page->setCurrentOutputDevice(EasyStart::getControllerOutput(), false);
    };
    // Start values only: m_pending is replaced further down, and m_saved when open_settings or
    // apply_settings copies the pending set into it.
    m_pending.latency = -1;
    m_saved.latency = -1;
    // Queued signals copy their arguments through the meta-type system, so both types are
    // registered before any such signal can be sent.
    qRegisterMetaType<QSharedPointer<AudioDevice>>("QSharedPointer<AudioDevice >");
    qRegisterMetaType<std::vector<dj::audio::AudioElement>>();

    // Comes first because styling and all the reads below work on the widgets created here.
    buildForm();
    styleForm();

    // Each driver reset restarts this timer, so a burst ends in a single re-application: resets at
    // 0, 100 and 200 ms lead to one at 500 ms.
    m_resetTimer.setSingleShot(true);
    m_resetTimer.setInterval(300);
    connect(&m_resetTimer, &QTimer::timeout, this, &settings_audio::onAsioResetTimeout);
    createLatencyTickMarks();
    m_latencyPanel->hide();

    readAudioDevices();
    readAudioElements(m_elements, false);
    // The shared parameters are copied, completed by readAudioOutputParams and written back as a
    // whole, so m_pending starts out equal to them.
    cfg_sound_params params = global_settings.sound.get();
    readAudioOutputParams(params);
    global_settings.sound.update([&params](cfg_sound_params& p) { p = params; });
    m_pending = params;
    m_latencySlider->setEnabled(true);
    m_defaultOutput = settings_manager::instance()->get_property(SETTINGS_AUDIO, "default-output");
    // Without a stored choice, the text of the current card becomes the default.
    // currentDeviceLocked relies on its caller holding m_mutex, hence the lock around it here and
    // at its other uses.
    if (m_defaultOutput.isEmpty()) {
        std::lock_guard lock(m_mutex);
        m_defaultOutput = outputText(currentDeviceLocked());
    }
    // Our list of controllers with a card of their own is empty: no card is switched here.
    m_elements.reserve(kElementCapacity);
    PopulateComboSamplerate();
    // Queued even from the GUI thread: a rate the page sets itself is seen after its apply.
    connect(sample_changer, &SamplerateChanger::samplerateChanged, this, &settings_audio::onSamplerateChanged,
        Qt::QueuedConnection);

    // The keys repeat the object names set in buildForm, so a renamed widget needs its key changed
    // here as well.
    addInfo("hAudioDevice", {"Allows you to select the external audio interface. If no external audio interface is "
                             "selected, you can always select the built-in sound card as the audio device."});
    addInfo("hAudioSamplingRate",
        {"Allows you to select a sample rate according to the audio interface.", "<br>",
            "Note that higher sample rates require more CPU load.", "<br>",
            "Use the standard sample rate at 44100 Hz for best latency and performance."});
    for (const char* name : {"latencyLabel", "latencyWidget", "latencyPanelWidget"})
        addInfo(name,
            {"Lower latency allows audio to be processed more quickly, resulting in a faster response between your "
             "computer and audio hardware.",
                "<br>",
                "However, it also increases the workload on your computer. On less powerful systems, this may cause "
                "audio glitches, crackles, or dropouts."});
    addInfo("groupBox",
        {"Configure the signal path from Quvara to your audio interface.", "<br>",
            "The audio routing is usually automatically configured for all Quvara certified controllers and sound "
            "cards."});
    addInfo("_monoOutputsCheckBox", {"Allows you to configure the outputs as mono signals"});
    addInfo("_addOutputsPushButton", {"Add Output routing"});
    addInfo("hAudioSendMaster",
        {"Allows duplicating the MASTER signal to another sound card, computer speakers, or virtual sound card.",
            "<br>",
            "Helpful if you want to use your controller preview at the same time that your laptop speakers or to "
            "send the master signal to streaming software."});
    addInfo("_inputsGroupBox",
        {"Configure the signal path from your audio interface to Quvara, to play a Microphone or a Line source "
         "through a Quvara virtual deck."});
    addInfo("_monoInputsCheckBox", {"Allows you to configure the inputs as mono signals"});
    addInfo("_addInputsPushButton", {"Add Input routing"});
}

settings_audio::~settings_audio()
{
    // Rows go before the elements because they were given pointers into that vector.
    removeAllRows();
    m_elements.clear();
}

// Creates the widgets from top to bottom and connects them once all of them exist, since several
// handlers reach for controls other than the one that changed.
void settings_audio::buildForm()
{
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setStyleSheet(light("QWidget { background: #262626;} QScrollArea { border: 0px;}"));
    m_scrollContent = new QWidget;
    m_scrollArea->setWidget(m_scrollContent);
    m_scrollArea->setWidgetResizable(true);
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(m_scrollArea);

    auto* top = new QVBoxLayout(m_scrollContent);
    top->setObjectName("verticalLayout_6");
    top->setContentsMargins(30, 0, 30, 0);
    top->setSpacing(0);
    auto* grid = new QGridLayout;
    grid->setObjectName("gridLayout");
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    top->addLayout(grid);

    // The layout is handed back through the reference argument for the caller to fill. The event
    // filter lets the page see events of the whole line, not just those of its controls.
    auto lineWidget = [this](const char* name, QHBoxLayout*& layout) {
        auto* w = new QWidget(m_scrollContent);
        w->setObjectName(name);
        w->installEventFilter(this);
        layout = new QHBoxLayout(w);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        return w;
    };
    QHBoxLayout* deviceLayout = nullptr;
    QWidget* device = lineWidget("hAudioDevice", deviceLayout);
    m_audioDeviceLabel = settingsLabel("audioDeviceLabel", "Audio Device:", device);
    m_audioDeviceBox = settingsCombo("_audioDeviceComboBox", 245, device);
    m_audioDeviceBox->setMinimumHeight(26);
    deviceLayout->addWidget(m_audioDeviceLabel);
    deviceLayout->addWidget(m_audioDeviceBox);
    deviceLayout->addStretch(1);
    device->setFixedHeight(50);
    grid->addWidget(device, 0, 0, 1, 4);

    QHBoxLayout* rateLayout = nullptr;
    QWidget* rate = lineWidget("hAudioSamplingRate", rateLayout);
    m_samplerateLabel = settingsLabel("label_samplerate", "Sampling Rate:", rate);
    m_samplerateBox = settingsCombo("combobox_samplerate", 155, rate);
    auto* rowDelegate = new RowHeightDelegate(m_samplerateBox);
    m_samplerateBox->setItemDelegate(rowDelegate);
    rateLayout->addWidget(m_samplerateLabel);
    rateLayout->addWidget(m_samplerateBox);
    rateLayout->addStretch(1);
    rate->setFixedHeight(50);
    grid->addWidget(rate, 1, 0, 1, 4);

    m_latencyLabel = settingsLabel("latencyLabel", "Latency:", m_scrollContent);
    m_latencyLabel->installEventFilter(this);
    grid->addWidget(m_latencyLabel, 2, 0, Qt::AlignTop);
    m_latencyWidget = new QWidget(m_scrollContent);
    m_latencyWidget->setObjectName("latencyWidget");
    m_latencyWidget->setMinimumWidth(55);
    m_latencyWidget->installEventFilter(this);
    m_latencyLayout = new QVBoxLayout(m_latencyWidget);
    m_latencyLayout->setObjectName("horizontalLayout_5");
    m_latencyLayout->setSpacing(2);
    m_latencySlider = new QSlider(Qt::Horizontal, m_latencyWidget);
    m_latencySlider->setObjectName("_latencyHorizontalSlider");
    m_latencySlider->setMinimumWidth(245);
    m_latencySlider->setMaximumWidth(245);
    m_latencyLayout->addWidget(m_latencySlider);
    m_currentLatencyLabel = new QLabel(tr("20 ms"), m_latencyWidget);
    m_currentLatencyLabel->setObjectName("_currentLatencyLabel");
    m_latencyLayout->addWidget(m_currentLatencyLabel);
    grid->addWidget(m_latencyWidget, 2, 2);
    m_latencyPanel = new QWidget(m_scrollContent);
    m_latencyPanel->setObjectName("latencyPanelWidget");
    auto* panelLayout = new QHBoxLayout(m_latencyPanel);
    panelLayout->setSpacing(12);
    m_controlPanelButton = new QPushButton(tr("Open Driver Panel"), m_latencyPanel);
    m_controlPanelButton->setObjectName("_showControlPanelPushButton");
    // UpdateUI enables it when the first element's device is of type AUDIO_DEVICE_DRIVER1.
    m_controlPanelButton->setEnabled(false);
    m_latencyHintLabel = new QLabel(tr("Use device driver panel to adjust buffer size."), m_latencyPanel);
    m_latencyHintLabel->setObjectName("latencyPanelHintLabel");
    m_latencyHintLabel->setWordWrap(true);
    panelLayout->addWidget(m_controlPanelButton);
    panelLayout->addWidget(m_latencyHintLabel);
    grid->addWidget(m_latencyPanel, 2, 3);

    // One recipe for the output and the input box. The check box, the add button and the list that
    // takes the rows go out through the reference arguments into members. The list sits in a
    // scroll area, so additional rows scroll and do not stretch the box.
    auto group = [this](const char* name, const QString& title, const char* monoName, const char* addName,
                     const char* listName, SvgCheckBox*& mono, SvgButton*& add, QWidget*& list) {
        auto* box = new QGroupBox(title, m_scrollContent);
        box->setObjectName(name);
        box->setAlignment(Qt::AlignCenter);
        box->installEventFilter(this);
        auto* row = new QHBoxLayout(box);
        auto* column = new QVBoxLayout;
        mono = new SvgCheckBox(box);
        mono->setObjectName(monoName);
        mono->setText(tr("Mono                  "));
        mono->setFixedSize(140, 17);
        mono->installEventFilter(this);
        add = new SvgButton(box);
        add->setObjectName(addName);
        add->setFixedSize(22, 22);
        add->installEventFilter(this);
        column->addWidget(mono);
        column->addWidget(add);
        column->addStretch(1);
        row->addLayout(column);
        auto* scroll = new QScrollArea(box);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        list = new QWidget;
        list->setObjectName(listName);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        rows->setAlignment(Qt::AlignTop);
        scroll->setWidget(list);
        row->addWidget(scroll, 1);
        return box;
    };
    m_outputsGroup = group("groupBox", tr("Output"), "_monoOutputsCheckBox", "_addOutputsPushButton",
        "Oscrollareawidget", m_monoOutputs, m_addOutputs, m_outputsList);
    m_outputsGroup->setFixedHeight(183);
    top->addWidget(m_outputsGroup);
    top->addSpacing(10);

    QHBoxLayout* sendLayout = nullptr;
    QWidget* send = lineWidget("hAudioSendMaster", sendLayout);
    m_computerMixOut = new QLabel(tr("Send MASTER to computer speakers").toUpper(), send);
    m_computerMixOut->setObjectName("_computerMixOutCheckBox");
    m_computerMixOut->setMinimumSize(250, 20);
    m_masterOut = new MasterOutComboBox(send);
    m_masterOut->setObjectName("masterOutComboBox");
    m_masterOut->setFixedHeight(26);
    sendLayout->addWidget(m_computerMixOut);
    sendLayout->addWidget(m_masterOut);
    sendLayout->addStretch(1);
    top->addWidget(send);
    top->addSpacing(10);

    m_inputsGroup = group("_inputsGroupBox", tr("Input"), "_monoInputsCheckBox", "_addInputsPushButton",
        "Iscrollareawidget", m_monoInputs, m_addInputs, m_inputsList);
    m_inputsGroup->setMinimumHeight(140);
    top->addWidget(m_inputsGroup);
    top->addStretch(1);
    // The settings window's button row (info label and OK) goes below the scroll area.

    connect(m_monoOutputs, &QCheckBox::stateChanged, this, &settings_audio::onCheckbox_mono_outputs_changed);
    connect(m_monoInputs, &QCheckBox::stateChanged, this, &settings_audio::onCheckbox_mono_inputs_changed);
    connect(m_audioDeviceBox, &QComboBox::currentIndexChanged, this, &settings_audio::onCombobox_audio_device_changed);
    // This signal also fires for changes made in code, which is why PopulateComboSamplerate raises
    // m_updating while it refills the box.
    connect(m_samplerateBox, &QComboBox::currentIndexChanged, this, &settings_audio::onCombobox_samplerate_changed);
    connect(m_latencySlider, &QSlider::valueChanged, this, &settings_audio::onCombobox_latency_changed);
    connect(m_addOutputs, &SvgButton::clicked, this, &settings_audio::onAdd_audio_outputs_element);
    connect(m_addInputs, &SvgButton::clicked, this, &settings_audio::onAdd_audio_inputs_element);
    connect(m_masterOut, &QComboBox::currentIndexChanged, this, &settings_audio::onCombobox_master_out_changed);
    connect(m_controlPanelButton, &QPushButton::clicked, this, &settings_audio::onShow_control_panel);

    // Positions count from 0, so the last one is one less than the number of notches.
    m_latencySlider->setRange(0, kLatencyNotches - 1);
    m_latencySlider->setSingleStep(1);
    m_latencySlider->setPageStep(1);
    m_latencySlider->setTickInterval(1);
    m_latencySlider->setTickPosition(QSlider::TicksBelow);
    // A drag is taken over once, at its release. Keyboard and wheel steps have no release, so the
    // second connection takes those over at each change of value.
    connect(m_latencySlider, &QSlider::sliderReleased, this, &settings_audio::onLatencySlider_released);
    connect(m_latencySlider, &QSlider::valueChanged, this, [this] {
        if (!m_latencySlider->isSliderDown())
            onLatencySlider_released();
    });
}

void settings_audio::styleForm()
{
    setStyleSheet(light(" QWidget {background-color: #262626; border: 0px;}"));
    m_outputsList->setStyleSheet(light("QWidget {background-color: #262626; border: 1px solid #000000;}"));
    m_inputsList->setStyleSheet(light("QWidget {background-color: #262626; border: 1px solid #000000;}"));
    m_outputsGroup->setStyleSheet(light(kGroupStyle));
    m_inputsGroup->setStyleSheet(light(kGroupStyle));
    // A named string, unlike the inline conversions above, because the palette step edits it in
    // place.
    QString button = light(kPushButtonStyle);
    global_settings.convertStyleSheetPalette(button);
    m_controlPanelButton->setStyleSheet(button);
    for (SvgCheckBox* mono : {m_monoOutputs, m_monoInputs}) {
        mono->load(":/settings/res/settings/check_box.svg", false, 75, 0);
        mono->setDefaultText(mono->text().toUpper(), mono->text().toUpper(), 16);
    }
    for (SvgButton* add : {m_addOutputs, m_addInputs})
        add->load(":/settings/res/settings/add_sett.svg", true, false, 1.0f, true, false, false);
    QFont font("roboto");
    font.setWeight(QFont::Black);
    font.setPixelSize(11);
    font.setLetterSpacing(QFont::PercentageSpacing, 125);
    m_computerMixOut->setFont(font);
    m_computerMixOut->setStyleSheet(light("color: #b3b3b3;"));
    m_audioDeviceLabel->setFont(titleFont());
    m_samplerateLabel->setFont(titleFont());
    m_masterOut->setStyleSheet(light(kComboStyle));
}

// Empties m_rows from the end into m_spareRows. A row leaves its layout but keeps its parent
// widget, so it is still deleted together with the list that holds it.
void settings_audio::removeAllRows()
{
    // Kept hidden for the rebuild that follows.
    while (!m_rows.isEmpty()) {
        AudioElementWidget* row = m_rows.takeLast();
        if (auto* parent = row->parentWidget(); parent && parent->layout())
            parent->layout()->removeWidget(row);
        row->hide();
        m_spareRows.append(row);
    }
}

// Rebuilds the form from the stored routing and parameters, so edits that were not saved are
// dropped. It ends by emitting populateFinished.
void settings_audio::UpdateUI()
{
    if (!m_updatingUi)
        m_updatingUi = true;
    removeAllRows();
    m_elements.clear();
    // Growth within the reserved capacity does not move the elements, so the addresses handed to
    // the rows below stay valid.
    m_elements.reserve(kElementCapacity);
    readAudioOutputParams(m_pending);
    readAudioElements(m_elements, false);
    // The rate in force replaces whatever rate was just read, so the form agrees with what the
    // process uses.
    m_pending.sampleRate = global_settings.sound.get().sampleRate;
    PopulateComboSoundcard();
    PopulateComboSamplerate();
    PopulateLatencySlider();
    for (AudioElement& e : m_elements) {
        // Without the flag, ticking the box here would split or merge the routing that has just
        // been read.
        m_updating = true;
        SvgCheckBox* mono = e.device->isInput() ? m_monoInputs : m_monoOutputs;
        mono->setChecked(e.mono);
        // A card with a single channel can only be mono, so the user gets no choice.
        mono->setEnabled((e.device->isInput() ? e.device->inputChannels() : e.device->outputChannels()) != 1);
        m_updating = false;
        AddAudioElementWidget(&m_elements, &e);
    }
    if (!m_elements.empty())
        m_controlPanelButton->setEnabled(m_elements.front().device->type() == AUDIO_DEVICE_DRIVER1);
    m_addInputs->setEnabled(!input_devices.isEmpty());
    if (!m_routingNotices.isEmpty())
        emit updateInfo(m_routingNotices.join(' '));
    m_updatingUi = false;
    emit populateFinished();
}

// Adds an output on the card selected in the device box; with no selection, or a row without a
// device, nothing happens. The mono box is ignored for a card with one channel, whose element is
// mono regardless.
void settings_audio::onAdd_audio_outputs_element()
{
    const int row = m_audioDeviceBox->currentIndex();
    if (row < 0)
        return;
    AudioElement e;
    e.device = m_audioDeviceBox->itemData(row).value<AudioDevicePtr>();
    if (!e.device)
        return;
    e.mono = m_monoOutputs->isChecked() || e.device->outputChannels() == 1;
    m_elements.push_back(e);
    AddAudioElementWidget(&m_elements, &m_elements.back());
}

void settings_audio::onAdd_audio_inputs_element()
{
    const int row = m_audioDeviceBox->currentIndex();
    if (row < 0)
        return;
    const AudioDevicePtr output = m_audioDeviceBox->itemData(row).value<AudioDevicePtr>();
    // The device box holds output cards, so the input belonging to the chosen one has to be looked
    // up. Nothing is added when there is none or when it has no channels.
    const AudioDevicePtr input = relatedInputOf(output);
    if (!input || input->inputChannels() < 1)
        return;
    AudioElement e;
    e.type = AUDIO_ELEMENT_DECK1;
    e.device = input;
    e.mono = m_monoInputs->isChecked() || input->inputChannels() == 1;
    m_elements.push_back(e);
    AddAudioElementWidget(&m_elements, &m_elements.back());
}

void settings_audio::onRemove_audio_element(AudioElementWidget* row)
{
    // Elements are matched by value, so among equal ones the first is erased. The widget is
    // removed even if no element matched.
    const auto it = std::find(m_elements.begin(), m_elements.end(), row->element());
    if (it != m_elements.end())
        m_elements.erase(it);
    RemoveAudioElementWidget(row);
}

void settings_audio::RemoveAudioElementWidget(AudioElementWidget* row)
{
    if (auto* parent = row->parentWidget(); parent && parent->layout())
        parent->layout()->removeWidget(row);
    m_rows.removeOne(row);
    row->hide();
    // Deferred to the event loop because the call may come from one of the row's own signals,
    // which has to finish first.
    row->deleteLater();
}

// A ticked box splits the elements and a cleared one merges them. The flag is true when the output
// box changed and false for the input box. Changes made by the page itself end at the m_updating
// check.
void settings_audio::monoBoxChanged(const SvgCheckBox* box, bool keepInputs)
{
    if (m_updating)
        return;
    if (box->isChecked())
        split_audio_elements(keepInputs);
    else
        merge_audio_elements(keepInputs);
}

void settings_audio::onCheckbox_mono_outputs_changed(int)
{
    monoBoxChanged(m_monoOutputs, true);
}

void settings_audio::onCheckbox_mono_inputs_changed(int)
{
    monoBoxChanged(m_monoInputs, false);
}

// Refills the box with the rates the current card accepts and selects the one it runs at. Without
// a current card the box keeps its old contents. The lock is held throughout, as
// currentDeviceLocked needs it.
void settings_audio::PopulateComboSamplerate()
{
    std::lock_guard lock(m_mutex);
    m_updating = true;
    if (const AudioDevicePtr current = currentDeviceLocked()) {
        m_samplerateBox->clear();
        const QList<int> rates = acceptedRates(current.get());
        if (!rates.isEmpty()) {
            // The card's own rate; a card the audio layer does not know plays at ours.
            const int cardRate = current->nominalSampleRate();
            const int rate = cardRate > 0 ? cardRate : global_settings.sound.get().sampleRate;
            for (int accepted : rates)
                m_samplerateBox->addItem(QString::number(accepted), accepted);
            const int row = m_samplerateBox->findData(rate);
            if (row >= 0)
                m_samplerateBox->setCurrentIndex(row);
            // A rate reported by the card is kept even when the list lacks it: at 96000, with only
            // 44100 and 48000 listed, the box stays on its first entry and m_pending takes 96000.
            // Our own rate is kept only if it is listed.
            if (row >= 0 || cardRate > 0)
                m_pending.sampleRate = rate;
            // From now on the listener passes on the reports of this card alone; for an input it
            // passes on none.
            watchedSampleRateDevice.store(
                current->isInput() ? -1 : AudioDevice::GetDeviceId(current->name(), current->driver()));
        }
    }
    m_updating = false;
}

void settings_audio::onCombobox_samplerate_changed(int row)
{
    if (row < 0 || m_updating)
        return;
    const int rate = m_samplerateBox->itemData(row).toInt();
    // The rate goes into the pending set, the shared parameters, the stored property and the card
    // before the engine is asked to re-open, so whatever reads it on the way finds the new value.
    // cancel_settings can still return to the rate in m_saved.
    m_pending.sampleRate = rate;
    global_settings.sound.update([rate](cfg_sound_params& p) { p.sampleRate = rate; });
    // The card does not remember the rate: the program does (in memory until a save), so
    // every re-read of the routing keeps it.
    settings_manager::instance()->set_property(SETTINGS_AUDIO, "outputs-samplerate", QString::number(rate));
    // The card takes the rate now, not when the engine re-opens it: a refill of the box in
    // between shows the chosen rate.
    if (const AudioDevicePtr current = getCurrentOutputDevice())
        current->SetSamplingRate(rate);
    applySettingsOverride();
}

// Takes up a rate reported by the card. If it moves from 44100 to 48000 and 48000 is listed,
// selecting that row runs onCombobox_samplerate_changed, which stores the rate and informs the
// engine; the comparison with the shared rate then ends the call. An unlisted rate leaves
// m_pending as it is and goes straight on to apply_settings.
void settings_audio::onSamplerateChanged(int rate)
{
    if (m_updating)
        return;
    const int row = m_samplerateBox->findData(rate);
    if (row >= 0) {
        m_samplerateBox->setCurrentIndex(row);
        if (rate == global_settings.sound.get().sampleRate)
            return;
        m_pending.sampleRate = rate;
    }
    // Tells apply_settings that the change came from the card, so it neither checks the rate
    // against the card nor sets it there again.
    m_deviceRate = true;
    apply_settings();
    m_deviceRate = false;
}

// Sends the routing unconditionally, without the comparison that apply_settings makes first.
void settings_audio::applySettingsOverride()
{
    sendToEngine(getElements(false, true));
}

void settings_audio::sendToEngine(AudioElements elements)
{
    // Set before the emit because a directly connected receiver may finish, and clear it again,
    // before emit returns. While it is set, onAsioDriverReset ignores resets.
    m_applying = true;
    // Copied before the list is moved into the signal. Together with the rate it lets
    // apply_settings see whether the engine already has the current routing.
    m_sentElements = elements;
    m_sentRate = global_settings.sound.get().sampleRate;
    emit settings_audio_changed(std::move(elements));
}

void settings_audio::onOutputsSettingsApplied()
{
    m_applying = false;
    // Refilling the slider during a drag would pull the handle away from the user, so it waits.
    if (getCurrentOutputDevice() && !m_latencySlider->isSliderDown())
        PopulateLatencySlider();
}

// Takes effect at once, without waiting for apply_settings: the routing is stripped of duplicates,
// saved and sent. Item data of -1 belongs to the "Off" row and is stored as "no".
void settings_audio::onCombobox_master_out_changed(int row)
{
    if (row < 0 || !m_masterOut)
        return;
    setBuiltInAudioDevice(m_masterOut->itemText(row));
    m_elements = removeDuplicates(m_elements);
    // A copy is passed, so rebuilding the member list cannot disturb the argument while it is
    // being read.
    rebuildRows(AudioElements(m_elements));
    saveAudioElements(m_elements);
    settings_manager::instance()->set_property(
        SETTINGS_AUDIO, "internal-soundcard-mix-out", m_masterOut->itemData(row).toInt() == -1 ? "no" : "yes");
    settings_manager::instance()->modifyWhileActive();
    applySettingsOverride();
}

void settings_audio::open_settings()
{
    // The refresh comes first so that the copies below match what the form shows; apply_settings
    // measures changes against them.
    UpdateUI();
    m_savedElements = m_elements;
    m_saved = m_pending;
    m_savedOutput = m_currentOutput;
}

void settings_audio::close_settings() { }

// Takes over what the form holds. It removes duplicates, supplies a default element when none is
// left, and returns early when nothing differs from the saved copies. Otherwise it settles the
// rate with the card, saves, renews the copies and sends the engine only what it does not have
// yet. Every way out returns true.
bool settings_audio::apply_settings()
{
    // Read before setBuiltInAudioDevice, so the comparison below can notice that another card was
    // picked for the master copy.
    const AudioDevicePtr before = m_builtIn;
    const int masterRow = m_masterOut ? m_masterOut->currentIndex() : 0;
    if (m_masterOut)
        setBuiltInAudioDevice(m_masterOut->currentText());
    // True when the popup had opened test outputs. In that case the routing is sent again even if
    // the user changed nothing.
    const bool prepared = m_masterOut ? m_masterOut->deleteDelegates(true) : false;
    const size_t count = m_elements.size();
    m_elements = removeDuplicates(m_elements);
    if (m_elements.size() != count)
        rebuildRows(AudioElements(m_elements));
    if (m_elements.empty()) {
        AudioElement e;
        const auto device = AudioDevicePtr::create();
        device->setToDefaultOutput();
        // The listed object of that card, so the element is the card's own.
        for (const auto& d : output_devices)
            if (d->name() == device->name() && d->driver() == device->driver())
                e.device = d;
        // When the default card is not among the listed ones, the built-in card stands in, then
        // the first listed card, and with an empty list the object just created.
        if (!e.device)
            e.device = g_built_audio ? g_built_audio : (output_devices.isEmpty() ? device : output_devices.first());
        e.mono = e.device->outputChannels() == 1;
        m_elements.push_back(e);
        AddAudioElementWidget(&m_elements, &m_elements.back());
        // Keeps the check box from splitting or merging the element that was just added.
        m_updating = true;
        m_monoOutputs->setChecked(e.mono);
        m_updating = false;
    }
    auto* s = settings_manager::instance();
    const bool mixOutStored = s->get_property(SETTINGS_AUDIO, "internal-soundcard-mix-out") == QLatin1String("yes");
    // Notices only switching on or off: row 0 with "yes" stored is a change, row 2 with "yes"
    // stored is not. A move from one card to another shows up in the comparison of before and
    // m_builtIn.
    const bool mixOutChanged = (masterRow != 0) != mixOutStored;
    const AudioDevicePtr builtIn = getBuiltInAudioDevice(true);
    const bool unchanged = m_savedElements == m_elements && m_saved == m_pending && !mixOutChanged
        && before == m_builtIn;
    if (unchanged) {
        const bool masterRenamed = builtIn && builtIn->displayName() != s->get_property(SETTINGS_AUDIO, "default-master");
        // An otherwise unchanged page is still saved when the master copy is on and its card's
        // name differs from the stored one.
        if (!masterRenamed || !mixOutStored) {
            if (prepared)
                applySettingsOverride();
            return true;
        }
    }
    // A rate the card refuses is not kept: the box and the process-wide rate show one it
    // accepts, and the info line says so.
    if (const AudioDevicePtr current = getCurrentOutputDevice(); current && !m_deviceRate) {
        const int accepted = deviceRateToAccepted(current, m_pending.sampleRate);
        if (accepted != m_pending.sampleRate) {
            emit updateInfo(tr("The sound card does not accept %1 Hz: it plays at %2 Hz.")
                                .arg(m_pending.sampleRate)
                                .arg(accepted));
            m_pending.sampleRate = accepted;
            // If 96000 was pending and 48000 came back, the box moves to 48000. The flag stops
            // that move from running onCombobox_samplerate_changed, which would send the routing
            // before it has been saved.
            m_updating = true;
            m_samplerateBox->setCurrentIndex(m_samplerateBox->findData(accepted));
            m_updating = false;
        }
        // Saved at once, not when the card reports its new rate: the card does not keep a
        // rate, and its report may equal the rate in force and save nothing.
        current->SetSamplingRate(m_pending.sampleRate);
    }
    saveAudioElements(m_elements);
    global_settings.sound.update([this](cfg_sound_params& p) { p = m_pending; });
    saveAudioOutputParams(m_pending);
    s->set_property(SETTINGS_AUDIO, "internal-soundcard-mix-out", masterRow != 0 ? "yes" : "no");
    s->modifyWhileActive();
    // With the copies renewed, a second apply finds nothing to do and a later cancel returns to
    // this state, not to the one at opening.
    m_savedElements = m_elements;
    m_saved = m_pending;
    // What the user confirmed is heard now, not at some later change; what the engine
    // plays already is not sent again, so its outputs are not rebuilt for nothing.
    if (getElements(false, false) != m_sentElements || global_settings.sound.get().sampleRate != m_sentRate)
        applySettingsOverride();
    return true;
}

// Returns to the copies made by open_settings or by the last apply_settings that saved. The engine
// hears of it only if test outputs had been opened or the rate has to be taken back.
void settings_audio::cancel_settings()
{
    bool prepared = m_masterOut ? m_masterOut->deleteDelegates(true) : false;
    m_elements = m_savedElements;
    m_elements.reserve(kElementCapacity);
    m_pending = m_saved;
    // A rate picked in the box is in force before any apply, so it needs undoing here: opened at
    // 44100 and switched to 48000, the shared parameters and the stored property both go back to
    // 44100.
    if (m_saved.sampleRate != global_settings.sound.get().sampleRate) {
        const int rate = m_saved.sampleRate;
        global_settings.sound.update([rate](cfg_sound_params& p) { p.sampleRate = rate; });
        settings_manager::instance()->set_property(SETTINGS_AUDIO, "outputs-samplerate", QString::number(rate));
        prepared = true; // the engine plays at the rate of open again
    }
    {
        // The current output and the default text derived from it change under one lock, which
        // currentDeviceLocked also needs.
        std::lock_guard lock(m_mutex);
        m_currentOutput = m_savedOutput;
        if (const AudioDevicePtr current = currentDeviceLocked())
            m_defaultOutput = outputText(current);
    }
    if (prepared)
        applySettingsOverride();
}

void settings_audio::onApply_audio_settings()
{
    apply_settings();
    // Reads everything back after the apply, so the form shows what was stored.
    UpdateUI();
}

void settings_audio::onAsioDriverReset()
{
    // Resets that arrive while the engine is still applying a routing are dropped, so that they do
    // not start another round.
    if (m_applying)
        return;
    const AudioDevicePtr current = getCurrentOutputDevice();
    // Only the card in use matters: a reset from another device, or a plain call without a sender,
    // does not start the timer.
    if (current && sender() == current.get())
        m_resetTimer.start();
}

void settings_audio::onAsioResetTimeout()
{
    const AudioDevicePtr current = getCurrentOutputDevice();
    // Asked again because the card may have been changed or closed during the 300 ms wait.
    if (current && current->isOutputDeviceActive())
        applySettingsOverride();
}

// With refresh set, the whole page is rebuilt first, which drops unsaved edits as UpdateUI does.
QComboBox* settings_audio::getAudioDeviceCombobox(bool refresh)
{
    if (refresh)
        UpdateUI();
    return m_audioDeviceBox;
}

void settings_audio::setIsUpdatingUi(bool value)
{
    // Repeating the current value is silent; populateFinished is emitted only on the step from
    // true to false.
    if (value == m_updatingUi)
        return;
    m_updatingUi = value;
    if (!value)
        emit populateFinished();
}

MasterOutComboBox* settings_audio::getMasterCombobox() const
{
    return m_masterOut.data();
}

void settings_audio::deleteBox()
{
    // The guarded pointer turns null when the box is destroyed, which is what the checks of
    // m_masterOut in the other methods test for.
    delete m_masterOut.data();
}

// Stretches each group's title bar over the full width by padding it on the right: with a group
// 700 pixels wide and a title measured at 80, the padding is 620. It is worked out again at each
// resize.
void settings_audio::resizeEvent(QResizeEvent* event)
{
    dj::settings_panel::resizeEvent(event);
    // Runs once, after styleForm has set the sheets. The stored base sheets hold no padding rule,
    // so each resize appends one to a fresh copy; building on the current sheet would pile them
    // up.
    if (m_outputTitleWidth == 0 && m_inputTitleWidth == 0) {
        const QFontMetrics metrics(m_outputsGroup->font());
        const QString margin = QString("QGroupBox{ margin-top: %1px; }").arg(metrics.height() + 16);
        m_outputTitleWidth = metrics.horizontalAdvance(m_outputsGroup->title()) + 20;
        m_inputTitleWidth = QFontMetrics(m_inputsGroup->font()).horizontalAdvance(m_inputsGroup->title()) + 20;
        m_outputGroupStyle = m_outputsGroup->styleSheet() + margin;
        m_inputGroupStyle = m_inputsGroup->styleSheet() + margin;
    }
    m_outputsGroup->setStyleSheet(m_outputGroupStyle
        + QString("QGroupBox::title{ padding-right: %1px; }").arg(m_outputsGroup->width() - m_outputTitleWidth));
    m_inputsGroup->setStyleSheet(m_inputGroupStyle
        + QString("QGroupBox::title{ padding-right: %1px; }").arg(m_inputsGroup->width() - m_inputTitleWidth));
}

void settings_audio::showEvent(QShowEvent* event)
{
    dj::settings_panel::showEvent(event);
    // Runs at each show event, so one session can report the page several times.
    dj::reportUsagePageShown(QStringLiteral("settings_audio"));
}

} // namespace dj::audio
