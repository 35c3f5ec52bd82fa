/*
 * Builds a modal form over four fields the caller owns and turns each widget change straight into
 * a write to one of them. The constructor fills the widgets from the fields, connects the signals,
 * sets m_live and then runs the type slot once to bring the form into its first state. From then
 * on each slot stores its own value and rebuilds the output line from the fields, not from the
 * widgets. Nothing here can undo a write, so editAction runs the dialog on local copies and copies
 * them back on acceptance.
 */
#include "settings/controllers/value_edit.h"

#include "core/global_settings.h"
#include "settings/controllers/DialogStyles.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace dj {

namespace {

// Indexed by the numeric kind in the constructor's type loop, so the order must follow
// ControlValueType_enum and there must be an entry for each kind below CONTROL_VALUE_TYPE_COUNT.
const char* const kKindNames[] = {"reset", "auto", "cut", "boost", "increment", "decrement", "set", "temporary",
    "string", "range"};

const char* const kValueDialogSheet
    = "QDialog { background: #262626; }\n"
      "QLabel { font-family: roboto; font-size: 13px; color: #b3b3b3; }\n"
      "QComboBox { background: #191919; border: 1px solid #000000; color: #ffffff; min-height: 22px; padding-left: 4px; }\n"
      "QComboBox:hover { background: #2b2b2b; }\n"
      "QComboBox::down-arrow { image: url(:/settings/res/settings/arrow_open.svg); }\n"
      "QComboBox::down-arrow:on { image: url(:/settings/res/settings/arrow_close.svg); }\n"
      "QComboBox QAbstractItemView::item { min-height: 26px; }\n"
      "QPushButton { background: #191919; border: 1px solid #60b1d6; color: #b3b3b3; min-width: 75px;"
      " min-height: 23px; font-weight: bold; }\n"
      "QLineEdit, QSpinBox { background: qradialgradient(cx:0.5, cy:0.5, radius:1, fx:0.5, fy:0.5, stop:0 #2b2b2b,"
      " stop:1 #141414); color: #ffffff; selection-background-color: #60b1d6; border: 1px solid #000000; }\n"
      "QRadioButton { color: #b3b3b3; }";

} // namespace

// The four pointers are kept and dereferenced without a null check for as long as the dialog
// reacts to input, so the fields must outlive it, and conditions must point to four ints.
value_edit::value_edit(UIActionEnum* action, int* channel, control_value* value, int* conditions, QWidget* parent)
    : QDialog(parent)
    , m_action(action)
    , m_channel(channel)
    , m_value(value)
    , m_conditions(conditions)
{
    setObjectName(QStringLiteral("value_edit"));
    resize(456, 410);
    setWindowTitle(tr("Form"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QGridLayout();
    form->addWidget(new QLabel(tr("Deck"), this), 0, 0);
    m_deck = new QComboBox(this);
    m_deck->setObjectName(QStringLiteral("_deckComboBox"));
    form->addWidget(m_deck, 0, 1);
    form->addWidget(new QLabel(tr("Action"), this), 1, 0);
    m_actionBox = new QComboBox(this);
    m_actionBox->setObjectName(QStringLiteral("_actionComboBox"));
    form->addWidget(m_actionBox, 1, 1);
    layout->addLayout(form);

    QGroupBox* group = mappingGroupBox(this, "groupBox", tr("Value edit"), false);
    auto* groupLayout = new QGridLayout(group);
    groupLayout->addWidget(new QLabel(tr("Type"), group), 0, 0);
    m_type = new QComboBox(group);
    m_type->setObjectName(QStringLiteral("_typeComboBox"));
    // Spans columns 1 to 4, the same width as the four condition boxes in row 3.
    groupLayout->addWidget(m_type, 0, 1, 1, 4);
    m_valueLabel = new QLabel(tr("Value"), group);
    m_valueLabel->setObjectName(QStringLiteral("_valueLabel"));
    groupLayout->addWidget(m_valueLabel, 1, 0);
    m_number = new QSpinBox(group);
    m_number->setObjectName(QStringLiteral("_valueIntSpinBox"));
    // The same limits as the clamp that loads the stored number further down; change both
    // together.
    m_number->setRange(0, 16384);
    // The number box and the text box share row 1, and the type slot shows at most one of them.
    groupLayout->addWidget(m_number, 1, 1, 1, 2);
    m_text = new QLineEdit(group);
    m_text->setObjectName(QStringLiteral("_valueStringLineEdit"));
    groupLayout->addWidget(m_text, 1, 3, 1, 2);
    groupLayout->addWidget(new QLabel(tr("Temporary"), group), 2, 0);
    // Both buttons have the group box as parent, which is what makes Qt treat them as exclusive:
    // checking one unchecks the other.
    m_yes = new QRadioButton(tr("Yes"), group);
    m_yes->setObjectName(QStringLiteral("_temporaryYesRadioButton"));
    m_no = new QRadioButton(tr("No"), group);
    m_no->setObjectName(QStringLiteral("_temporaryNoRadioButton"));
    m_no->setChecked(true);
    groupLayout->addWidget(m_yes, 2, 1);
    groupLayout->addWidget(m_no, 2, 2);
    auto* conditionsLabel = new QLabel(tr("Conditions:"), group);
    conditionsLabel->setObjectName(QStringLiteral("label_conditions"));
    groupLayout->addWidget(conditionsLabel, 3, 0);
    for (int n = 0; n < 4; ++n) {
        m_conditionBoxes[n] = new QComboBox(group);
        m_conditionBoxes[n]->setObjectName(QStringLiteral("comboBoxCondition%1").arg(n + 1));
        groupLayout->addWidget(m_conditionBoxes[n], 3, n + 1);
    }
    layout->addWidget(group);

    auto* outputRow = new QHBoxLayout();
    auto* outputLabel = new QLabel(tr("Output:"), this);
    outputLabel->setObjectName(QStringLiteral("outputLabel"));
    outputRow->addWidget(outputLabel);
    m_output = new QLabel(this);
    m_output->setObjectName(QStringLiteral("_outputStringLabel"));
    m_output->setAlignment(Qt::AlignCenter);
    m_output->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outputRow->addWidget(m_output, 1);
    layout->addLayout(outputRow);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* ok = new QPushButton(tr("Ok"), this);
    ok->setObjectName(QStringLiteral("_okPushButton"));
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("_cancelPushButton"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    QString sheet = global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kValueDialogSheet));
    global_settings.convertStyleSheetPalette(sheet);
    setStyleSheet(sheet);

    // Actions sorted case-sensitively, so capitalised names come first.
    QList<const UIActionRow*> rows;
    for (const UIActionRow& row : actionTable())
        rows.append(&row);
    // Stable, so rows with equal names stay in the order of the action table.
    std::stable_sort(rows.begin(), rows.end(), [](const UIActionRow* a, const UIActionRow* b) {
        return QString::fromUtf8(a->name) < QString::fromUtf8(b->name);
    });
    // The id travels as item data because sorting breaks any link between row and id; the slot and
    // findData both go by it.
    for (const UIActionRow* row : std::as_const(rows))
        m_actionBox->addItem(QString::fromUtf8(row->name), int(row->id));
    // findData gives -1 for an id that is not listed, and max turns that into row 0. No signal is
    // connected yet, so the selection made here does not write to the field.
    m_actionBox->setCurrentIndex(std::max(0, m_actionBox->findData(int(*m_action))));
    // Decks -1 to 4 land on rows 0 to 5, so deck 2 is row 3; the slot reads the deck from the item
    // data.
    for (int c = -1; c <= 4; ++c)
        m_deck->addItem(get_channel_name(c), c);
    m_deck->setCurrentIndex(std::max(0, m_deck->findData(*m_channel)));
    // Temporary is left out as a type because the Yes/No buttons set it as a separate flag. Kinds
    // after the gap sit one row above their number, so a row index must not be used as a kind.
    for (int kind = 0; kind < CONTROL_VALUE_TYPE_COUNT; ++kind) {
        if (kind != CONTROL_TEMPORARY)
            m_type->addItem(QString::fromLatin1(kKindNames[kind]), kind);
    }
    m_type->setCurrentIndex(std::max(0, m_type->findData(int(m_value->kind))));
    // Clamped before the cast so the int stays in the box's range: 12.7 shows as 12 and -3 as 0.
    // The stored double keeps its fraction until the user changes the box.
    m_number->setValue(int(std::trunc(std::clamp(m_value->number, 0.0, 16384.0))));
    m_text->setText(m_value->text);
    (m_value->temporary ? m_yes : m_no)->setChecked(true);

    // The slots have names in Qt's auto-connect form but are connected by hand; adding
    // connectSlotsByName would make them run twice per change.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_deck, &QComboBox::currentIndexChanged, this, &value_edit::on__deckComboBox_currentIndexChanged);
    connect(m_actionBox, &QComboBox::currentIndexChanged, this, &value_edit::on__actionComboBox_currentIndexChanged);
    connect(m_type, &QComboBox::currentIndexChanged, this, &value_edit::on__typeComboBox_currentIndexChanged);
    connect(m_number, &QSpinBox::valueChanged, this, &value_edit::on__valueIntSpinBox_valueChanged);
    connect(m_text, &QLineEdit::textChanged, this, &value_edit::on__valueStringLineEdit_textChanged);
    // clicked fires on user action and not on setChecked, and the button that gets unchecked sends
    // none, so one choice gives one write.
    connect(m_yes, &QRadioButton::clicked, this, &value_edit::on__temporaryYesRadioButton_clicked);
    connect(m_no, &QRadioButton::clicked, this, &value_edit::on__temporaryNoRadioButton_clicked);
    // Must come before the type slot is called below, which returns at once while this is false.
    m_live = true;

    for (int n = 0; n < 4; ++n) {
        m_conditionBoxes[n]->addItem(QStringLiteral("-"));
        for (int v = 0; v <= 8; ++v)
            m_conditionBoxes[n]->addItem(QString::number(v));
        // Row 0 is "-" for -1, and condition v is on row v + 1: 3 selects row 4, while 12 is held
        // to row 9. Connecting after this line keeps the initial selection from being written
        // back.
        m_conditionBoxes[n]->setCurrentIndex(std::clamp(m_conditions[n] + 1, 0, 9));
        connect(m_conditionBoxes[n], &QComboBox::currentIndexChanged, this, [this, n](int index) { setCondition(n, index); });
    }
    // Called by hand because no signal has reached it yet: it shows the editor that fits the
    // initial kind and fills the output line. It also stores the selected kind, so a kind without
    // a row becomes the first listed one.
    on__typeComboBox_currentIndexChanged(m_type->currentIndex());
}

value_edit::~value_edit() = default;

void value_edit::on__deckComboBox_currentIndexChanged(int index)
{
    if (!m_live)
        return;
    *m_channel = m_deck->itemData(index).toInt();
    update_output_string();
}

void value_edit::on__actionComboBox_currentIndexChanged(int index)
{
    if (!m_live)
        return;
    *m_action = UIActionEnum(m_actionBox->itemData(index).toInt());
    update_output_string();
}

// Switching type changes the kind alone; number and text stay in the value, so switching back
// finds them again.
void value_edit::on__typeComboBox_currentIndexChanged(int index)
{
    if (!m_live)
        return;
    const int kind = m_type->itemData(index).toInt();
    m_value->kind = ControlValueType_enum(kind);
    // Relies on increment, decrement and set being consecutive in the enum; a kind inserted
    // between them would get the number box too.
    const bool number = kind >= CONTROL_INCREMENT && kind <= CONTROL_SET;
    const bool text = kind == CONTROL_STRING || kind == CONTROL_RANGE;
    m_valueLabel->setVisible(number || text);
    m_number->setVisible(number);
    m_text->setVisible(text);
    update_output_string();
}

void value_edit::on__valueIntSpinBox_valueChanged(int number)
{
    if (!m_live)
        return;
    m_value->number = number;
    update_output_string();
}

void value_edit::on__valueStringLineEdit_textChanged(const QString& text)
{
    // Other kinds do not use the text box, so their stored text is left alone.
    if (!m_live || (m_value->kind != CONTROL_STRING && m_value->kind != CONTROL_RANGE))
        return;
    if (m_value->kind == CONTROL_RANGE) {
        // "10-100" gives low 10 and high 100. Text that does not split into exactly two parts,
        // such as a half-typed "10", keeps the previous bounds, while the text itself is still
        // stored below.
        const QStringList parts = text.split(QLatin1Char('-'));
        if (parts.size() == 2) {
            m_value->rangeLow = parts[0].toDouble();
            m_value->rangeHigh = parts[1].toDouble();
        }
    }
    m_value->text = text;
    update_output_string();
}

void value_edit::on__temporaryYesRadioButton_clicked()
{
    if (!m_live)
        return;
    m_value->temporary = true;
    update_output_string();
}

void value_edit::on__temporaryNoRadioButton_clicked()
{
    if (!m_live)
        return;
    m_value->temporary = false;
    update_output_string();
}

void value_edit::setCondition(int n, int index)
{
    // Reverses the row offset used when the boxes were filled: row 0 stores -1 for no condition,
    // row 4 stores 3.
    m_conditions[n] = index - 1;
    update_output_string();
}

QString value_edit::previewText() const
{
    QString text = QStringLiteral("chann=") + get_channel_name(*m_channel) + QLatin1Char(' ');
    text += QStringLiteral(" action=") + get_action_name(*m_action);
    text += QStringLiteral(" value=\"") + get_string_value_by_value(*m_value) + QLatin1Char('"');
    for (int n = 0; n < 4; ++n) {
        // Negative means unset and is left out, while the numbering still follows the slot: {-1,
        // 3, -1, -1} adds only condition2="3".
        if (m_conditions[n] >= 0)
            text += QStringLiteral(" condition%1=\"%2\"").arg(n + 1).arg(m_conditions[n]);
    }
    return text;
}

// Reads the fields, so a slot has to store its value before calling this.
void value_edit::update_output_string()
{
    m_output->setText(previewText());
}

// Returns a reference to one function-local static, so assigning to it replaces the runner for
// every later editAction call. The result is compared with QDialog::Accepted.
value_edit::Runner& value_edit::runner()
{
    static Runner run = [](value_edit& dialog) { return dialog.exec(); };
    return run;
}

bool value_edit::editAction(QWidget* parent, const QString& title, UIActionEnum& action, int& channel,
    control_value& value, int* conditions)
{
    UIActionEnum workAction = action;
    int workChannel = channel;
    control_value workValue = value;
    // Stands in when conditions is null: the dialog still gets four ints, and what is chosen there
    // is dropped.
    int workConditions[4] = {-1, -1, -1, -1};
    if (conditions)
        std::copy(conditions, conditions + 4, workConditions);
    // Declared after the copies, so it is destroyed before the variables it points to.
    value_edit dialog(&workAction, &workChannel, &workValue, workConditions, parent);
    dialog.setWindowTitle(title);
    QString sheet = QStringLiteral(
        "QDialog{ font-weight=bold;border-width: 4px; background:#000000;}QAbstractButton{font-weight: bold;"
        "text-align: center;color:#E6E6E6}QLabel{font-weight: bold;color:#E6E6E6}QGroupBox{font-weight: bold;"
        "color:#E6E6E6}");
    dialog.setStyleSheet(dialog.styleSheet() + global_settings.convertStyleSheetIfLightTheme(sheet));
    // Any result other than Accepted leaves the caller's arguments untouched.
    if (runner()(dialog) != QDialog::Accepted)
        return false;
    action = workAction;
    channel = workChannel;
    value = workValue;
    if (conditions)
        std::copy(workConditions, workConditions + 4, conditions);
    return true;
}

} // namespace dj
