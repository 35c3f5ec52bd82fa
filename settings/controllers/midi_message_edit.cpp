/*
 * Builds the form for one MIDI control, fills it from the control handed to the constructor, and
 * on Ok turns the widgets back into a new control. The constructor runs buildForm() first, since
 * what follows writes into the widgets made there. Toggle and click slots then keep the visible
 * and enabled parts in step with the chosen kind of input. accept() stops at the first refusal,
 * reported through fail(), and assigns m_control only once the whole form has passed, so control()
 * returns the old value until an Ok succeeds.
 */
#include "settings/controllers/midi_message_edit.h"

#include "core/MidiMessageParser.h"
#include "core/global_settings.h"
#include "settings/controllers/DialogStyles.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace dj {

namespace {

const char* const kMessageDialogSheet
    = "QDialog { background: #262626; }\n"
      "QLabel, QCheckBox, QRadioButton { font-family: roboto; font-size: 13px; color: #b3b3b3; }\n"
      "QLineEdit, QSpinBox { background: #191919; color: #ffffff; border: 1px solid #000000;"
      " selection-background-color: #60b1d6; }\n"
      "QPushButton { background: #191919; border: 1px solid #60b1d6; color: #b3b3b3; min-width: 75px;"
      " min-height: 23px; font-weight: bold; }";
// The range has to be set before the value: a new QSpinBox ends at 99, so setting 127 first would
// be clamped to 99. Values outside 0 to max are clamped in the same way when a stored control is
// loaded.
QSpinBox* spin(QWidget* parent, const QByteArray& name, int value, int max = 127)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0, max);
    box->setValue(value);
    return box;
}

// Returns the pointer it was given, with its own type, so a widget can be created, named and
// stored in one expression.
template<typename W> W* named(W* widget, const QByteArray& name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

midi_message_edit::midi_message_edit(const ConsoleControl& control, QWidget* parent)
    : QDialog(parent)
    , m_control(control)
{
    buildForm();
    // convertStyleSheetPalette() works on the string in place, so both conversions must be done
    // before the sheet is set.
    QString sheet = global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kMessageDialogSheet));
    global_settings.convertStyleSheetPalette(sheet);
    setStyleSheet(sheet);
    // A check box that starts unticked emits no toggled signal, so the parts that depend on
    // Incremental and Repeater are hidden by hand here. The slots show them again if loading ticks
    // the boxes.
    m_incrementalGroup->hide();
    m_ratioLabel->hide();
    m_ratio->hide();
    m_intervalLabel->hide();
    m_interval->hide();
    m_name->setText(m_control.name);

    if (!m_control.input.isEmpty()) {
        const InputConsoleMessage& in = m_control.input.first();
        m_input->setChecked(true);
        m_inputMessage->setText(in.message.text);
        // An incremental input carries two value ranges and a step count, any other input a single
        // on/off pair. Only the pair in use is loaded; the other spin boxes keep the defaults from
        // buildForm().
        if (in.incremental) {
            m_leftMin->setValue(in.decrementRange.first);
            m_leftMax->setValue(in.decrementRange.last);
            m_rightMin->setValue(in.incrementRange.first);
            m_rightMax->setValue(in.incrementRange.last);
            m_ratio->setValue(in.stepsPerTurn);
        } else {
            m_inputOn->setValue(in.max);
            m_inputOff->setValue(in.min);
        }
        m_incremental->setChecked(in.incremental);
        // The output type that fits the input is remembered here and applied after the branches.
        // Only an interval input changes it; pads and buttons stay with On/Off.
        QRadioButton* output = m_outOnOff;
        if (in.type == CONSOLE_MESSAGE_INTERVAL) {
            m_slider->setChecked(true);
            m_inverted->setEnabled(true);
            m_inverted->setChecked(in.inverted);
            m_velocity->setEnabled(false);
            output = m_outInterval;
        } else if (in.type == CONSOLE_MESSAGE_PAD_INTERVAL) {
            m_pad->setChecked(true);
            m_velocity->setEnabled(true);
            m_velocity->setChecked(in.velocity);
            m_inverted->setEnabled(true);
            m_inverted->setChecked(in.inverted);
        } else {
            m_button->setChecked(true);
            m_velocity->setEnabled(false);
            m_inverted->setEnabled(false);
            // A repeat interval of 0 means no repeater. A stored 250 fills the spin box and ticks
            // Repeater, whose toggled signal then shows the label and the box.
            if (in.repeatInterval != 0) {
                m_interval->setValue(in.repeatInterval);
                m_repeater->setChecked(true);
            }
        }
        // setChecked(false) on an unticked box emits nothing, so the slot is called directly to
        // settle which half of the MIDI row is visible in either case.
        on__inputIncrementalCheckBox_toggled(in.incremental);
        if (!m_control.lsbInput.isEmpty()) {
            const ConsoleMessage& lsb = m_control.lsbInput.first();
            m_lsb->setChecked(true);
            m_lsbMessage->setText(lsb.message.text);
            m_lsbOn->setValue(lsb.max);
            m_lsbOff->setValue(lsb.min);
        }
        output->setChecked(true);
        // With an input present the output type follows the control type, so the user can't pick
        // it. toggleInputGroupbox() keeps the same rule later, but it isn't connected yet at this
        // point.
        for (QRadioButton* r : {m_outOnOff, m_outInterval, m_outSet})
            r->setEnabled(false);
    }
    // The reverse of takeOutput(): max goes to On and min to Off. The type is left out because
    // only the first output has radio buttons for it.
    auto fillOutput = [](const OutputWidgets& w, const OutputConsoleMessage& out) {
        w.group->setChecked(true);
        w.message->setText(out.message.text);
        w.on->setValue(out.max);
        w.off->setValue(out.min);
        w.name->setText(out.name);
        w.note->setChecked(out.note);
    };
    if (!m_control.outputs.isEmpty()) {
        const OutputConsoleMessage& out = m_control.outputs.first();
        // The stored type of the first output replaces the one derived from the input above.
        // Disabling a radio button only stops the user, so setChecked() still works here. A type
        // other than interval or set falls back to On/Off.
        fillOutput(m_out1, out);
        (out.type == CONSOLE_MESSAGE_INTERVAL ? m_outInterval : out.type == CONSOLE_MESSAGE_SET ? m_outSet : m_outOnOff)
            ->setChecked(true);
    }
    if (m_control.outputs.size() > 1)
        fillOutput(m_out2, m_control.outputs.at(1));
    // Connected last, so ticking the group while loading doesn't run the slot; from here on it
    // answers later changes.
    connect(m_input, &QGroupBox::toggled, this, &midi_message_edit::toggleInputGroupbox);
}

midi_message_edit::~midi_message_edit() = default;

// Makes one output group on an eight-column grid, using rows 0 and 1. buildForm() relies on that
// shape when it adds rows 2 and 3 to the first output. The returned struct only points at the
// widgets; their Qt parents own them.
midi_message_edit::OutputWidgets midi_message_edit::buildOutput(QWidget* parent, int number)
{
    OutputWidgets w;
    // The number becomes part of each object name, so 2 gives "_output2LineEdit" and
    // "_output2OnSpinBox" and the two groups stay distinguishable.
    const QByteArray prefix = "_output" + QByteArray::number(number);
    w.group = mappingGroupBox(parent, prefix + "GroupBox",
        number == 1 ? tr("Output(what we send to the console)") : tr("Output2(what we send to the console)"), true);
    auto* layout = new QGridLayout(w.group);
    layout->addWidget(new QLabel(tr("Name:"), w.group), 0, 0);
    w.name = named(new QLineEdit(w.group), prefix + "NameLineEdit");
    layout->addWidget(w.name, 0, 1, 1, 6);
    layout->addWidget(new QLabel(tr("Midi"), w.group), 1, 0);
    w.message = named(new QLineEdit(w.group), prefix + "LineEdit");
    layout->addWidget(w.message, 1, 1);
    w.note = named(new QCheckBox(tr("Note On/Off"), w.group), prefix + "NoteCheckbox");
    layout->addWidget(w.note, 1, 2);
    auto* line = new QFrame(w.group);
    line->setFrameShape(QFrame::VLine);
    layout->addWidget(line, 1, 3);
    layout->addWidget(new QLabel(tr("On:"), w.group), 1, 4);
    w.on = spin(w.group, prefix + "OnSpinBox", 127);
    layout->addWidget(w.on, 1, 5);
    layout->addWidget(new QLabel(tr("Off:"), w.group), 1, 6);
    w.off = spin(w.group, prefix + "OffSpinBox", 0);
    layout->addWidget(w.off, 1, 7);
    return w;
}

// Creates the widgets with their default values and connects them, all before the constructor
// loads anything. That order lets setChecked() calls during loading drive the toggled slots.
void midi_message_edit::buildForm()
{
    setObjectName(QStringLiteral("midi_message_edit"));
    resize(597, 539);
    setWindowTitle(tr("MIDI message editor"));
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout();
    nameRow->addWidget(new QLabel(tr("Name:"), this));
    m_name = named(new QLineEdit(this), "_controlNameLineEdit");
    nameRow->addWidget(m_name);
    layout->addLayout(nameRow);

    m_input = mappingGroupBox(this, "_inputGroupBox", tr("Input(what we receive from the console)"), true);
    auto* inputLayout = new QVBoxLayout(m_input);
    auto* typeRow = new QHBoxLayout();
    QGroupBox* types = mappingGroupBox(m_input, "_controlTypeGroupBox", tr("Control type"), false);
    auto* typesLayout = new QVBoxLayout(types);
    m_button = named(new QRadioButton(tr("Button"), types), "_typeButtonRadioButton");
    m_slider = named(new QRadioButton(tr("Slider/Knob"), types), "_typeSliderRadioButton");
    m_pad = named(new QRadioButton(tr("Pad"), types), "_typePadRadioButton");
    m_button->setChecked(true);
    // The three buttons exclude each other because they share the parent "types"; a button given
    // another parent would drop out of the set.
    for (QRadioButton* r : {m_button, m_slider, m_pad})
        typesLayout->addWidget(r);
    typeRow->addWidget(types);
    auto* options = new QGridLayout();
    m_incremental = named(new QCheckBox(tr("Incremental"), m_input), "_inputIncrementalCheckBox");
    m_ratioLabel = named(new QLabel(tr("Steps per turn:"), m_input), "_ratioLabel");
    // Runs from 0 to 1024 and starts at 128; one arrow click moves it by 4, to 132 or 124.
    m_ratio = spin(m_input, "_ratioSpinBox", 128, 1024);
    m_ratio->setSingleStep(4);
    m_inverted = named(new QCheckBox(tr("Inverted"), m_input), "_inputInvertedCheckBox");
    m_velocity = named(new QCheckBox(tr("Velocity"), m_input), "_inputVelocityCheckBox");
    m_repeater = named(new QCheckBox(tr("Repeater"), m_input), "_inputRepeaterCheckBox");
    m_intervalLabel = named(new QLabel(tr("Nr of millisec:"), m_input), "_intervalLabel");
    m_interval = spin(m_input, "_intervalSpinBox", 0, 10000);
    options->addWidget(m_incremental, 0, 0);
    options->addWidget(m_ratioLabel, 0, 1);
    options->addWidget(m_ratio, 0, 2);
    options->addWidget(m_inverted, 1, 0);
    options->addWidget(m_velocity, 2, 0);
    options->addWidget(m_repeater, 3, 0);
    options->addWidget(m_intervalLabel, 3, 1);
    options->addWidget(m_interval, 3, 2);
    typeRow->addLayout(options);
    inputLayout->addLayout(typeRow);
    auto* midiRow = new QHBoxLayout();
    midiRow->addWidget(new QLabel(tr("Midi:"), m_input));
    m_inputMessage = named(new QLineEdit(m_input), "_inputLineEdit");
    midiRow->addWidget(m_inputMessage);
    m_incrementalGroup = mappingGroupBox(m_input, "_incrementalGroupBox", QString(), false);
    auto* intervals = new QGridLayout(m_incrementalGroup);
    intervals->addWidget(new QLabel(tr("Left min:"), m_incrementalGroup), 0, 0);
    // The left range runs downwards by default, from 127 to 64, and the right one upwards, from 1
    // to 63. Together they cover 1 to 127, and 0 belongs to neither. "Min" is therefore the first
    // value of a range, not necessarily the smaller one.
    m_leftMin = spin(m_incrementalGroup, "_minIntervalMinSpinBox", 127);
    intervals->addWidget(m_leftMin, 0, 1);
    intervals->addWidget(new QLabel(tr("Max:"), m_incrementalGroup), 0, 2);
    m_leftMax = spin(m_incrementalGroup, "_minIntervalMaxSpinBox", 64);
    intervals->addWidget(m_leftMax, 0, 3);
    intervals->addWidget(new QLabel(tr("Right min:"), m_incrementalGroup), 1, 0);
    m_rightMin = spin(m_incrementalGroup, "_maxIntervalMinSpinBox", 1);
    intervals->addWidget(m_rightMin, 1, 1);
    intervals->addWidget(new QLabel(tr("Max:"), m_incrementalGroup), 1, 2);
    m_rightMax = spin(m_incrementalGroup, "_maxIntervalMaxSpinBox", 63);
    intervals->addWidget(m_rightMax, 1, 3);
    midiRow->addWidget(m_incrementalGroup);
    // A plain container, so the On and Off fields can be hidden with one call. It shares the row
    // with m_incrementalGroup, and the Incremental slot shows exactly one of the two.
    m_nonIncremental = named(new QWidget(m_input), "_nonIncrementalWidget");
    auto* onOff = new QHBoxLayout(m_nonIncremental);
    onOff->setContentsMargins(0, 0, 0, 0);
    onOff->addWidget(new QLabel(tr("On:"), m_nonIncremental));
    m_inputOn = spin(m_nonIncremental, "_inputOnSpinBox", 127);
    onOff->addWidget(m_inputOn);
    onOff->addWidget(new QLabel(tr("Off:"), m_nonIncremental));
    m_inputOff = spin(m_nonIncremental, "_inputOffSpinBox", 0);
    onOff->addWidget(m_inputOff);
    midiRow->addWidget(m_nonIncremental);
    inputLayout->addLayout(midiRow);
    m_lsb = mappingGroupBox(m_input, "_lsbitGroupBox", tr("LSBit"), true);
    auto* lsbRow = new QHBoxLayout(m_lsb);
    lsbRow->addWidget(new QLabel(tr("Midi"), m_lsb));
    m_lsbMessage = named(new QLineEdit(m_lsb), "_lsbitLineEdit");
    lsbRow->addWidget(m_lsbMessage);
    lsbRow->addWidget(new QLabel(tr("On:"), m_lsb));
    m_lsbOn = spin(m_lsb, "_lsbitOnSpinBox", 127);
    lsbRow->addWidget(m_lsbOn);
    lsbRow->addWidget(new QLabel(tr("Off:"), m_lsb));
    m_lsbOff = spin(m_lsb, "_lsbitOffSpinBox", 0);
    lsbRow->addWidget(m_lsbOff);
    inputLayout->addWidget(m_lsb);
    layout->addWidget(m_input);

    m_out1 = buildOutput(this, 1);
    // OutputWidgets doesn't hold the layout, so it is fetched back from the group. The cast
    // succeeds because buildOutput() installs a QGridLayout.
    auto* out1Layout = qobject_cast<QGridLayout*>(m_out1.group->layout());
    auto* typeLine = new QHBoxLayout();
    typeLine->addWidget(new QLabel(tr("Output type:"), m_out1.group));
    m_outOnOff = named(new QRadioButton(tr("On/Off"), m_out1.group), "_outputTypeButtonRadioButton");
    m_outInterval = named(new QRadioButton(tr("Interval"), m_out1.group), "_outputTypeSliderRadioButton");
    m_outSet = named(new QRadioButton(tr("Set"), m_out1.group), "_typeLEDOutRadioButton");
    m_outOnOff->setChecked(true);
    for (QRadioButton* r : {m_outOnOff, m_outInterval, m_outSet})
        typeLine->addWidget(r);
    typeLine->addStretch(1);
    out1Layout->addLayout(typeLine, 2, 0, 1, 8);
    // The second output sits inside the first one's group, and accept() reads it only when the
    // first is ticked.
    m_out2 = buildOutput(m_out1.group, 2);
    out1Layout->addWidget(m_out2.group, 3, 0, 1, 8);
    layout->addWidget(m_out1.group);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* ok = named(new QPushButton(tr("Ok"), this), "_OKPushButton");
    auto* cancel = named(new QPushButton(tr("Cancel"), this), "_cancelPushButton");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &midi_message_edit::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // toggled also fires when code changes the box, so loading a control updates the visible
    // fields as well.
    connect(m_incremental, &QCheckBox::toggled, this, &midi_message_edit::on__inputIncrementalCheckBox_toggled);
    connect(m_repeater, &QCheckBox::toggled, this, &midi_message_edit::on__inputRepeaterCheckBox_toggled);
    // clicked fires for the user's clicks but not for setChecked(). Loading a control therefore
    // doesn't run these slots and overwrite the output type, and the constructor sets the enabled
    // states itself.
    connect(m_pad, &QRadioButton::clicked, this, &midi_message_edit::on__typePadRadioButton_clicked);
    connect(m_slider, &QRadioButton::clicked, this, &midi_message_edit::on__typeSliderRadioButton_clicked);
    connect(m_button, &QRadioButton::clicked, this, &midi_message_edit::on__typeButtonRadioButton_clicked);
}

void midi_message_edit::on__inputIncrementalCheckBox_toggled(bool checked)
{
    m_incrementalGroup->setVisible(checked);
    m_ratioLabel->setVisible(checked);
    m_ratio->setVisible(checked);
    m_nonIncremental->setVisible(!checked);
}

void midi_message_edit::on__inputRepeaterCheckBox_toggled(bool checked)
{
    m_intervalLabel->setVisible(checked);
    m_interval->setVisible(checked);
}

// Pads are the only type that offers Velocity. The output type is set even while its radio buttons
// are locked by an active input.
void midi_message_edit::on__typePadRadioButton_clicked()
{
    m_incremental->setEnabled(false);
    m_inverted->setEnabled(true);
    m_velocity->setEnabled(true);
    m_outOnOff->setChecked(true);
}

// A slider or knob sends a run of values, so its output type becomes Interval, and Inverted is
// available while Velocity is not.
void midi_message_edit::on__typeSliderRadioButton_clicked()
{
    m_incremental->setEnabled(true);
    m_inverted->setEnabled(true);
    m_velocity->setEnabled(false);
    m_outInterval->setChecked(true);
}

// Inverted and Velocity are disabled but keep their ticks, so going back to Pad brings the earlier
// choice back. accept() ignores the ticks while the boxes are disabled.
void midi_message_edit::on__typeButtonRadioButton_clicked()
{
    m_incremental->setEnabled(true);
    m_inverted->setEnabled(false);
    m_velocity->setEnabled(false);
    m_outOnOff->setChecked(true);
}

// Without an input there is no control type to follow, so the output type becomes the user's
// choice.
void midi_message_edit::toggleInputGroupbox(bool checked)
{
    for (QRadioButton* r : {m_outOnOff, m_outInterval, m_outSet})
        r->setEnabled(!checked);
}

// Only records and shows the text; it doesn't end the caller. Each caller must return right after
// it, or the refused form would be accepted.
void midi_message_edit::fail(const QString& text)
{
    m_lastError = text;
    queueErrorBox(this, text);
}

// Appends to the control only after the message has proved valid, so a false return leaves its
// outputs as they were. The first output must be taken before the second, because the constructor
// tells them apart by their position in the list.
bool midi_message_edit::takeOutput(const OutputWidgets& w, int type, ConsoleControl& control)
{
    OutputConsoleMessage out;
    out.message = w.message->text();
    if (!out.message.isValid()) {
        fail(tr("Output message is not valid!"));
        return false;
    }
    out.min = w.off->value();
    out.max = w.on->value();
    out.name = w.name->text();
    out.type = ConsoleMessageType_enum(type);
    out.note = w.note->isChecked();
    control.outputs.append(out);
    return true;
}

// The dialog closes only through QDialog::accept() at the end. An early return leaves it open with
// the user's entries intact.
void midi_message_edit::accept()
{
    m_lastError.clear();
    const QString name = m_name->text();
    // Another control's name would silently take that control's place in the table.
    if (name.isEmpty() || (name != m_control.name && m_otherNames.contains(name))) {
        fail(tr("MIDI control must have a non empty unique name"));
        return;
    }
    // A ticked group with an empty message doesn't count as present here, and a second output
    // alone is not enough. A ticked group is still validated below even if the other side
    // satisfied this test.
    const bool input = m_input->isChecked() && !m_inputMessage->text().isEmpty();
    const bool output = m_out1.group->isChecked() && !m_out1.message->text().isEmpty();
    if (!input && !output) {
        fail(tr("MIDI control must have at least one input or output"));
        return;
    }
    // Assembled apart from m_control, so a refusal halfway, such as a bad second output after a
    // good input, changes nothing.
    ConsoleControl built;
    built.name = name;
    if (m_input->isChecked()) {
        InputConsoleMessage in;
        in.message = m_inputMessage->text();
        if (!in.message.isValid()) {
            fail(tr("Input Message is not valid!"));
            return;
        }
        in.incremental = m_incremental->isChecked();
        if (in.incremental) {
            // The casts lose nothing, as these spin boxes stop at 127. Untouched defaults give a
            // decrement range of 127 to 64 and an increment range of 1 to 63.
            in.decrementRange = {uint8_t(m_leftMin->value()), uint8_t(m_leftMax->value())};
            in.incrementRange = {uint8_t(m_rightMin->value()), uint8_t(m_rightMax->value())};
            in.stepsPerTurn = m_ratio->value();
        } else {
            in.max = m_inputOn->value();
            in.min = m_inputOff->value();
        }
        // Button is the fallback and the only type that stores a repeat interval. With Repeater
        // unticked, 0 is written, which loads again as no repeater.
        if (m_pad->isChecked()) {
            in.type = CONSOLE_MESSAGE_PAD_INTERVAL;
        } else if (m_slider->isChecked()) {
            in.type = CONSOLE_MESSAGE_INTERVAL;
        } else {
            in.type = CONSOLE_MESSAGE_TOGGLE;
            in.repeatInterval = m_repeater->isChecked() ? m_interval->value() : 0;
        }
        // A disabled box keeps its tick, so the enabled state counts too: Velocity ticked for a
        // pad is stored as false after a switch to Slider.
        in.inverted = m_inverted->isChecked() && m_inverted->isEnabled();
        in.velocity = m_velocity->isChecked() && m_velocity->isEnabled();
        built.input.append(in);
        // The LSB message belongs to the input and is saved only along with it.
        if (m_lsb->isChecked()) {
            ConsoleMessage lsb;
            lsb.message = m_lsbMessage->text();
            if (!lsb.message.isValid()) {
                fail(tr("Input message is not valid!"));
                return;
            }
            lsb.min = m_lsbOff->value();
            lsb.max = m_lsbOn->value();
            built.lsbInput.append(lsb);
        }
    }
    if (m_out1.group->isChecked()) {
        const int type = m_outInterval->isChecked() ? CONSOLE_MESSAGE_INTERVAL
            : m_outSet->isChecked()                 ? CONSOLE_MESSAGE_SET
                                                    : CONSOLE_MESSAGE_TOGGLE;
        if (!takeOutput(m_out1, type, built))
            return;
        // The second call is skipped when the group is unticked, so a missing second output is not
        // a failure. It has no type choice and is stored as a toggle.
        if (m_out2.group->isChecked() && !takeOutput(m_out2, CONSOLE_MESSAGE_TOGGLE, built))
            return;
    }
    // Assigned before QDialog::accept(), which emits accepted, so a slot reading control() already
    // gets the new value.
    m_control = built;
    QDialog::accept();
}

} // namespace dj
