/*
 * Edits one HID control in a dialog that works on its own copy. The constructor builds the widgets
 * and then loads the first input and the first output of the copy into them; accept() checks the
 * name and writes the fields back into those same two places. Names to refuse must be set before
 * the dialog is run, and control() holds the edited values once it has been accepted. Cancel goes
 * straight to reject() and leaves the copy as it was passed in.
 */
#include "settings/controllers/hid_message_edit.h"

#include "core/global_settings.h"
#include "settings/controllers/DialogStyles.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace dj {

namespace {

const char* const kHidSpinSheet
    = "QSpinBox { color: #ffffff; background: qradialgradient(cx:0.5, cy:0.5, radius:1, fx:0.5, fy:0.5,"
      " stop:0 #212121, stop:1 #121212); }\n"
      "QSpinBox:disabled { background: #8C8C8C; color: #BFBFBF; border: 1px solid #595959; }";
const char* const kHidButtonSheet
    = "QPushButton { background-color: #191919; border: 1px solid #60b1d6; border-radius: 1px; color: #b3b3b3;"
      " font-weight: bold; font-size: 12px; }\n"
      "QPushButton:hover { background-color: #2b2b2b; color: #ffffff; }\n"
      "QPushButton { height: 23px; width: 75px; }";
// The range is set before the value because a new QSpinBox spans 0 to 99 and clamps what it is
// given; in the other order a larger start value would be cut to 99.
QSpinBox* hidSpin(QWidget* parent, const char* name, int min, int max, int value)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(min, max);
    box->setValue(value);
    box->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kHidSpinSheet)));
    return box;
}

} // namespace

hid_message_edit::hid_message_edit(const ConsoleControl& control, QWidget* parent)
    : QDialog(parent)
    , m_control(control)
{
    setObjectName(QStringLiteral("hid_message_edit"));
    setWindowTitle(tr("Form"));
    resize(631, 663);
    setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QStringLiteral("QDialog {background:#000000;}")));
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout();
    auto* nameLabel = new QLabel(tr("Name:"), this);
    nameLabel->setObjectName(QStringLiteral("label"));
    nameLabel->setMinimumWidth(44);
    nameLabel->setStyleSheet(QStringLiteral("color: #b3b3b3;"));
    nameRow->addWidget(nameLabel);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("_controlNameLineEdit"));
    nameRow->addWidget(m_name);
    layout->addLayout(nameRow);

    m_input = mappingGroupBox(this, "_inputGroupBox", tr("Input(what we receive from the console)"), true);
    auto* inputLayout = new QVBoxLayout(m_input);
    auto* typeRow = new QHBoxLayout();
    QGroupBox* types = mappingGroupBox(m_input, "groupBox", tr("Control type"), false);
    auto* typeLayout = new QVBoxLayout(types);
    // The position in these arrays is the message's type number: 0 button, 1 slider or knob, 2
    // pad. Loading indexes m_types with in.type and accept() turns the ticked button back into the
    // same number, so a new order here would change what a stored type means.
    const char* typeNames[] = {"_typeButtonRadioButton", "_typeSliderRadioButton", "_typePadRadioButton"};
    const QString typeTexts[] = {tr("Button"), tr("Slider/Knob"), tr("Pad")};
    for (int t = 0; t < 3; ++t) {
        m_types[t] = new QRadioButton(typeTexts[t], types);
        m_types[t]->setObjectName(QString::fromLatin1(typeNames[t]));
        typeLayout->addWidget(m_types[t]);
    }
    // The radio buttons share one parent, which makes them exclusive, so from here on exactly one
    // is ticked.
    m_types[0]->setChecked(true);
    typeRow->addWidget(types);
    auto* options = new QGridLayout();
    auto* stepsLabel = new QLabel(tr("Steps per turn:"), m_input);
    stepsLabel->setObjectName(QStringLiteral("_stepsPerTurnLabel"));
    stepsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    options->addWidget(stepsLabel, 0, 0);
    m_steps = hidSpin(m_input, "_stepsPerTurnSpinBox", 0, 9999999, 0);
    options->addWidget(m_steps, 0, 1);
    m_inverted = new QCheckBox(tr("Inverted"), m_input);
    m_inverted->setObjectName(QStringLiteral("_inputInvertedCheckBox"));
    m_velocity = new QCheckBox(tr("Velocity"), m_input);
    m_velocity->setObjectName(QStringLiteral("_inputVelocityCheckBox"));
    m_incremental = new QCheckBox(tr("Incremental"), m_input);
    m_incremental->setObjectName(QStringLiteral("_inputIncrementalCheckBox"));
    options->addWidget(m_inverted, 1, 0);
    options->addWidget(m_velocity, 2, 0);
    options->addWidget(m_incremental, 3, 0);
    typeRow->addLayout(options);
    inputLayout->addLayout(typeRow);
    auto* inputFields = new QFormLayout();
    m_inReport = hidSpin(m_input, "_inputReportIDSpinBox", 0, 255, 0);
    m_inOffset = hidSpin(m_input, "_inputBitOffsetSpinBox", 0, 2147483646, 0);
    // A field is at least one bit wide; the upper limit of 512 bits is 64 bytes.
    m_inLength = hidSpin(m_input, "_inputBitLengthSpinBox", 1, 512, 1);
    m_inMin = hidSpin(m_input, "_inputMinSpinBox", 0, 2147483646, 0);
    m_inMax = hidSpin(m_input, "_inputMaxSpinBox", 0, 2147483646, 1);
    inputFields->addRow(tr("Report ID:"), m_inReport);
    inputFields->addRow(tr("Bit offset:"), m_inOffset);
    inputFields->addRow(tr("Bit length:"), m_inLength);
    inputFields->addRow(tr("Range min:"), m_inMin);
    inputFields->addRow(tr("Range max:"), m_inMax);
    inputLayout->addLayout(inputFields);
    layout->addWidget(m_input);

    m_output = mappingGroupBox(this, "_outputGroupBox", tr("Output(what we send to the console)"), true);
    auto* outputFields = new QFormLayout(m_output);
    m_outReport = hidSpin(m_output, "_outputReportIDSpinBox", 0, 127, 0);
    m_outLength = hidSpin(m_output, "_outputReportLengthSpinBox", 0, 2147483646, 0);
    m_outOffset = hidSpin(m_output, "_outputBitOffsetSpinBox", 0, 2147483646, 0);
    // The start values describe a one-bit field with the values 0 and 1, and they stay in place
    // for a control that has no output yet.
    m_outBits = hidSpin(m_output, "_outputBitLengthSpinBox", 1, 512, 1);
    m_outMin = hidSpin(m_output, "_outputMinSpinBox", 0, 2147483646, 0);
    m_outMax = hidSpin(m_output, "_outputMaxSpinBox", 0, 2147483646, 1);
    outputFields->addRow(tr("Report ID:"), m_outReport);
    outputFields->addRow(tr("Report length:"), m_outLength);
    outputFields->addRow(tr("Bit offset:"), m_outOffset);
    outputFields->addRow(tr("Bit length:"), m_outBits);
    outputFields->addRow(tr("Range min:"), m_outMin);
    outputFields->addRow(tr("Range max:"), m_outMax);
    layout->addWidget(m_output);
    QGroupBox* preview = mappingGroupBox(this, "_output2GroupBox", tr("Output report ID preview"), true);
    auto* previewLayout = new QVBoxLayout(preview);
    auto* table = new QTableView(preview);
    table->setObjectName(QStringLiteral("tableView"));
    table->setAlternatingRowColors(true);
    table->setIconSize(QSize(0, 0));
    table->setWordWrap(false);
    previewLayout->addWidget(table);
    layout->addWidget(preview);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* ok = new QPushButton(tr("Ok"), this);
    ok->setObjectName(QStringLiteral("_OKPushButton"));
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("_cancelPushButton"));
    QString buttonSheet = global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kHidButtonSheet));
    global_settings.convertStyleSheetPalette(buttonSheet);
    ok->setStyleSheet(buttonSheet);
    cancel->setStyleSheet(buttonSheet);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &hid_message_edit::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Loading comes last because it needs the widgets and their final ranges. A stored number
    // outside a range is clamped by the spin box: a bit length of 0, for instance, shows as 1.
    m_name->setText(m_control.name);
    if (!m_control.input.isEmpty()) {
        // The form shows one input; further entries in the list are neither displayed nor changed.
        const InputConsoleMessage& in = m_control.input.first();
        m_input->setChecked(true);
        // The check guards the index into the three radio buttons. A type outside 0 to 2 leaves
        // Button ticked.
        if (in.type >= 0 && in.type <= 2)
            m_types[in.type]->setChecked(true);
        m_steps->setValue(in.stepsPerTurn);
        m_inverted->setChecked(in.inverted);
        m_velocity->setChecked(in.velocity);
        m_incremental->setChecked(in.incremental);
        m_inReport->setValue(in.hidMessage.getReportID());
        m_inOffset->setValue(in.hidMessage.getBitOffeset());
        m_inLength->setValue(in.hidMessage.getBitLength());
        m_inMin->setValue(in.min);
        m_inMax->setValue(in.max);
    }
    if (!m_control.outputs.isEmpty()) {
        const OutputConsoleMessage& out = m_control.outputs.first();
        m_output->setChecked(true);
        m_outReport->setValue(out.hidMessage.getReportID());
        m_outLength->setValue(out.hidMessage.getReportLength());
        m_outOffset->setValue(out.hidMessage.getBitOffeset());
        m_outBits->setValue(out.hidMessage.getBitLength());
        m_outMin->setValue(out.min);
        m_outMax->setValue(out.max);
    }
}

hid_message_edit::~hid_message_edit() = default;

// Validates first and changes m_control only afterwards, so a refused name leaves both the dialog
// and the control as they were. The control's own name passes even when it is in m_otherNames.
void hid_message_edit::accept()
{
    const QString name = m_name->text();
    // Another control's name would silently take that control's place in the table.
    if (name.isEmpty() || (name != m_control.name && m_otherNames.contains(name))) {
        // Kept for lastError() as well as shown; returning without QDialog::accept() leaves the
        // form open for another try.
        m_lastError = tr("MIDI control must have a non empty unique name");
        queueErrorBox(this, m_lastError);
        return;
    }
    m_lastError.clear();
    // This ends the dialog with Accepted, but exec() returns to its caller only after this slot
    // has finished, so the caller reads m_control with the fields below already copied.
    QDialog::accept();
    m_control.name = name;
    if (m_input->isChecked()) {
        InputConsoleMessage in;
        in.type = ConsoleMessageType_enum(m_types[2]->isChecked() ? 2 : m_types[1]->isChecked() ? 1 : 0);
        in.stepsPerTurn = m_steps->value();
        in.inverted = m_inverted->isChecked();
        in.velocity = m_velocity->isChecked();
        in.incremental = m_incremental->isChecked();
        in.hidMessage.setReportID(m_inReport->value());
        in.hidMessage.setBitOffeset(m_inOffset->value());
        in.hidMessage.setBitLength(m_inLength->value());
        in.min = m_inMin->value();
        in.max = m_inMax->value();
        // An incremental control splits its range into two directions around the centre. With min
        // 0 and max 127 the centre is 0 + 127 / 2 = 63, so 1 to 63 become the increment range and
        // 64 to 127 the decrement range, while the minimum itself belongs to neither. Other
        // controls keep the ranges of a new InputConsoleMessage.
        if (in.incremental) {
            // Halving the difference instead of the sum avoids int overflow: two limits near
            // 2147483646 would not fit when added.
            const int centre = in.min + (in.max - in.min) / 2;
            in.incrementRange = {uint8_t(in.min + 1), uint8_t(centre)};
            in.decrementRange = {uint8_t(centre + 1), uint8_t(in.max)};
        }
        // first() needs a non-empty list, so a control without an input gets a new entry, while an
        // existing first entry is replaced whole.
        if (m_control.input.isEmpty())
            m_control.input.append(in);
        else
            m_control.input.first() = in;
    }
    if (m_output->isChecked()) {
        OutputConsoleMessage out;
        out.hidMessage.setReportID(m_outReport->value());
        out.hidMessage.setReportLength(m_outLength->value());
        out.hidMessage.setBitOffeset(m_outOffset->value());
        out.hidMessage.setBitLength(m_outBits->value());
        out.min = m_outMin->value();
        out.max = m_outMax->value();
        if (m_control.outputs.isEmpty())
            m_control.outputs.append(out);
        else
            m_control.outputs.first() = out;
    }
}

} // namespace dj
