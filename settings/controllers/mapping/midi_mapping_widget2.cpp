#include "settings/controllers/mapping/midi_mapping_widget2.h"

#include "core/Enums.h"
#include "core/global_settings.h"
#include "midi/MappingAction.h"
#include "midi/MappingData.h"
#include "midi/MappingNames.h"
#include "midi/MidiUtils.h"
#include "settings/controllers/mapping/MIDIMappingItemDelegate2.h"
#include "settings/controllers/mapping/Ui_midiMappingWidget2.h"
#include "settings/controllers/mapping/midi_mapping_item_model2.h"
#include "view/widgets/ModalDialogManager.h"
#include "view/widgets/TransparentOverlay.h"

#include <QCloseEvent>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalBlocker>
#include <deque>
#include <utility>
#include <cstdlib>

namespace dj {

namespace {

struct ControlTypeRow
{
    const char* name;
    QList<const char*> options;
    bool takeover, speed, invert, listed;
};

const ControlTypeRow kControlTypes[5] = {
    {QT_TRANSLATE_NOOP("midiMappingWidget2", "Button"), {QT_TRANSLATE_NOOP("midiMappingWidget2", "Toggle")}, false,
        false, true, true},
    {QT_TRANSLATE_NOOP("midiMappingWidget2", "Fader/Knob"), {}, true, false, true, true},
    {QT_TRANSLATE_NOOP("midiMappingWidget2", "Encoder"), {"7Fh/01h", "3Fh/41h"}, false, true, true, true},
    {QT_TRANSLATE_NOOP("midiMappingWidget2", "Output"), {}, false, false, false, false},
    {QT_TRANSLATE_NOOP("midiMappingWidget2", "None"), {}, false, false, false, false},
};

QString typeName(int type)
{
    return QCoreApplication::translate("midiMappingWidget2", kControlTypes[(type >= 0 && type <= 4) ? type : 4].name);
}

const ConsoleRange kPresetA {0x00, 0x7F};
const ConsoleRange kPresetB {0x01, 0x3F};
const ConsoleRange kPresetC {0x7F, 0x40};

// One learn press is shared by every editor: the pair of a control change and its LSB.
int s_lastTimestamp = 0;
int s_lastMessage = 0;
bool s_lsbPending = false;

// A channel message as the runtime hands it over; system messages (clock, sensing) and
// out-of-range ints never learn or select anything.
bool isChannelMessage(int message)
{
    if (message <= 0 || message > 0xFFFFFF)
        return false;
    const int status = message & 0xFF;
    return status >= 0x80 && status < 0xF0;
}

bool within(int v, const ConsoleRange& range)
{
    return v >= std::min<int>(range.first, range.last) && v <= std::max<int>(range.first, range.last);
}

void selectByData(QComboBox* box, const QVariant& data)
{
    box->setCurrentIndex(box->findData(data));
}

QString themedSheet(const QString& sheet)
{
    return global_settings.convertStyleSheetIfLightTheme(sheet);
}

} // namespace

midi_mapping_widget2::BoxRunner& midi_mapping_widget2::calibrationRunner()
{
    static BoxRunner runner = [](QMessageBox* box) { box->exec(); };
    return runner;
}

midi_mapping_widget2::midi_mapping_widget2(QWidget* parent)
    : MappingEditor(parent)
    , m_ui(std::make_unique<Ui_midiMappingWidget2>())
{
    Ui_midiMappingWidget2& ui = *m_ui;
    // 1. The form.
    ui.setupUi(this);
    if (global_settings.isLightTheme()) {
        for (QWidget* w : {static_cast<QWidget*>(ui.line), static_cast<QWidget*>(ui.line_2),
                 static_cast<QWidget*>(ui.speedSlider), static_cast<QWidget*>(ui.line_6),
                 static_cast<QWidget*>(ui.line_3), static_cast<QWidget*>(ui.line_4), static_cast<QWidget*>(ui.line_5)})
            global_settings.convertWidgetToLightTheme(w);
    }
    // 2. A dialog window with the editor's sheet.
    setWindowFlags(windowFlags() | Qt::Dialog);
    QString sheet = themedSheet(Ui_midiMappingWidget2::editorStyleSheet());
    global_settings.convertStyleSheetPalette(sheet);
    setStyleSheet(sheet);

    // 3. The command table.
    m_model = new midi_mapping_item_model2(this);
    m_delegate = new MIDIMappingItemDelegate2(this);
    QTableView* table = ui.commandList;
    table->setModel(m_model);
    table->setItemDelegate(m_delegate);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSortingEnabled(true);
    const int widths[4] = {75, 150, 150, 150};
    for (int c = 0; c < 4; ++c)
        table->setColumnWidth(c, widths[c]);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(25);
    table->horizontalHeader()->setStyleSheet(themedSheet(Ui_midiMappingWidget2::headerStyleSheet()));
    table->verticalScrollBar()->setStyleSheet(themedSheet(Ui_midiMappingWidget2::scrollBarStyleSheet()));
    table->horizontalScrollBar()->setStyleSheet(themedSheet(Ui_midiMappingWidget2::scrollBarStyleSheet()));

    // 4. Connections.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &midi_mapping_widget2::displayCommand);
    connect(ui.addControlButton, &QPushButton::clicked, this, &midi_mapping_widget2::addCommand);
    connect(ui.duplicateControlButton, &QPushButton::clicked, this, &midi_mapping_widget2::duplicateCommand);
    connect(ui.deleteControlButton, &QPushButton::clicked, this, &midi_mapping_widget2::deleteCommand);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, table, [table] { table->clearSelection(); });
    connect(ui.controlMessageClearButton, &QPushButton::clicked, this, [this] {
        setMessage(0, 0, -1, true);
        displayCommand();
    });
    connect(ui.ledMessageClearButton, &QPushButton::clicked, this, [this] {
        setMessage(-1, -1, 0, true);
        displayCommand();
    });
    connect(ui.controlLearnButton, &QPushButton::toggled, this, [this] { updateLearnMode(); });
    connect(ui.ledLearnButton, &QPushButton::toggled, this, [this] { updateLearnMode(); });
    // Queued from the input threads; the window never holds one of them up.
    connect(&global_settings, &app_settings::midi_control_learned, this, &midi_mapping_widget2::learnMessage,
        Qt::QueuedConnection);
    m_touchFrame.setSingleShot(true);
    m_touchFrame.setInterval(16);
    connect(&m_touchFrame, &QTimer::timeout, this, [this] {
        const int message = std::exchange(m_pendingTouch, 0);
        // A Learn press or the end of the edit since then takes the touch's place.
        if (message == 0 || !m_data || !isVisible() || m_calibrating || m_ui->controlLearnButton->isChecked()
            || m_ui->ledLearnButton->isChecked())
            return;
        selectTouched(message);
        m_touchFrame.start();
    });
    connect(ui.ledOffSpinBox, &QSpinBox::valueChanged, this, &midi_mapping_widget2::updateLedSpinBox);
    connect(ui.ledOnSpinBox, &QSpinBox::valueChanged, this, &midi_mapping_widget2::updateLedSpinBox);

    // 5. Control types.
    for (int t = 0; t < 5; ++t) {
        if (kControlTypes[t].listed)
            ui.typeComboBox->addItem(typeName(t), t);
    }
    ui.typeComboBox->setPlaceholderText(typeName(4));
    connect(ui.typeComboBox, &QComboBox::currentIndexChanged, this, &midi_mapping_widget2::updateInputType);
    connect(ui.typeComboBox, &QComboBox::currentIndexChanged, this, &midi_mapping_widget2::updateAvailableControlOptions);
    connect(ui.typeComboBox, &QComboBox::currentIndexChanged, this, &midi_mapping_widget2::updateAvailableActions);
    updateAvailableControlOptions();
    connect(ui.typeComboBox2, &QComboBox::currentIndexChanged, this, &midi_mapping_widget2::updateInputType2);

    // 6. Options.
    for (SvgCheckBox* box : {ui.softwareTakeoverCheckBox, ui.invertCheckBox})
        box->load(QStringLiteral(":/settings/res/settings/check_box.svg"), true, 0, 0);
    connect(ui.softwareTakeoverCheckBox, &SvgCheckBox::clickedSvg, this, &midi_mapping_widget2::updateSoftwareTakeover);
    ui.speedLineEdit->setValidator(new QIntValidator(ui.speedLineEdit));
    ui.speedLineEdit->setText(QString::number(ui.speedSlider->value()));
    connect(ui.speedSlider, &QSlider::valueChanged, this, &midi_mapping_widget2::updateSpeed);
    connect(ui.speedSlider, &QSlider::valueChanged, ui.speedLineEdit,
        [this](int value) { m_ui->speedLineEdit->setText(QString::number(value)); });
    connect(ui.speedLineEdit, &QLineEdit::textEdited, ui.speedSlider, [this](const QString& text) {
        bool ok = false;
        const int value = text.toInt(&ok);
        m_ui->speedSlider->setValue(ok ? value : 0);
    });
    connect(ui.calibrateButton, &QPushButton::clicked, this, &midi_mapping_widget2::updateCalibration);
    connect(ui.invertCheckBox, &SvgCheckBox::clickedSvg, this, &midi_mapping_widget2::updateInverted);

    // 7. Option rows keep their place while hidden.
    for (QWidget* w : {static_cast<QWidget*>(ui.softwareTakeoverLabel), static_cast<QWidget*>(ui.softwareTakeoverCheckBox),
             static_cast<QWidget*>(ui.speedLabel), static_cast<QWidget*>(ui.speedSlider),
             static_cast<QWidget*>(ui.speedLineEdit), static_cast<QWidget*>(ui.speedLabel2),
             static_cast<QWidget*>(ui.calibrateButton), static_cast<QWidget*>(ui.invertLabel),
             static_cast<QWidget*>(ui.invertCheckBox), static_cast<QWidget*>(ui.actionOptionsLabel),
             static_cast<QWidget*>(ui.assignmentLabel), static_cast<QWidget*>(ui.assignmentComboBox),
             static_cast<QWidget*>(ui.actionOption1Label), static_cast<QWidget*>(ui.actionOption1ComboBox),
             static_cast<QWidget*>(ui.actionOption2Label), static_cast<QWidget*>(ui.actionOption2ComboBox)}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }

    // 8. Conditions.
    const QStringList conditions = {QStringLiteral("-"), tr("Negative"), "1", "2", "3", "4", "5", "6", "7", "8"};
    for (QComboBox* box : ui.conditionComboBoxes) {
        box->addItems(conditions);
        connect(box, &QComboBox::currentIndexChanged, this, &midi_mapping_widget2::updateCondition);
    }

    // 9. Categories: the groups the catalogue offers.
    for (int group = 0; group <= 13; ++group) {
        const bool offered = std::any_of(globalMappingActionList.cbegin(), globalMappingActionList.cend(),
            [group](const MappingAction& entry) { return get_action_group(entry.action) == group; });
        if (offered)
            ui.categoryComboBox->addItem(get_action_group_name(group), group);
    }
    connect(ui.categoryComboBox, &QComboBox::currentIndexChanged, this, &midi_mapping_widget2::updateAvailableActions);
    connect(ui.actionsListWidget, &QListWidget::itemSelectionChanged, this, [this] { updateAction(true); });
    updateAvailableActions();

    // 10. Assignment and option.
    for (int channel : {-1, 0, 1, 2, 3, 4})
        ui.assignmentComboBox->addItem(getChanName(channel), channel);
    connect(ui.assignmentComboBox, &QComboBox::currentIndexChanged, this, &midi_mapping_widget2::updateDeck);
    connect(ui.actionOption1ComboBox, &QComboBox::currentIndexChanged, this, &midi_mapping_widget2::updateActionOption1);

    // 11. Select on UI: shown in every build, since the skin reports clicked controls.
    connect(ui.actionSelectButton, &QPushButton::toggled, this, [this] { updateLearnMode(); });
    connect(&global_settings, &app_settings::control_learned, this, &midi_mapping_widget2::learnAction);

    // 12. The main window's MIDI button ends mapping mode.
    connect(&global_settings, &app_settings::mapping_mode_stop, this, &QWidget::close);

    // 13. The covers.
    QColor cover(QStringLiteral("#262626"));
    if (global_settings.isLightTheme())
        global_settings.convertColorToLightTheme(cover);
    m_commandCover = new TransparentOverlay(this);
    m_commandCover->addCover(ui.controlLayout);
    m_commandCover->addCover(ui.actionLayout);
    m_commandCover->setBrush(cover);
    m_commandCover->setText(tr("PLEASE ADD A CONTROL OR SELECT AN EXISTING ONE IN THE COMMAND LIST"));
    m_actionCover = new TransparentOverlay(this);
    m_actionCover->addCover(ui.actionLayout);
    m_actionCover->setBrush(cover);
    m_actionCover->setText(tr("PLEASE SELECT A CONTROL\nIN THE MIDI CONTROL AREA"));
    m_actionCover->hide();
}

midi_mapping_widget2::~midi_mapping_widget2() = default;

void midi_mapping_widget2::startMapping(MappingData* data)
{
    m_data = data;
    m_calibrating = false;
    m_touchFrame.stop();
    m_pendingTouch = 0;
    m_model->setMappingData(data);
    m_ui->commandList->sortByColumn(-1, Qt::AscendingOrder);
    m_ui->commandList->viewport()->update();
    m_commandCover->show();
    m_commandCover->raise();
    m_actionCover->hide();
    clearUI(true, true, true);
    show();
    raise();
    update();
    updateLearnMode(false);
    emit mappingUpdate();
}

int midi_mapping_widget2::getSelectedCommand() const
{
    const QModelIndexList rows = m_ui->commandList->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int midi_mapping_widget2::getSelectedActionId() const
{
    QListWidgetItem* item = m_ui->actionsListWidget->currentItem();
    if (!item || m_ui->actionsListWidget->currentRow() < 0)
        return -1;
    const int id = item->data(Qt::UserRole).toInt();
    return (id >= 0 && id < globalMappingActionList.size()) ? id : -1;
}

ConsoleAction* midi_mapping_widget2::selectedCommand()
{
    const int row = getSelectedCommand();
    if (!m_data || row < 0 || row >= m_data->actions.size())
        return nullptr;
    return &m_data->actions[row];
}

void midi_mapping_widget2::repaintTable()
{
    m_ui->commandList->viewport()->update();
}

void midi_mapping_widget2::storeControl()
{
    if (ConsoleAction* command = selectedCommand())
        m_data->controls.insert(command->control.name, command->control);
    repaintTable();
    emit mappingUpdate();
}

void midi_mapping_widget2::clearUI(bool control, bool led, bool learn)
{
    Ui_midiMappingWidget2& ui = *m_ui;
    if (control) {
        setMessage(0, 0, -1, true);
        ui.typeComboBox->setEnabled(false);
        selectByData(ui.typeComboBox, 4);
        ui.softwareTakeoverCheckBox->setChecked(false);
        ui.speedSlider->setValue(0);
        ui.invertCheckBox->setChecked(false);
    }
    if (led) {
        setMessage(-1, -1, 0, true);
        ui.ledOffSpinBox->setValue(0);
        ui.ledOnSpinBox->setValue(127);
    }
    if (learn) {
        ui.controlLearnButton->setChecked(false);
        ui.actionSelectButton->setChecked(false);
        ui.ledLearnButton->setChecked(false);
        for (QComboBox* box : ui.conditionComboBoxes)
            box->setCurrentIndex(0);
        for (QComboBox* box : {ui.categoryComboBox, ui.assignmentComboBox, ui.actionOption1ComboBox,
                 ui.actionOption2ComboBox})
            box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    }
}

void midi_mapping_widget2::displayCommand()
{
    Ui_midiMappingWidget2& ui = *m_ui;
    ConsoleAction* selected = selectedCommand();
    if (!selected) {
        m_commandCover->show();
        m_commandCover->raise();
        m_actionCover->hide();
        clearUI(true, true, true);
        return;
    }
    m_commandCover->hide();
    const ConsoleAction command = *selected;
    int first = 0;
    int lsb = 0;
    getMappingMessages(command.control, &first, &lsb);
    m_model->highlightMessage(first);

    if (!command.control.input.isEmpty()) {
        const InputConsoleMessage& input = command.control.input.first();
        const QSignalBlocker b1(ui.typeComboBox);
        const QSignalBlocker b2(ui.typeComboBox2);
        const QSignalBlocker b3(ui.speedSlider);
        int type = std::min<int>(getMappingCtrlType(command.control), 4);
        int option = -1;
        if (type == MAPPING_CONTROL_BUTTON)
            option = 0;
        else if (type == MAPPING_CONTROL_ENCODER)
            option = (input.decrementRange == kPresetB && input.incrementRange == kPresetC) ? 0 : 1;
        const int lsbMessage = command.control.lsbInput.isEmpty() ? 0 : command.control.lsbInput.first().message.message;
        setMessage(input.message.message, lsbMessage, -1, false);
        ui.typeComboBox->setEnabled(true);
        selectByData(ui.typeComboBox, type);
        updateAvailableControlOptions();
        ui.typeComboBox2->setCurrentIndex(option);
        ui.softwareTakeoverCheckBox->setChecked(command.takeover);
        ui.speedSlider->setValue(input.stepsPerTurn);
        ui.speedLineEdit->setText(QString::number(ui.speedSlider->value()));
        ui.invertCheckBox->setChecked(input.inverted);
    } else {
        clearUI(true, false, false);
    }

    if (!command.control.outputs.isEmpty()) {
        const OutputConsoleMessage& output = command.control.outputs.first();
        const QSignalBlocker b1(ui.ledOffSpinBox);
        const QSignalBlocker b2(ui.ledOnSpinBox);
        setMessage(-1, -1, output.message.message, false);
        ui.ledOffSpinBox->setValue(output.min);
        ui.ledOnSpinBox->setValue(output.max);
    } else {
        clearUI(false, true, false);
    }

    std::deque<QSignalBlocker> blockers;
    for (QComboBox* box : ui.conditionComboBoxes)
        blockers.emplace_back(box);
    blockers.emplace_back(ui.categoryComboBox);
    blockers.emplace_back(ui.actionsListWidget);
    blockers.emplace_back(ui.assignmentComboBox);
    blockers.emplace_back(ui.actionOption1ComboBox);
    blockers.emplace_back(ui.actionOption2ComboBox);
    for (size_t k = 0; k < 4; ++k)
        ui.conditionComboBoxes[k]->setCurrentIndex(command.conditions[k] + 1);
    selectByData(ui.categoryComboBox, get_action_group(command.action));
    updateAvailableActions();
    int channel = 0;
    int pad = 0;
    getChannelAndSample(command.channel, &channel, &pad);
    const int id = getSelectedActionId();
    selectByData(ui.assignmentComboBox, channel);
    if (id >= 0 && globalMappingActionList.at(id).channelMultiplier >= 2)
        ui.actionOption1ComboBox->setCurrentIndex(ui.actionOption1ComboBox->findData(double(pad)));
    else
        ui.actionOption1ComboBox->setCurrentIndex(ui.actionOption1ComboBox->findData(command.value.number));
}

void midi_mapping_widget2::setMessage(int input, int lsb, int output, bool updateMapping)
{
    Ui_midiMappingWidget2& ui = *m_ui;
    if (input >= 0)
        ui.controlMessageLineEdit->setText(midi::MidiUtils::getMessageNotation(input, lsb > 0 ? lsb : 0));
    if (output >= 0)
        ui.ledMessageLineEdit->setText(midi::MidiUtils::getMessageNotation(output, 0));
    ConsoleAction* command = updateMapping ? selectedCommand() : nullptr;
    if (!command)
        return;
    ConsoleControl& control = command->control;
    bool created = false;
    if (input >= 0) {
        if (input == 0) {
            control.input.clear();
        } else if (control.input.isEmpty()) {
            InputConsoleMessage message;
            message.message = int(midi_endian_reverse(uint32_t(input)));
            control.input.append(message);
            created = true;
        } else {
            control.input.first().message = int(midi_endian_reverse(uint32_t(input)));
        }
    }
    if (lsb >= 0) {
        if (lsb == 0) {
            control.lsbInput.clear();
        } else if (control.lsbInput.isEmpty()) {
            ConsoleMessage message;
            message.message = int(midi_endian_reverse(uint32_t(lsb)));
            control.lsbInput.append(message);
            created = true;
        } else {
            control.lsbInput.first().message = int(midi_endian_reverse(uint32_t(lsb)));
        }
    }
    if (output >= 0) {
        if (output == 0) {
            control.outputs.clear();
        } else if (control.outputs.isEmpty()) {
            OutputConsoleMessage message;
            message.message = int(midi_endian_reverse(uint32_t(output)));
            control.outputs.append(message);
            const QSignalBlocker blocker(this);
            updateLedSpinBox();
        } else {
            control.outputs.first().message = int(midi_endian_reverse(uint32_t(output)));
        }
    }
    if (created) {
        const QSignalBlocker blocker(this);
        updateInputType();
        updateInputType2();
        updateSpeed();
        updateInverted();
    }
    storeControl();
}

void midi_mapping_widget2::setControlMessage(int channel, int type, int id, bool updateMapping)
{
    setMessage(channel << 16 | type << 8 | id, 0, -1, updateMapping);
}

void midi_mapping_widget2::setLedMessage(int channel, int type, int id, bool updateMapping)
{
    setMessage(-1, -1, channel << 16 | type << 8 | id, updateMapping);
}

void midi_mapping_widget2::learnMessage(dj::console_id id, int message, int timestamp)
{
    // Another controller's touch never maps onto this one, and system messages (a clock)
    // never take over a learn press.
    if (!m_data || !isVisible() || !(id == m_data->console) || !isChannelMessage(message))
        return;
    Ui_midiMappingWidget2& ui = *m_ui;
    if (m_calibrating) {
        ConsoleAction* command = selectedCommand();
        if (!command || (message & 0xFFFF) != m_calibrationMessage || command->control.input.isEmpty())
            return;
        const int v = (message >> 16) & 0xFF;
        const InputConsoleMessage& input = command->control.input.first();
        if (within(v, input.incrementRange))
            m_stepTotal += std::abs(v - input.incrementRange.first) + 1;
        else if (within(v, input.decrementRange))
            m_stepTotal -= std::abs(v - input.decrementRange.first) + 1;
        return;
    }
    const bool learnControl = ui.controlLearnButton->isChecked();
    const bool learnLed = ui.ledLearnButton->isChecked();
    if (learnControl || learnLed) {
        m_pendingTouch = 0;
        m_model->highlightMessage(0);
        if (learnControl) {
            if (timestamp == s_lastTimestamp && s_lsbPending) {
                if (!compareMessages(message, s_lastMessage)) {
                    setMessage(-1, message, -1, true);
                    selectByData(ui.typeComboBox, 1);
                }
                s_lsbPending = false;
                ui.controlLearnButton->setChecked(false);
            } else if (s_lsbPending) {
                s_lsbPending = false;
                ui.controlLearnButton->setChecked(false);
            } else {
                setMessage(message, 0, -1, true);
                const int high = (message & 0xF0) >> 4;
                if (high == 0xB) {
                    selectByData(ui.typeComboBox, 1);
                    s_lsbPending = true;
                } else {
                    if (high == 0x9)
                        selectByData(ui.typeComboBox, 0);
                    s_lsbPending = false;
                    ui.controlLearnButton->setChecked(false);
                }
            }
        }
        if (learnLed) {
            setMessage(-1, -1, message, true);
            ui.ledLearnButton->setChecked(false);
        }
        s_lastTimestamp = timestamp;
        s_lastMessage = message;
        displayCommand();
        return;
    }
    if (m_touchFrame.isActive()) {
        m_pendingTouch = message;
        return;
    }
    selectTouched(message);
    m_touchFrame.start();
}

void midi_mapping_widget2::selectTouched(int message)
{
    const QModelIndex found = m_model->highlightMessage(message);
    if (found.isValid()) {
        m_ui->commandList->selectionModel()->select(
            found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_ui->commandList->scrollTo(found, QAbstractItemView::PositionAtCenter);
    }
}

void midi_mapping_widget2::updateInputType()
{
    ConsoleAction* command = selectedCommand();
    if (!command || command->control.input.isEmpty())
        return;
    InputConsoleMessage& input = command->control.input.first();
    const int d = m_ui->typeComboBox->currentData().isValid() ? m_ui->typeComboBox->currentData().toInt() : 4;
    if (d == MAPPING_CONTROL_KNOB) {
        input.type = CONSOLE_MESSAGE_INTERVAL;
        input.incremental = false;
        input.min = 0;
        input.max = 127;
    } else if (d == MAPPING_CONTROL_ENCODER) {
        input.type = CONSOLE_MESSAGE_INTERVAL;
        input.incremental = true;
    } else {
        input.type = CONSOLE_MESSAGE_TOGGLE;
        input.incremental = false;
        input.min = 0;
        input.max = 1;
    }
    storeControl();
    m_ui->typeComboBox2->setCurrentIndex(0);
    updateAction(true);
}

void midi_mapping_widget2::updateAvailableControlOptions()
{
    Ui_midiMappingWidget2& ui = *m_ui;
    const QVariant data = ui.typeComboBox->currentData();
    const int t = data.isValid() ? std::clamp(data.toInt(), 0, 4) : 4;
    const ControlTypeRow& row = kControlTypes[t];
    ui.controlOptionsLabel->setText(tr("%1 Options").arg(typeName(t)));
    ui.typeComboBox2->clear();
    if (row.options.size() >= 2) {
        for (const char* option : row.options)
            ui.typeComboBox2->addItem(QString::fromLatin1(option));
        ui.typeComboBox2->show();
    } else {
        ui.typeComboBox2->hide();
    }
    ui.softwareTakeoverLabel->setVisible(row.takeover);
    ui.softwareTakeoverCheckBox->setVisible(row.takeover);
    for (QWidget* w : {static_cast<QWidget*>(ui.speedLabel), static_cast<QWidget*>(ui.speedSlider),
             static_cast<QWidget*>(ui.speedLineEdit), static_cast<QWidget*>(ui.speedLabel2),
             static_cast<QWidget*>(ui.calibrateButton)})
        w->setVisible(row.speed);
    ui.invertLabel->setVisible(row.invert);
    ui.invertCheckBox->setVisible(row.invert);
}

void midi_mapping_widget2::updateInputType2()
{
    ConsoleAction* command = selectedCommand();
    if (!command || command->control.input.isEmpty())
        return;
    if (m_ui->typeComboBox->currentData().toInt() == MAPPING_CONTROL_ENCODER && m_ui->typeComboBox->currentIndex() >= 0) {
        InputConsoleMessage& input = command->control.input.first();
        switch (m_ui->typeComboBox2->currentIndex()) {
        case 0:
            input.decrementRange = kPresetB;
            input.incrementRange = kPresetC;
            break;
        case 1:
            input.decrementRange = kPresetC;
            input.incrementRange = kPresetB;
            break;
        default:
            input.decrementRange = kPresetA;
            input.incrementRange = kPresetA;
            break;
        }
    }
    storeControl();
}

void midi_mapping_widget2::updateLedSpinBox()
{
    ConsoleAction* command = selectedCommand();
    if (!command || command->control.outputs.isEmpty())
        return;
    command->control.outputs.first().min = m_ui->ledOffSpinBox->value();
    command->control.outputs.first().max = m_ui->ledOnSpinBox->value();
    storeControl();
}

void midi_mapping_widget2::updateSoftwareTakeover()
{
    ConsoleAction* command = selectedCommand();
    if (!command || command->control.input.isEmpty())
        return;
    command->takeover = m_ui->softwareTakeoverCheckBox->isChecked();
    emit mappingUpdate();
}

void midi_mapping_widget2::updateSpeed()
{
    ConsoleAction* command = selectedCommand();
    if (!command || command->control.input.isEmpty())
        return;
    command->control.input.first().stepsPerTurn = m_ui->speedSlider->value();
    storeControl();
}

void midi_mapping_widget2::updateCalibration()
{
    ConsoleAction* command = selectedCommand();
    if (!command || command->control.input.isEmpty())
        return;
    m_calibrating = true;
    m_calibrationMessage = command->control.input.first().message.message & 0xFFFF;
    m_stepTotal = 0;
    updateLearnMode(false);
    auto* box = new QMessageBox(QMessageBox::Information, tr("Encoder calibration"),
        tr("Please perform a full rotation of the encoder then press the \"Ok\" button"), QMessageBox::Ok, this);
    box->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setStyleSheet(styleSheet());
    calibrationRunner()(box);
    delete box;
    m_ui->speedSlider->setValue(std::abs(m_stepTotal));
    m_calibrating = false;
    updateLearnMode(false);
}

void midi_mapping_widget2::updateInverted()
{
    ConsoleAction* command = selectedCommand();
    if (!command || command->control.input.isEmpty())
        return;
    command->control.input.first().inverted = m_ui->invertCheckBox->isChecked();
    storeControl();
}

void midi_mapping_widget2::updateCondition()
{
    auto* box = qobject_cast<QComboBox*>(sender());
    const auto& boxes = m_ui->conditionComboBoxes;
    const auto it = std::find(boxes.begin(), boxes.end(), box);
    ConsoleAction* command = selectedCommand();
    if (it == boxes.end() || !command)
        return;
    command->conditions[size_t(it - boxes.begin())] = box->currentIndex() - 1;
    emit mappingUpdate();
}

void midi_mapping_widget2::updateAvailableActions()
{
    Ui_midiMappingWidget2& ui = *m_ui;
    ConsoleAction* command = selectedCommand();
    const QVariant category = ui.categoryComboBox->currentData();
    int c = 14;
    int t = MAPPING_CONTROL_NO_MESSAGE;
    if (category.isValid() && command) {
        c = category.toInt();
        t = getMappingCtrlType(command->control);
    }
    {
        const QSignalBlocker blocker(ui.actionsListWidget);
        ui.actionsListWidget->clear();
        for (int i = 0; i < globalMappingActionList.size(); ++i) {
            const MappingAction& entry = globalMappingActionList.at(i);
            const bool nothing = int(entry.action) == 0;
            if (!nothing && !(get_action_group(entry.action) == c && int(entry.controlType) == t))
                continue;
            auto* item = new QListWidgetItem(getActionName(entry), ui.actionsListWidget);
            item->setData(Qt::UserRole, i);
        }
    }
    updateSelectedAction();
}

void midi_mapping_widget2::updateSelectedAction()
{
    Ui_midiMappingWidget2& ui = *m_ui;
    ConsoleAction* command = selectedCommand();
    const int action = command ? int(command->action) : 0;
    {
        const QSignalBlocker blocker(ui.actionsListWidget);
        ui.actionsListWidget->setCurrentRow(-1);
        for (int row = 0; row < ui.actionsListWidget->count(); ++row) {
            const int id = ui.actionsListWidget->item(row)->data(Qt::UserRole).toInt();
            if (int(globalMappingActionList.at(id).action) == action) {
                ui.actionsListWidget->setCurrentRow(row);
                break;
            }
        }
    }
    updateAction(false);
}

void midi_mapping_widget2::updateAction(bool apply)
{
    Ui_midiMappingWidget2& ui = *m_ui;
    const int id = getSelectedActionId();
    if (id >= 0) {
        const MappingAction& entry = globalMappingActionList.at(id);
        ui.actionDescription->setPlainText(entry.longText);
        ui.assignmentLabel->setVisible(!entry.noAssignment);
        ui.assignmentComboBox->setVisible(!entry.noAssignment);
        const bool options = !entry.valueList.isEmpty();
        if (options) {
            ui.actionOption1Label->setText(entry.parameter1Text);
            const QSignalBlocker blocker(ui.actionOption1ComboBox);
            ui.actionOption1ComboBox->clear();
            for (const auto& [text, number] : entry.valueList)
                ui.actionOption1ComboBox->addItem(text, double(number));
        }
        ui.actionOption1Label->setVisible(options);
        ui.actionOption1ComboBox->setVisible(options);
        ui.actionOption2Label->hide();
        ui.actionOption2ComboBox->hide();
        ui.actionOptionsLabel->setVisible(options || !entry.noAssignment);
    } else {
        ui.actionDescription->clear();
        for (QWidget* w : {static_cast<QWidget*>(ui.actionOptionsLabel), static_cast<QWidget*>(ui.assignmentLabel),
                 static_cast<QWidget*>(ui.assignmentComboBox), static_cast<QWidget*>(ui.actionOption1Label),
                 static_cast<QWidget*>(ui.actionOption1ComboBox), static_cast<QWidget*>(ui.actionOption2Label),
                 static_cast<QWidget*>(ui.actionOption2ComboBox)})
            w->hide();
    }
    if (ui.assignmentComboBox->isHidden())
        selectByData(ui.assignmentComboBox, 0);

    ConsoleAction* command = selectedCommand();
    if (!command)
        return;
    const int type = getMappingCtrlType(command->control);
    if (type == MAPPING_CONTROL_NO_MESSAGE) {
        if (!m_commandCover->isVisible()) {
            m_actionCover->show();
            m_actionCover->raise();
        }
        return;
    }
    m_actionCover->hide();
    if (!apply || id < 0)
        return;
    const MappingAction& entry = globalMappingActionList.at(id);
    if (int(entry.controlType) == type) {
        command->action = entry.action;
        command->value = entry.actionValue;
        int channel = 0;
        int pad = 0;
        getChannelAndSample(command->channel, &channel, &pad);
        if (entry.channelMultiplier >= 2)
            command->channel = mergeChannelAndSample(channel < 2 ? 1 : channel, pad < 2 ? 1 : pad);
        else
            command->channel = channel;
    } else {
        command->action = UIActionEnum(0);
        command->value = ConsoleAction().value;
        updateSelectedAction();
        if (int(entry.action) != 0)
            controlTypeError(getActionName(entry.action), typeName(type));
    }
    repaintTable();
    emit mappingUpdate();
}

void midi_mapping_widget2::learnAction(dj::UIActionEnum action, int channel, dj::control_value value)
{
    if (!m_ui->actionSelectButton->isChecked())
        return;
    m_ui->actionSelectButton->setChecked(false);
    ConsoleAction* command = selectedCommand();
    if (!command)
        return;
    const int t = getMappingCtrlType(command->control);
    for (const MappingAction& entry : std::as_const(globalMappingActionList)) {
        if (entry.action != action || int(entry.controlType) != t
            || !(entry.actionValue.kind == value.kind || entry.actionValue.kind == CONTROL_AUTO))
            continue;
        command->action = action;
        command->channel = channel;
        command->value = value;
        if (entry.actionValue.kind == CONTROL_AUTO)
            command->value.kind = CONTROL_AUTO;
        repaintTable();
        displayCommand();
        emit mappingUpdate();
        return;
    }
    controlTypeError(getActionName(action), typeName(t));
}

void midi_mapping_widget2::updateDeck()
{
    ConsoleAction* command = selectedCommand();
    if (!command || m_ui->assignmentComboBox->currentIndex() < 0)
        return;
    const int d = m_ui->assignmentComboBox->isVisible() ? m_ui->assignmentComboBox->currentData().toInt() : 0;
    int channel = 0;
    int pad = 0;
    getChannelAndSample(command->channel, &channel, &pad);
    command->channel = pad > 0 ? mergeChannelAndSample(d < 2 ? 1 : d, pad) : d;
    repaintTable();
    emit mappingUpdate();
}

void midi_mapping_widget2::updateActionOption1()
{
    ConsoleAction* command = selectedCommand();
    const int id = getSelectedActionId();
    const int option = m_ui->actionOption1ComboBox->currentIndex();
    if (!command || id < 0 || option < 0)
        return;
    const double number = m_ui->actionOption1ComboBox->currentData().toDouble();
    if (globalMappingActionList.at(id).channelMultiplier < 2) {
        command->value.number = number;
    } else {
        int channel = 0;
        int pad = 0;
        getChannelAndSample(command->channel, &channel, &pad);
        command->value.number = 0;
        command->channel = mergeChannelAndSample(channel, int(number));
    }
    repaintTable();
    emit mappingUpdate();
}

void midi_mapping_widget2::updateLearnMode(bool stop)
{
    Ui_midiMappingWidget2& ui = *m_ui;
    if (stop) {
        global_settings.learnMode.store(LEARN_MODE_NONE);
    } else {
        if (getSelectedCommand() < 0) {
            const QSignalBlocker b1(ui.controlLearnButton);
            const QSignalBlocker b2(ui.actionSelectButton);
            const QSignalBlocker b3(ui.ledLearnButton);
            ui.controlLearnButton->setChecked(false);
            ui.actionSelectButton->setChecked(false);
            ui.ledLearnButton->setChecked(false);
        }
        global_settings.learnMode.store(LEARN_MODE_MIDI | (ui.actionSelectButton->isChecked() ? LEARN_MODE_CONTROL : 0));
    }
    emit learnUpdate();
}

void midi_mapping_widget2::endLearning()
{
    if (global_settings.learnMode.load() == 0)
        return;
    const QSignalBlocker b1(m_ui->controlLearnButton);
    const QSignalBlocker b2(m_ui->ledLearnButton);
    m_ui->controlLearnButton->setChecked(false);
    m_ui->ledLearnButton->setChecked(false);
    s_lsbPending = false;
    global_settings.learnMode.store(LEARN_MODE_NONE);
    emit learnUpdate();
}

void midi_mapping_widget2::resetLearn()
{
    endLearning();
}

void midi_mapping_widget2::controlTypeError(QString actionName, QString controlName)
{
    auto* box = new QMessageBox(QMessageBox::Critical, tr("Mapping error"),
        tr("Action \"%1\" can not be mapped on \"%2\" controls.").arg(actionName, controlName), QMessageBox::Ok, this);
    box->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setStyleSheet(styleSheet());
    box->setObjectName(QStringLiteral("mappingErrorBox"));
    ModalDialogManager::instance()->addDialog(box);
}

void midi_mapping_widget2::addCommand()
{
    if (!m_data)
        return;
    m_model->addCommand();
    m_ui->commandList->selectRow(m_model->rowCount() - 1);
    repaintTable();
    emit mappingUpdate();
    endLearning();
}

void midi_mapping_widget2::duplicateCommand()
{
    const int row = getSelectedCommand();
    if (!m_data || row < 0)
        return;
    m_model->duplicateCommand(row);
    m_ui->commandList->selectRow(row + 1);
    repaintTable();
    emit mappingUpdate();
    endLearning();
}

void midi_mapping_widget2::deleteCommand()
{
    const int row = getSelectedCommand();
    if (!m_data || row < 0)
        return;
    m_model->deleteCommand(row);
    if (row > 0)
        m_ui->commandList->selectRow(row - 1);
    else
        m_ui->commandList->clearSelection();
    displayCommand();
    repaintTable();
    emit mappingUpdate();
    endLearning();
}

void midi_mapping_widget2::closeEvent(QCloseEvent* event)
{
    hide();
    event->ignore();
    // The owner releases the record once told: nothing here may read it afterwards. The
    // table lets go first, as its reset clears the selection and the form with it.
    m_calibrating = false;
    m_touchFrame.stop();
    m_pendingTouch = 0;
    m_data = nullptr;
    m_model->setMappingData(nullptr);
    s_lsbPending = false;
    global_settings.learnMode.store(LEARN_MODE_NONE);
    emit learnUpdate();
    emit mappingFinished(true);
}

} // namespace dj
