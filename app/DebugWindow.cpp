/*
 * Offers a tabbed panel of plain controls for driving the engine and watching its answers. A
 * change by the user runs a slot that turns the control into an action, a channel and a number and
 * emits do_action, which the constructor connects to the engine. In the other direction the
 * engine's signals set the controls, with m_updating raised during property updates so that a
 * change is not sent back as a new action. The scratch tab instead writes two shared variables
 * directly. Channels 1 to 4 are decks A to D; 0 serves the master clock and settings without a
 * deck.
 */
#include "app/DebugWindow.h"

#include "audio/control/BassControl.h"
#include "audio/deck/Scratcher.h"
#include "core/AudioRecords.h"
#include "core/global_settings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using dj::UIActionEnum;

namespace {

constexpr const char* kGreen = "QLabel { background-color : #008000; color : #ffffff; }";
constexpr const char* kRed = "QLabel { background-color : #ff0000; color : #ffffff; }";
// Indexed by channel, as m_bpm and m_master are: 0 is the master clock and 1 to 4 are the decks.
const char* const kDeckNames[] = {"Master clock", "Deck A", "Deck B", "Deck C", "Deck D"};

// The theme conversion runs at each call, so a label keeps the colours of its last update until
// the next one sets them again.
QString labelStyle(bool on)
{
    return dj::global_settings.convertStyleSheetIfLightTheme(on ? kGreen : kRed);
}

// The boolean at the start of a value: a plain value or the first of a list.
bool leadingBool(const QVariant& value)
{
    // An empty list counts as false: value(0) then gives an invalid QVariant, whose toBool is
    // false.
    if (value.metaType().id() == QMetaType::QVariantList)
        return value.toList().value(0).toBool();
    return value.toBool();
}

} // namespace

// The tabs are built before the engine is connected, because the receiving slots use the controls
// without a null check. Order matters again further down: refresh_ui goes out after both
// directions are joined, so that whatever the engine emits in response finds the slots connected.
DebugWindow::DebugWindow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("DebugWindow");
    resize(432, 527);
    auto* layout = new QVBoxLayout(this);
    auto* outer = new QTabWidget(this);
    auto* performance = new QTabWidget;
    performance->addTab(buildSnapTab(), "Snap");
    performance->addTab(build4DeckTab(), "4 deck");
    performance->addTab(buildSyncTab(), "Sync");
    performance->addTab(buildSamplerTab(), "Sampler");
    performance->addTab(buildSlicerTab(), "Slicer");
    performance->addTab(buildLoopTab(), "Loop");
    outer->addTab(performance, "Performance");
    outer->addTab(buildScratchTab(), "Scratch");
    layout->addWidget(outer);
    retranslateUi();
    setAttribute(Qt::WA_DeleteOnClose);

    // This may be null; the panel then still opens, but its actions reach no engine and only the
    // scratch tab has an effect.
    if (auto* engine = dj::audio::BassControl::instanceIfCreated()) {
        connect(this, &DebugWindow::do_action, engine, &dj::audio::BassControl::received_ui_action);
        connect(engine, &dj::audio::BassControl::send_audio_property_changed, this,
            &DebugWindow::received_audio_property_changed);
        connect(engine, &dj::audio::BassControl::send_audio_position_changed, this,
            &DebugWindow::received_audio_position_changed);
    }
    send(UIActionEnum::refresh_ui, 0, dj::control_value(dj::CONTROL_AUTO, 0.0));

    if (QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        move(area.width() - width(), area.height() - height());
    }
}

// Covers only the title; the tab and control texts are plain literals set while the tabs are
// built.
void DebugWindow::retranslateUi()
{
    setWindowTitle(QCoreApplication::translate("DebugWindow", "DebugWindow"));
}

// The one place that emits do_action. Slots that must set pressed or temporary on the value call
// it directly; the others go through sendSet.
void DebugWindow::send(UIActionEnum action, int channel, dj::control_value value)
{
    emit do_action(action, channel, value);
}

void DebugWindow::sendSet(UIActionEnum action, int channel, double number)
{
    send(action, channel, dj::control_value::set(number));
}

QWidget* DebugWindow::buildSnapTab()
{
    auto* tab = new QWidget;
    auto* form = new QFormLayout(tab);
    m_snap = new QComboBox;
    // The number is kept as item data, so the slot reads 0.125 for "1/ 8" without parsing the
    // text; "disabled" carries 0.
    const QList<QPair<const char*, double>> sizes {{"1", 1}, {"1/ 2", 0.5}, {"1/ 4", 0.25}, {"1/ 8", 0.125},
        {"1/16", 0.0625}, {"1/32", 0.03125}, {"disabled", 0}};
    for (const auto& [text, number] : sizes)
        m_snap->addItem(text, number);
    form->addRow("Snap", m_snap);
    m_quantization = new QCheckBox("Quantization enabled");
    form->addRow(m_quantization);
    // Connected only after the box is filled: adding the first item to an empty combo box selects
    // it and emits currentIndexChanged, which would otherwise send a snap size nobody chose.
    connect(m_snap, &QComboBox::currentIndexChanged, this, &DebugWindow::snapSizeInBeatsComboboxChanged);
    connect(m_quantization, &QCheckBox::stateChanged, this, &DebugWindow::quantizationCheckBoxToggled);
    return tab;
}

QWidget* DebugWindow::build4DeckTab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* sources = new QGroupBox("Crossfader sources left and right");
    auto* grid = new QGridLayout(sources);
    // One row per deck, with the left source in column 0 and the right in column 1. The array
    // index is the channel minus one.
    for (int deck = 0; deck < 4; ++deck) {
        const QString name(QChar('A' + deck));
        m_xfLeft[size_t(deck)] = new QCheckBox(name);
        m_xfRight[size_t(deck)] = new QCheckBox(name);
        grid->addWidget(m_xfLeft[size_t(deck)], deck, 0);
        grid->addWidget(m_xfRight[size_t(deck)], deck, 1);
        connect(m_xfLeft[size_t(deck)], &QCheckBox::stateChanged, this, &DebugWindow::crossfaderSourceButtonToggled);
        connect(m_xfRight[size_t(deck)], &QCheckBox::stateChanged, this, &DebugWindow::crossfaderSourceButtonToggled);
    }
    layout->addWidget(sources);
    // Index 0 is deck C and 1 is deck D, so the channel is the index plus 3. m_banks takes the
    // deck first and the bank second.
    for (int i = 0; i < 2; ++i) {
        auto* group = new QGroupBox(i == 0 ? "Deck C" : "Deck D");
        auto* box = new QVBoxLayout(group);
        m_pfl[size_t(i)] = new QCheckBox("PFL");
        m_banks[size_t(i)][0] = new QCheckBox("Apply effect bank 1");
        m_banks[size_t(i)][1] = new QCheckBox("Apply effect bank 2");
        box->addWidget(m_pfl[size_t(i)]);
        box->addWidget(m_banks[size_t(i)][0]);
        box->addWidget(m_banks[size_t(i)][1]);
        layout->addWidget(group);
    }
    // These slots have their channel and number fixed in the DEBUG_WINDOW_SLOT table, so each box
    // must be connected to the slot of its own deck and bank.
    connect(m_pfl[0], &QCheckBox::stateChanged, this, &DebugWindow::PFLDeckCButtonToggled);
    connect(m_pfl[1], &QCheckBox::stateChanged, this, &DebugWindow::PFLDeckDButtonToggled);
    connect(m_banks[0][0], &QCheckBox::stateChanged, this, &DebugWindow::bank1DeckCButtonToggled);
    connect(m_banks[1][0], &QCheckBox::stateChanged, this, &DebugWindow::bank1DeckDButtonToggled);
    connect(m_banks[0][1], &QCheckBox::stateChanged, this, &DebugWindow::bank2DeckCButtonToggled);
    connect(m_banks[1][1], &QCheckBox::stateChanged, this, &DebugWindow::bank2DeckDButtonToggled);
    return tab;
}

QWidget* DebugWindow::buildSyncTab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    for (int channel = 0; channel <= 4; ++channel) {
        auto* group = new QGroupBox(kDeckNames[channel]);
        auto* form = new QFormLayout(group);
        m_bpm[size_t(channel)] = new QLineEdit(channel == 0 ? "60" : "");
        form->addRow("Current BPM", m_bpm[size_t(channel)]);
        m_master[size_t(channel)] = new QCheckBox("Set as Master clock");
        form->addRow(m_master[size_t(channel)]);
        connect(m_master[size_t(channel)], &QCheckBox::stateChanged, this, &DebugWindow::setMasterClockButtonToggled);
        // Channel 0 has no sync button, status labels or beat bar. Index 0 of m_sync, m_deckSync,
        // m_syncStatus and m_beat gets no widget here, so code that uses those arrays starts from
        // 1.
        if (channel == 0) {
            m_autoMaster = new QCheckBox("Auto master selection");
            form->addRow(m_autoMaster);
            connect(m_autoMaster, &QCheckBox::stateChanged, this, &DebugWindow::masterDeckAutoSelectionCheckBoxToggled);
        } else {
            m_sync[size_t(channel)] = new QPushButton("Sync");
            m_deckSync[size_t(channel)] = new QLabel("Deck sync: yes");
            m_syncStatus[size_t(channel)] = new QLabel("Sync status: yes");
            m_beat[size_t(channel)] = new QProgressBar;
            // received_audio_position_changed scales the beat progress to this range; change both
            // together.
            m_beat[size_t(channel)]->setRange(0, 1000);
            form->addRow(m_sync[size_t(channel)]);
            form->addRow(m_deckSync[size_t(channel)]);
            form->addRow(m_syncStatus[size_t(channel)]);
            form->addRow(m_beat[size_t(channel)]);
            connect(m_sync[size_t(channel)], &QPushButton::clicked, this, &DebugWindow::syncToMasterButtonToggled);
        }
        layout->addWidget(group);
    }
    return tab;
}

QWidget* DebugWindow::buildSamplerTab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    for (int i = 0; i < 2; ++i) {
        auto* group = new QGroupBox(i == 0 ? "Deck C" : "Deck D");
        auto* form = new QFormLayout(group);
        for (int box = 0; box < 4; ++box) {
            auto* combo = new QComboBox;
            m_sampleBoxes[size_t(i)][size_t(box)] = combo;
            form->addRow(QString::number(box + 1), combo);
            // Connected while still empty, since the box is filled only by the AUDIO_SAMPLES case,
            // where m_updating keeps the slot silent.
            connect(combo, &QComboBox::currentIndexChanged, this, &DebugWindow::deckSamplerFilelistComboBoxChanged);
        }
        m_samplerEnabled[size_t(i)] = new QCheckBox("Sampler Enabled");
        form->addRow(m_samplerEnabled[size_t(i)]);
        auto* quantization = new QGroupBox("Quantization");
        auto* quantizationForm = new QFormLayout(quantization);
        m_samplerQuantization[size_t(i)] = new QCheckBox("Enabled");
        m_samplerQuantizationSize[size_t(i)] = new QComboBox;
        // These sizes are powers of two, which a double holds exactly; the
        // AUDIO_SAMPLER_QUANTIZATION_SIZE case relies on that when it compares with ==.
        const QList<QPair<const char*, double>> sizes {
            {"1/ 4", 0.25}, {"1/ 2", 0.5}, {"1", 1}, {"2", 2}, {"4", 4}, {"8", 8}, {"16", 16}, {"32", 32}};
        for (const auto& [text, number] : sizes)
            m_samplerQuantizationSize[size_t(i)]->addItem(text, number);
        quantizationForm->addRow(m_samplerQuantization[size_t(i)]);
        quantizationForm->addRow(m_samplerQuantizationSize[size_t(i)]);
        form->addRow(quantization);
        layout->addWidget(group);
    }
    connect(m_samplerEnabled[0], &QCheckBox::stateChanged, this, &DebugWindow::deckCSamplerEnabledCheckBoxToggled);
    connect(m_samplerEnabled[1], &QCheckBox::stateChanged, this, &DebugWindow::deckDSamplerEnabledCheckBoxToggled);
    connect(m_samplerQuantization[0], &QCheckBox::stateChanged, this,
        &DebugWindow::deckCSamplerQuantizationCheckBoxToggled);
    connect(m_samplerQuantization[1], &QCheckBox::stateChanged, this,
        &DebugWindow::deckDSamplerQuantizationCheckBoxToggled);
    // Comes after the loop has filled both boxes, so the automatic selection of the first item
    // sends nothing.
    connect(m_samplerQuantizationSize[0], &QComboBox::currentIndexChanged, this,
        &DebugWindow::deckCSamplerQuantizationSizeChanged);
    connect(m_samplerQuantizationSize[1], &QComboBox::currentIndexChanged, this,
        &DebugWindow::deckDSamplerQuantizationSizeChanged);
    return tab;
}

QWidget* DebugWindow::buildSlicerTab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    for (int deck = 0; deck < 2; ++deck) {
        auto* group = new QGroupBox(deck == 0 ? "Deck A" : "Deck B");
        auto* grid = new QGridLayout(group);
        m_slicer[size_t(deck)] = new QCheckBox("Toggle slicer");
        grid->addWidget(m_slicer[size_t(deck)], 0, 0, 1, 8);
        for (int slice = 0; slice < 8; ++slice) {
            auto* button = new QPushButton(QString::number(slice + 1));
            // Checkable, so one click presses the slice and the next releases it. The toggled
            // signal also fires when an engine report calls setChecked, and loopSlicePressed drops
            // those through m_updating.
            button->setCheckable(true);
            m_slices[size_t(deck)][size_t(slice)] = button;
            grid->addWidget(button, 1, slice);
            connect(button, &QPushButton::toggled, this, &DebugWindow::loopSlicePressed);
        }
        layout->addWidget(group);
    }
    connect(m_slicer[0], &QCheckBox::stateChanged, this, &DebugWindow::slicerDeckAButtonToggled);
    connect(m_slicer[1], &QCheckBox::stateChanged, this, &DebugWindow::slicerDeckBButtonToggled);
    return tab;
}

QWidget* DebugWindow::buildLoopTab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    for (int deck = 0; deck < 2; ++deck) {
        auto* group = new QGroupBox(deck == 0 ? "Deck A CUE+LOOP" : "Deck B CUE+LOOP");
        auto* grid = new QGridLayout(group);
        for (int number = 0; number < 8; ++number) {
            auto* button = new QPushButton(QString::number(number + 1));
            m_cueLoops[size_t(deck)][size_t(number)] = button;
            grid->addWidget(button, 0, number);
            // The pressed signal fires as the button goes down, so the action does not wait for
            // the release as it would with clicked.
            connect(button, &QPushButton::pressed, this, &DebugWindow::cueLoopPressed);
        }
        layout->addWidget(group);
    }
    return tab;
}

// Starts from the values in force and connects the spin boxes only after setValue. Clamping to the
// range is therefore not written back on opening: a stored speed of 200 would show as 100 and stay
// 200 until the user edits it.
QWidget* DebugWindow::buildScratchTab()
{
    auto* tab = new QWidget;
    auto* form = new QFormLayout(tab);
    auto* speed = new QDoubleSpinBox;
    speed->setRange(0.1, 100.0);
    speed->setValue(dj::audio::SCRATCH_MAX_SPEED.load());
    speed->setToolTip("Range:  0.1 - 100.0 Default: 16");
    auto* smoothness = new QSpinBox;
    smoothness->setRange(1, 100000);
    smoothness->setValue(int(dj::audio::SMOOTH_BUFFER_SIZE.load()));
    smoothness->setToolTip("Range:  1 - 100000 Default: 2000");
    form->addRow("Scratch speed", speed);
    form->addRow("Scratch smoothness", smoothness);
    connect(speed, &QDoubleSpinBox::valueChanged, this, &DebugWindow::speedChanged);
    connect(smoothness, &QSpinBox::valueChanged, this, &DebugWindow::smoothnessChanged);
    return tab;
}

// An ignored close event makes close() return false and keeps the window on screen, so
// WA_DeleteOnClose does not delete it either.
void DebugWindow::closeEvent(QCloseEvent* event)
{
    event->ignore(); // the panel stays until its owner destroys it
}

// The spin box starts at 1, so the conversion to unsigned never meets a negative number.
void DebugWindow::smoothnessChanged(int value)
{
    dj::audio::SMOOTH_BUFFER_SIZE.store(unsigned(value));
}

void DebugWindow::speedChanged(double value)
{
    dj::audio::SCRATCH_MAX_SPEED.store(value);
}

// Shows the base tempo times the pitch factor: 120 with a factor of 1.05 gives 126. Both parts are
// kept per deck because they arrive in separate reports, and either one refreshes the field.
void DebugWindow::showBpm(int channel)
{
    m_bpm[size_t(channel)]->setText(QString::number(m_baseBpm[size_t(channel)] * m_pitch[size_t(channel)]));
}

// Copies one engine report into the matching controls. Setting a check box or combo box emits its
// change signal at once, inside this call, so m_updating is up for the whole switch and the slots
// that test it send nothing. Reports for a channel the controls do not cover are dropped by the
// range tests.
void DebugWindow::received_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value)
{
    m_updating = true;
    const bool deck = channel >= 1 && channel <= 4;
    const bool deckCD = channel == 3 || channel == 4;
    // Wraps round to a huge index for channels below 3, so use it only behind deckCD.
    const size_t cd = size_t(channel - 3);
    switch (property) {
    case dj::AUDIO_MASTER_DECK:
        if (channel >= 0 && channel <= 4) {
            // Checks one box and clears the other four, so a single master is shown, whatever was
            // checked before.
            for (int i = 0; i <= 4; ++i)
                m_master[size_t(i)]->setChecked(i == channel);
        }
        break;
    case dj::AUDIO_PITCH: {
        // One report carries all four decks, so the channel is not looked at. The blocks are read
        // by deck number, from 1 to 4.
        const auto pitch = value.value<dj::FullPitchInfo>();
        for (int d = 1; d <= 4; ++d) {
            m_pitch[size_t(d)] = pitch.blocks[size_t(d)].pitchFactor;
            m_baseBpm[size_t(d)] = pitch.blocks[size_t(d)].baseBpm;
            showBpm(d);
        }
        break;
    }
    case dj::AUDIO_BPM_RESULTS:
        if (deck) {
            // Replaces only the base tempo; the pitch factor of the last AUDIO_PITCH report stays
            // in force.
            m_baseBpm[size_t(channel)] = value.value<dj::AUDIOBPMResults>().bpm;
            showBpm(channel);
        }
        break;
    case dj::AUDIO_SAMPLES:
        if (deckCD) {
            const auto samplers = value.value<dj::AUDIODeckSamplersInfo>();
            // Stops at the shorter of the four boxes and the reported entries; boxes without an
            // entry keep their old content.
            for (int slot = 0; slot < 4 && slot < samplers.entries.size(); ++slot) {
                const dj::AUDIOSamplerSlotInfo& entry = samplers.entries.at(slot);
                QComboBox* box = m_sampleBoxes[cd][size_t(slot)];
                box->clear();
                // Shows the file name without its folder; the position in the list, not the text,
                // is what the slot later sends.
                for (int i = 0; i < entry.paths.size(); ++i)
                    box->addItem(QFileInfo(entry.paths.at(i)).fileName(), i);
                box->setCurrentIndex(entry.current);
            }
        }
        break;
    case dj::AUDIO_PROPERTY_63:
        if (deckCD)
            m_pfl[cd]->setChecked(value.toBool());
        break;
    case dj::AUDIO_PROPERTY_64:
    case dj::AUDIO_PROPERTY_65:
        // The two properties differ only in which column of boxes they set. Decks count from 1 and
        // the arrays from 0, so deck C sets index 2.
        if (deck)
            (property == dj::AUDIO_PROPERTY_64 ? m_xfLeft : m_xfRight)[size_t(channel - 1)]->setChecked(value.toBool());
        break;
    case dj::AUDIO_PROPERTY_85:
        if (deck) {
            const bool on = leadingBool(value);
            m_syncStatus[size_t(channel)]->setText(on ? "Sync status: yes" : "Sync status: no");
            m_syncStatus[size_t(channel)]->setStyleSheet(labelStyle(on));
        }
        break;
    case dj::AUDIO_SYNC_ENABLED:
        if (deck) {
            const bool on = leadingBool(value);
            m_deckSync[size_t(channel)]->setText(on ? "Deck sync enabled: yes" : "Deck sync enabled: no");
            m_deckSync[size_t(channel)]->setStyleSheet(labelStyle(on));
        }
        break;
    case dj::AUDIO_EFFECT_BANK:
        if (deckCD) {
            const auto bank = value.value<dj::AUDIOEffectBankActivationStatus>();
            m_banks[cd][0]->setChecked(bank.manualOn0);
            m_banks[cd][1]->setChecked(bank.manualOn1);
        }
        break;
    case dj::AUDIO_PROPERTY_127:
        // Asks for the shortest digits that read back as the same double, where the deck fields
        // use the default of six significant digits.
        m_bpm[0]->setText(QString::number(double(value.toFloat()), 'g', QLocale::FloatingPointShortest));
        break;
    case dj::AUDIO_PROPERTY_128:
        if (deckCD)
            m_samplerEnabled[cd]->setChecked(value.toBool());
        break;
    case dj::AUDIO_DECK_QUANTIZATION:
        m_quantization->setChecked(value.toBool());
        break;
    case dj::AUDIO_SAMPLER_QUANTIZATION_SIZE:
        if (deckCD) {
            QComboBox* box = m_samplerQuantizationSize[cd];
            for (int i = 0; i < box->count(); ++i) {
                // When no item equals the reported size, the box keeps its present selection.
                if (box->itemData(i).toDouble() == value.toDouble()) {
                    box->setCurrentIndex(i);
                    break;
                }
            }
        }
        break;
    case dj::AUDIO_SAMPLERS_QUANTIZATION:
        if (deckCD)
            m_samplerQuantization[cd]->setChecked(value.toBool());
        break;
    case dj::AUDIO_PROPERTY_132:
        if (channel == 1 || channel == 2) {
            const QVariantList record = value.toList();
            // A record with fewer than two entries reads as 0 here and unchecks the box.
            m_slicer[size_t(channel - 1)]->setChecked(record.value(1).toDouble() > 0);
        }
        break;
    case dj::AUDIO_LOOP_SLICER:
        if (channel == 1 || channel == 2) {
            const auto slicer = value.value<dj::AUDIOSlicer>();
            // Slices are numbered from 1 and buttons from 0: a report holding 3 checks the third
            // button, at index 2, and each number not in the report is unchecked.
            for (int k = 1; k <= 8; ++k)
                m_slices[size_t(channel - 1)][size_t(k - 1)]->setChecked(slicer.slices.contains(k));
        }
        break;
    case dj::AUDIO_PROPERTY_134:
        m_autoMaster->setChecked(value.toBool());
        break;
    default:
        break;
    }
    // Each case must leave by break to get here. A return inside the switch would keep the flag up
    // and silence the slots that test it.
    m_updating = false;
}

// Needs no m_updating, because nothing is connected to the progress bars.
void DebugWindow::received_audio_position_changed(dj::AUDIOEnum, int, QVariant value)
{
    const auto position = value.value<dj::AudioSongPos>();
    // Moves a progress of -0.5 to 0.5 onto the bar's 0 to 1000: -0.5 gives 0, 0 gives 500 and 0.25
    // gives 750. QProgressBar ignores a value outside its range and keeps the last one.
    for (int d = 1; d <= 4; ++d)
        m_beat[size_t(d)]->setValue(int((position.deckBeatProgress[size_t(d - 1)] + 0.5) * 1000));
}

// Does not test m_updating, since no engine report sets this box; an index of -1, meaning no
// selection, is skipped.
void DebugWindow::snapSizeInBeatsComboboxChanged(int index)
{
    if (index >= 0)
        sendSet(UIActionEnum::snap_size, 0, m_snap->itemData(index).toDouble());
}

// All eight boxes share this slot, so sender() is compared with each to find the side and the
// deck. It works only when called through a signal; a direct call would match no box.
void DebugWindow::crossfaderSourceButtonToggled(int)
{
    if (m_updating)
        return;
    for (int deck = 0; deck < 4; ++deck) {
        if (sender() == m_xfLeft[size_t(deck)])
            sendSet(UIActionEnum::crossfader_toggle_source_left, deck + 1);
        else if (sender() == m_xfRight[size_t(deck)])
            sendSet(UIActionEnum::crossfader_toggle_source_right, deck + 1);
    }
}

// Makes a slot that sends one fixed action unless an engine report is being shown. The check state
// is not passed on, so checking and unchecking send the same action: PFLDeckCButtonToggled sends
// pfl_select on channel 3 with 0 either way.
#define DEBUG_WINDOW_SLOT(name, action, channel, number)                                                               \
    void DebugWindow::name(int)                                                                                        \
    {                                                                                                                  \
        if (!m_updating)                                                                                               \
            sendSet(UIActionEnum::action, channel, number);                                                            \
    }

// Each row gives the slot, its action, the channel and the number. The number matters for the
// effect banks, where it tells bank 1 from bank 2 on the same deck.
DEBUG_WINDOW_SLOT(bank1DeckCButtonToggled, toggle_effect_bank, 3, 1)
DEBUG_WINDOW_SLOT(bank1DeckDButtonToggled, toggle_effect_bank, 4, 1)
DEBUG_WINDOW_SLOT(bank2DeckCButtonToggled, toggle_effect_bank, 3, 2)
DEBUG_WINDOW_SLOT(bank2DeckDButtonToggled, toggle_effect_bank, 4, 2)
DEBUG_WINDOW_SLOT(PFLDeckCButtonToggled, pfl_select, 3, 0)
DEBUG_WINDOW_SLOT(PFLDeckDButtonToggled, pfl_select, 4, 0)
DEBUG_WINDOW_SLOT(deckCSamplerEnabledCheckBoxToggled, toggle_deck_samplers, 3, 0)
DEBUG_WINDOW_SLOT(deckDSamplerEnabledCheckBoxToggled, toggle_deck_samplers, 4, 0)
DEBUG_WINDOW_SLOT(deckCSamplerQuantizationCheckBoxToggled, toggle_sampler_quantization, 3, 0)
DEBUG_WINDOW_SLOT(deckDSamplerQuantizationCheckBoxToggled, toggle_sampler_quantization, 4, 0)
DEBUG_WINDOW_SLOT(quantizationCheckBoxToggled, toggle_quantization, 0, 0)
DEBUG_WINDOW_SLOT(slicerDeckAButtonToggled, toggle_slicer, 1, 0)
DEBUG_WINDOW_SLOT(slicerDeckBButtonToggled, toggle_slicer, 2, 0)
DEBUG_WINDOW_SLOT(masterDeckAutoSelectionCheckBoxToggled, toggle_auto_master, 0, 0)
#undef DEBUG_WINDOW_SLOT

void DebugWindow::setMasterClockButtonToggled(int)
{
    // One AUDIO_MASTER_DECK report can change several boxes, and without this test each change
    // would send a select of its own.
    if (m_updating)
        return;
    for (int channel = 0; channel <= 4; ++channel) {
        if (sender() == m_master[size_t(channel)])
            sendSet(UIActionEnum::select, channel);
    }
}

void DebugWindow::syncToMasterButtonToggled(bool)
{
    if (m_updating)
        return;
    for (int deck = 1; deck <= 4; ++deck) {
        if (sender() == m_sync[size_t(deck)]) {
            // Built by hand because sendSet offers no way to set pressed. One click sends a single
            // action, with no release after it.
            dj::control_value value = dj::control_value::set(0);
            value.pressed = true;
            send(UIActionEnum::sync, deck, value);
        }
    }
}

// Packs deck and box into the channel as deck * 1000 + box, both counted from 1 in the sent
// number: the second box of deck D gives (1 + 3) * 1000 + 1 + 1 = 4002. The sample is also sent
// from 1, so the first item goes out as 1.
void DebugWindow::deckSamplerFilelistComboBoxChanged(int index)
{
    if (m_updating)
        return;
    for (int i = 0; i < 2; ++i) {
        for (int box = 0; box < 4; ++box) {
            if (sender() == m_sampleBoxes[size_t(i)][size_t(box)])
                sendSet(UIActionEnum::sample_load, (i + 3) * 1000 + box + 1, index + 1);
        }
    }
}

// An index of -1 has no item data to send, hence the lower bound; the same holds for deck D below.
void DebugWindow::deckCSamplerQuantizationSizeChanged(int index)
{
    if (!m_updating && index >= 0)
        sendSet(UIActionEnum::sampler_quantization_size, 3, m_samplerQuantizationSize[0]->itemData(index).toDouble());
}

void DebugWindow::deckDSamplerQuantizationSizeChanged(int index)
{
    if (!m_updating && index >= 0)
        sendSet(UIActionEnum::sampler_quantization_size, 4, m_samplerQuantizationSize[1]->itemData(index).toDouble());
}

// Shared by the sixteen slice buttons and called on both press and release, told apart by the
// pressed field. Unchecking the third button of deck B sends loop_slice on channel 2 with number 3
// and pressed false.
void DebugWindow::loopSlicePressed(bool checked)
{
    if (m_updating)
        return;
    for (int deck = 0; deck < 2; ++deck) {
        for (int slice = 0; slice < 8; ++slice) {
            if (sender() == m_slices[size_t(deck)][size_t(slice)]) {
                dj::control_value value = dj::control_value::set(slice + 1);
                value.temporary = true;
                value.pressed = checked;
                send(UIActionEnum::loop_slice, deck + 1, value);
            }
        }
    }
}

// Finds the deck and number by sender(), as loopSlicePressed does, but sends only the press: the
// fifth button of deck A gives cue_loop on channel 1 with number 5.
void DebugWindow::cueLoopPressed()
{
    if (m_updating)
        return;
    for (int deck = 0; deck < 2; ++deck) {
        for (int number = 0; number < 8; ++number) {
            if (sender() == m_cueLoops[size_t(deck)][size_t(number)]) {
                dj::control_value value = dj::control_value::set(number + 1);
                value.pressed = true;
                send(UIActionEnum::cue_loop, deck + 1, value);
            }
        }
    }
}
