/*
 * Builds the widget tree of the mapping editor and supplies its style sheets. setupUi() creates
 * the widgets section by section, places them in nested layouts and ends with retranslateUi(),
 * which fills in the texts and so needs the widgets to exist. fixed() and named() return the
 * widget they were given, so creation, naming and sizing fit in one expression. The widgets are
 * children of the window, which deletes them; the members are plain pointers to them. No signals
 * are connected and no combo box gets entries here.
 */
#include "settings/controllers/mapping/Ui_midiMappingWidget2.h"

namespace dj {

namespace {

// Pins a widget to its size hint in both directions, so extra room in the grid goes to the spacers
// instead. A minimum width set afterwards can still widen it.
template<typename W> W* fixed(W* widget)
{
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A new policy starts without the height-for-width flag, so it is carried over from the old
    // one before that is replaced.
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
    return widget;
}

// Makes the bold title of a section; its text comes later from retranslateUi().
QLabel* heading(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setBold(true);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    return label;
}

// Works for layouts as well as widgets, since it needs nothing but QObject's setObjectName(). The
// name is what findChild() and #name selectors in a style sheet go by.
template<typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Makes a dividing line. The flag must choose the shape, the minimum thickness and the style sheet
// together, because the sheet puts its borders on the long sides.
QFrame* separator(QWidget* parent, const char* name, bool vertical)
{
    auto* frame = named(new QFrame(parent), name);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    // Four pixels leave two for the black middle once the one-pixel border on either side is taken
    // off.
    if (vertical)
        frame->setMinimumWidth(4);
    else
        frame->setMinimumHeight(4);
    frame->setStyleSheet(Ui_midiMappingWidget2::lineStyleSheet(vertical));
    return frame;
}

// A layout takes ownership of an item added to it, so a new spacer is made for each place. It
// expands sideways and keeps neighbours with a fixed size together.
QSpacerItem* hSpacer()
{
    return new QSpacerItem(20, 10, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

// The main grid holds the title in row 0, the command table in row 1, a line in row 2 and the
// editor in row 3, where the control sections, a vertical line and the action column take columns
// 0, 1 and 2. window must not be null and should not have a layout yet, as Qt refuses a second
// one.
void Ui_midiMappingWidget2::setupUi(QWidget* window)
{
    // A name the caller has already given is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("midiMappingWidget2"));
    window->resize(900, 700);
    window->setMinimumSize(900, 700);

    // Passing the window installs this grid as its layout. The inner layouts are created without a
    // parent and get one from addLayout().
    mainLayout = named(new QGridLayout(window), "mainLayout");
    commandLabel = heading(window, "commandLabel");
    commandLabel->setAlignment(Qt::AlignCenter);
    mainLayout->addWidget(commandLabel, 0, 0, 1, 3);

    commandLayout = named(new QGridLayout(), "commandLayout");
    commandList = named(new QTableView(window), "commandList");
    commandLayout->addWidget(commandList, 0, 0, 1, 4);
    addControlButton = fixed(named(new QPushButton(window), "addControlButton"));
    commandLayout->addWidget(addControlButton, 1, 0);
    // The spacer takes the free width, which leaves Add at the left edge and pushes Duplicate and
    // Delete to the right.
    commandLayout->addItem(hSpacer(), 1, 1);
    duplicateControlButton = fixed(named(new QPushButton(window), "duplicateControlButton"));
    commandLayout->addWidget(duplicateControlButton, 1, 2);
    deleteControlButton = fixed(named(new QPushButton(window), "deleteControlButton"));
    commandLayout->addWidget(deleteControlButton, 1, 3);
    mainLayout->addLayout(commandLayout, 1, 0, 1, 3);
    mainLayout->addItem(hSpacer(), 1, 3);

    line = separator(window, "line", false);
    mainLayout->addWidget(line, 2, 0, 1, 3);

    controlLayout = named(new QVBoxLayout(), "controlLayout");
    controlMessageLayout = named(new QGridLayout(), "controlMessageLayout");
    controlLabel = heading(window, "controlLabel");
    controlMessageLayout->addWidget(controlLabel, 0, 0, 1, 3);
    controlMessageLayout->addItem(hSpacer(), 0, 3);
    controlLearnButton = fixed(named(new QPushButton(window), "controlLearnButton"));
    // A checkable button stays down after a click, so learning can be a lasting state and not a
    // single press; the QPushButton:checked rule in editorStyleSheet() colours it.
    controlLearnButton->setCheckable(true);
    controlMessageLayout->addWidget(controlLearnButton, 1, 0);
    controlMessageLineEdit = fixed(named(new QLineEdit(window), "controlMessageLineEdit"));
    controlMessageLineEdit->setMinimumWidth(225);
    controlMessageLineEdit->setReadOnly(true);
    controlMessageLayout->addWidget(controlMessageLineEdit, 1, 1);
    controlMessageClearButton = fixed(named(new QPushButton(window), "controlMessageClearButton"));
    controlMessageLayout->addWidget(controlMessageClearButton, 1, 2);
    typeLabel = named(new QLabel(window), "typeLabel");
    controlMessageLayout->addWidget(typeLabel, 2, 0);
    // Right alignment here and left alignment for typeComboBox2 bring the two boxes together at
    // the border between columns 1 and 2.
    typeComboBox = fixed(named(new QComboBox(window), "typeComboBox"));
    typeComboBox->setMinimumWidth(125);
    controlMessageLayout->addWidget(typeComboBox, 2, 1, Qt::AlignRight);
    typeComboBox2 = fixed(named(new QComboBox(window), "typeComboBox2"));
    typeComboBox2->setMinimumWidth(100);
    controlMessageLayout->addWidget(typeComboBox2, 2, 2, Qt::AlignLeft);
    controlLayout->addLayout(controlMessageLayout);
    line_2 = separator(window, "line_2", false);
    controlLayout->addWidget(line_2);

    controlOptionsLayout = named(new QGridLayout(), "controlOptionsLayout");
    controlOptionsLabel = heading(window, "controlOptionsLabel");
    controlOptionsLayout->addWidget(controlOptionsLabel, 0, 0, 1, 5);
    controlOptionsLayout->addItem(hSpacer(), 0, 5);
    softwareTakeoverLabel = named(new QLabel(window), "softwareTakeoverLabel");
    controlOptionsLayout->addWidget(softwareTakeoverLabel, 1, 0);
    softwareTakeoverCheckBox = named(new SvgCheckBox(window), "softwareTakeoverCheckBox");
    // Equal minimum and maximum sizes fix the box at 62 by 30, whatever its size hint says.
    softwareTakeoverCheckBox->setMinimumSize(62, 30);
    softwareTakeoverCheckBox->setMaximumSize(62, 30);
    controlOptionsLayout->addWidget(softwareTakeoverCheckBox, 1, 1);
    speedLabel = named(new QLabel(window), "speedLabel");
    controlOptionsLayout->addWidget(speedLabel, 2, 0);
    speedSlider = fixed(named(new QSlider(Qt::Horizontal, window), "speedSlider"));
    speedSlider->setMinimumWidth(170);
    speedSlider->setRange(0, 1000);
    // editorStyleSheet() has no QSlider rules, so the look of the slider comes from this sheet of
    // its own.
    speedSlider->setStyleSheet(sliderStyleSheet());
    controlOptionsLayout->addWidget(speedSlider, 2, 1);
    speedLineEdit = fixed(named(new QLineEdit(window), "speedLineEdit"));
    speedLineEdit->setMaximumWidth(50);
    controlOptionsLayout->addWidget(speedLineEdit, 2, 2, Qt::AlignLeft);
    speedLabel2 = named(new QLabel(window), "speedLabel2");
    controlOptionsLayout->addWidget(speedLabel2, 2, 3, Qt::AlignLeft);
    calibrateButton = fixed(named(new QPushButton(window), "calibrateButton"));
    controlOptionsLayout->addWidget(calibrateButton, 2, 4);
    invertLabel = named(new QLabel(window), "invertLabel");
    controlOptionsLayout->addWidget(invertLabel, 3, 0);
    invertCheckBox = named(new SvgCheckBox(window), "invertCheckBox");
    invertCheckBox->setMinimumSize(62, 30);
    invertCheckBox->setMaximumSize(62, 30);
    controlOptionsLayout->addWidget(invertCheckBox, 3, 1);
    // This spacer grows downwards in the row below the options, so spare height collects there and
    // does not pull the rows apart.
    controlOptionsLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);
    controlLayout->addLayout(controlOptionsLayout);
    line_6 = separator(window, "line_6", false);
    controlLayout->addWidget(line_6);

    ledLayout = named(new QGridLayout(), "ledLayout");
    ledLabel = heading(window, "ledLabel");
    ledLayout->addWidget(ledLabel, 0, 1, 1, 6);
    ledLayout->addItem(hSpacer(), 0, 7);
    ledLearnButton = fixed(named(new QPushButton(window), "ledLearnButton"));
    ledLearnButton->setCheckable(true);
    ledLayout->addWidget(ledLearnButton, 1, 1);
    ledMessageLineEdit = fixed(named(new QLineEdit(window), "ledMessageLineEdit"));
    ledMessageLineEdit->setMinimumWidth(225);
    ledMessageLineEdit->setReadOnly(true);
    // The field covers columns 2 to 5, which the next row splits into the OFF label and box and
    // the ON label and box.
    ledLayout->addWidget(ledMessageLineEdit, 1, 2, 1, 4);
    ledMessageClearButton = fixed(named(new QPushButton(window), "ledMessageClearButton"));
    ledLayout->addWidget(ledMessageClearButton, 1, 6);
    ledOffLabel = named(new QLabel(window), "ledOffLabel");
    ledOffLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ledLayout->addWidget(ledOffLabel, 2, 2);
    ledOffSpinBox = fixed(named(new QSpinBox(window), "ledOffSpinBox"));
    ledOffSpinBox->setMinimumWidth(25);
    // A MIDI data byte has seven bits, so its values run from 0 to 127.
    ledOffSpinBox->setRange(0, 127);
    ledLayout->addWidget(ledOffSpinBox, 2, 3);
    ledOnLabel = named(new QLabel(window), "ledOnLabel");
    ledOnLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ledLayout->addWidget(ledOnLabel, 2, 4);
    ledOnSpinBox = fixed(named(new QSpinBox(window), "ledOnSpinBox"));
    ledOnSpinBox->setMinimumWidth(25);
    ledOnSpinBox->setRange(0, 127);
    ledLayout->addWidget(ledOnSpinBox, 2, 5);
    controlLayout->addLayout(ledLayout);
    line_3 = separator(window, "line_3", false);
    controlLayout->addWidget(line_3);

    conditionsLayout = named(new QGridLayout(), "conditionsLayout");
    conditionsLabel = heading(window, "conditionsLabel");
    conditionsLayout->addWidget(conditionsLabel, 0, 0, 1, 4);
    conditionsLayout->addItem(hSpacer(), 0, 5);
    // k counts from 0 but the object names count from 1: k = 0 gives condition1ComboBox and
    // condition1Label. A box and its label share column k, the label in the row below.
    for (int k = 0; k < 4; ++k) {
        conditionComboBoxes[size_t(k)] = fixed(new QComboBox(window));
        conditionComboBoxes[size_t(k)]->setObjectName(QStringLiteral("condition%1ComboBox").arg(k + 1));
        conditionsLayout->addWidget(conditionComboBoxes[size_t(k)], 1, k);
        conditionLabels[size_t(k)] = new QLabel(window);
        conditionLabels[size_t(k)]->setObjectName(QStringLiteral("condition%1Label").arg(k + 1));
        conditionsLayout->addWidget(conditionLabels[size_t(k)], 2, k);
    }
    controlLayout->addLayout(conditionsLayout);
    line_4 = separator(window, "line_4", false);
    controlLayout->addWidget(line_4);
    mainLayout->addLayout(controlLayout, 3, 0);

    line_5 = separator(window, "line_5", true);
    mainLayout->addWidget(line_5, 3, 1);

    actionLayout = named(new QGridLayout(), "actionLayout");
    actionLabel = heading(window, "actionLabel");
    actionLayout->addWidget(actionLabel, 0, 0);
    actionSelectButton = fixed(named(new QPushButton(window), "actionSelectButton"));
    actionSelectButton->setCheckable(true);
    actionLayout->addWidget(actionSelectButton, 0, 1);
    categoryLabel = named(new QLabel(window), "categoryLabel");
    actionLayout->addWidget(categoryLabel, 1, 0);
    categoryComboBox = fixed(named(new QComboBox(window), "categoryComboBox"));
    categoryComboBox->setMinimumWidth(150);
    actionLayout->addWidget(categoryComboBox, 1, 1, Qt::AlignLeft);
    actionsListWidget = named(new QListWidget(window), "actionsListWidget");
    actionsListWidget->setMaximumHeight(150);
    // AlignTop alone leaves the width free: the list still fills both columns, but sits at the top
    // when its row is taller than the 150 pixels it may take.
    actionLayout->addWidget(actionsListWidget, 2, 0, 1, 2, Qt::AlignTop);
    actionDescription = named(new QTextEdit(window), "actionDescription");
    actionDescription->setReadOnly(true);
    actionDescription->setMinimumHeight(30);
    actionDescription->setMaximumHeight(50);
    actionLayout->addWidget(actionDescription, 3, 0, 1, 2, Qt::AlignTop);
    actionOptionsLabel = named(new QLabel(window), "actionOptionsLabel");
    actionLayout->addWidget(actionOptionsLabel, 4, 0);
    // The spacer sits in column 2 and spans four rows, 4 to 7, so the option labels and boxes
    // beside it stay at the left.
    actionLayout->addItem(hSpacer(), 4, 2, 4, 1);
    assignmentLabel = named(new QLabel(window), "assignmentLabel");
    actionLayout->addWidget(assignmentLabel, 5, 0);
    assignmentComboBox = fixed(named(new QComboBox(window), "assignmentComboBox"));
    assignmentComboBox->setMinimumWidth(150);
    actionLayout->addWidget(assignmentComboBox, 5, 1);
    actionOption1Label = named(new QLabel(window), "actionOption1Label");
    actionLayout->addWidget(actionOption1Label, 6, 0);
    actionOption1ComboBox = fixed(named(new QComboBox(window), "actionOption1ComboBox"));
    actionOption1ComboBox->setMinimumWidth(100);
    actionLayout->addWidget(actionOption1ComboBox, 6, 1);
    actionOption2Label = named(new QLabel(window), "actionOption2Label");
    actionLayout->addWidget(actionOption2Label, 7, 0);
    actionOption2ComboBox = fixed(named(new QComboBox(window), "actionOption2ComboBox"));
    actionOption2ComboBox->setMinimumWidth(100);
    actionLayout->addWidget(actionOption2ComboBox, 7, 1);
    mainLayout->addLayout(actionLayout, 3, 2);

    // Has to come last, since it writes to widgets from every section above.
    retranslateUi(window);
}

void Ui_midiMappingWidget2::retranslateUi(QWidget* window)
{
    // The lambda fixes the translation context. A text is looked up under its context and source
    // text together, so a change to either loses its translation and the English source is shown.
    auto tr = [](const char* text) { return QCoreApplication::translate("midiMappingWidget2", text); };
    window->setWindowTitle(tr("MIDI MAPPER"));
    commandLabel->setText(tr("COMMAND LIST"));
    addControlButton->setText(tr("Add Control"));
    duplicateControlButton->setText(tr("Duplicate"));
    deleteControlButton->setText(tr("Delete"));
    controlLabel->setText(tr("MIDI Control"));
    controlLearnButton->setText(tr("Learn"));
    controlMessageLineEdit->setPlaceholderText(tr("-"));
    controlMessageClearButton->setText(tr("Clear"));
    typeLabel->setText(tr("Type"));
    controlOptionsLabel->setText(tr("<replaceme> Options"));
    softwareTakeoverLabel->setText(tr("Software Takeover"));
    softwareTakeoverCheckBox->setText(tr("NO"));
    speedLabel->setText(tr("Speed"));
    speedLabel2->setText(tr("Steps for one rotation"));
    calibrateButton->setText(tr("Calibrate"));
    invertLabel->setText(tr("Invert"));
    invertCheckBox->setText(tr("NO"));
    ledLabel->setText(tr("LED"));
    ledLearnButton->setText(tr("Learn"));
    ledMessageLineEdit->setPlaceholderText(tr("-"));
    ledMessageClearButton->setText(tr("Clear"));
    ledOffLabel->setText(tr("OFF"));
    ledOnLabel->setText(tr("ON"));
    conditionsLabel->setText(tr("Conditions"));
    // The loop below passes variables to tr(), which the extraction tool cannot read;
    // QT_TRANSLATE_NOOP marks the literals for it and leaves them unchanged at run time. Its
    // context has to match the one in the lambda.
    static const char* const kConditionTexts[4] = {
        QT_TRANSLATE_NOOP("midiMappingWidget2", "Condition #1"), QT_TRANSLATE_NOOP("midiMappingWidget2", "Condition #2"),
        QT_TRANSLATE_NOOP("midiMappingWidget2", "Condition #3"), QT_TRANSLATE_NOOP("midiMappingWidget2", "Condition #4")};
    for (size_t k = 0; k < 4; ++k)
        conditionLabels[k]->setText(tr(kConditionTexts[k]));
    actionLabel->setText(tr("Action"));
    actionSelectButton->setText(tr("Select on UI"));
    categoryLabel->setText(tr("Category"));
    actionDescription->setPlaceholderText(tr("Action description"));
    actionOptionsLabel->setText(tr("Options"));
    assignmentLabel->setText(tr("Assignment"));
    actionOption1Label->setText(tr("Option1"));
    actionOption2Label->setText(tr("Option2"));
}

// Returns the dark base sheet for the editor. Where two matching rules are equally specific the
// later one wins, so the order of the rules matters.
QString Ui_midiMappingWidget2::editorStyleSheet()
{
    // QWidget matches its subclasses too, so the rules that give boxes, buttons and fields their
    // own background follow it. Among the button states checked comes last: a checked button under
    // the mouse also matches hover, and with hover later it would lose its blue. Pressed follows
    // hover for the same reason.
    return QStringLiteral(
        "QLabel { font-family: roboto; font-size: 13px; color: #b3b3b3; }\n"
        "QWidget { background-color: #262626; color: #b3b3b3; }\n"
        "QComboBox, QSpinBox { background-color: #191919; border: 1px solid #000000; padding-left: 10px;"
        " padding-right: 10px; font-family: roboto; font-size: 13px; }\n"
        "QComboBox:hover, QSpinBox:hover { background-color: #2b2b2b; color: #ffffff; }\n"
        "QComboBox::drop-down { border: none; width: 18px; }\n"
        "QComboBox::down-arrow { image: url(:/settings/res/settings/arrow_close.svg); width: 18px; height: 18px; }\n"
        "QComboBox::down-arrow:on { image: url(:/settings/res/settings/arrow_open.svg); }\n"
        "QAbstractItemView::item { height: 26px; background-color: #191919; }\n"
        "QAbstractItemView::item:selected { background-color: #2b2b2b; color: #ffffff; border-top: 1px solid #000000;"
        " border-bottom: 1px solid #000000; }\n"
        "QAbstractItemView::item:disabled { color: #808080; }\n"
        "QPushButton { background-color: #191919; border: 1px solid #60b1d6; border-radius: 1px; padding: 6px;"
        " font-family: roboto; font-size: 12px; font-weight: bold; color: #b3b3b3; }\n"
        "QPushButton:hover { background-color: #2b2b2b; color: #ffffff; }\n"
        "QPushButton:pressed { background-color: #141414; color: #4C4C4C; }\n"
        "QPushButton:disabled { border: 1px solid #111111; color: #4C4C4C; background-color: rgba(38, 38, 38, 50%); }\n"
        "QPushButton:checked { background-color: #60b1d6; color: #4C4C4C; }\n"
        "QLineEdit { background: qradialgradient(cx:0.5, cy:0.5, radius:1, fx:0.5, fy:0.5, stop:0 #212121,"
        " stop:1 #121212); border: 1px solid #333333; selection-color: #ffffff; selection-background-color: #60b1d6;"
        " font-family: \"Roboto Bold\"; font-size: 11px; }\n"
        "QTableView { gridline-color: #000000; border: 1px solid #000000; background-color: #262626;"
        " alternate-background-color: #191919; color: #ffffff; font-weight: bold; }\n"
        "QTableView::item:hover, QTableView::item:selected { background-color: #60b1d6; }\n"
        "QTextEdit { background-color: #000000; border: none; font-family: \"Roboto Bold\"; font-size: 11px; }\n"
        "QProgressBar::chunk { background-color: #00a4ff; }\n");
}

// A section draws its bottom and right border and no others, so neighbours are parted by one line
// and not two.
QString Ui_midiMappingWidget2::headerStyleSheet()
{
    return QStringLiteral(
        "QHeaderView { background-color: transparent; }\n"
        "QHeaderView::down-arrow { image: url(:/browser/arrow_browser_down.svg); }\n"
        "QHeaderView::up-arrow { image: url(:/browser/arrow_browser_up.svg); }\n"
        "QHeaderView::section { background-color: #3f3f3f; padding-left: 4px; padding-right: 4px;"
        " border: none; border-bottom: 1px solid #000000; border-right: 1px solid #000000; color: #b3b3b3;"
        " text-transform: uppercase; }\n");
}

// The bars are drawn from images. A vertical bar fixes its width and a horizontal one its height;
// the hover rules swap the handle image and leave its size alone.
QString Ui_midiMappingWidget2::scrollBarStyleSheet()
{
    return QStringLiteral(
        "QScrollBar:vertical { width: 12px; border-image: url(:/browser/scroll_bgnd.svg); }\n"
        "QScrollBar:horizontal { height: 12px; border-image: url(:/browser/h_scroll_bgnd.svg); }\n"
        "QScrollBar::handle:vertical { width: 6px; border-image: url(:/browser/scroll_thumb.svg); }\n"
        "QScrollBar::handle:vertical:hover { border-image: url(:/browser/scroll_thumb_hover.svg); }\n"
        "QScrollBar::handle:horizontal { height: 6px; border-image: url(:/browser/h_scroll_thumb.svg); }\n"
        "QScrollBar::handle:horizontal:hover { border-image: url(:/browser/h_scroll_thumb_hover.svg); }\n"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 10px; height: 10px; }\n");
}

// The groove is 2 pixels high, and the handle's negative vertical margin lets it reach past the
// groove above and below. sub-page is the part before the handle, drawn light, and add-page the
// part after it, drawn black.
QString Ui_midiMappingWidget2::sliderStyleSheet()
{
    return QStringLiteral(
        "QSlider::groove:horizontal { background: #000000; height: 2px; margin-left: 4px; margin-right: 4px; }\n"
        "QSlider::handle:horizontal { background: #ffffff; width: 5px; height: 12px; margin: -4px 0; border: none; }\n"
        "QSlider::handle:horizontal:hover { width: 4px; height: 10px; border-top: 1px solid #408096;"
        " border-right: 1px solid #408096; }\n"
        "QSlider::handle:horizontal:pressed { border-top: 1px solid #60b1d6; border-right: 1px solid #60b1d6; }\n"
        "QSlider::sub-page:horizontal { background: rgb(204, 204, 204); }\n"
        "QSlider::add-page:horizontal { background: #000000; }\n");
}

// The grey borders go on the long sides: left and right for an upright line, top and bottom for a
// level one. separator() passes the same flag it used for the shape.
QString Ui_midiMappingWidget2::lineStyleSheet(bool vertical)
{
    return vertical ? QStringLiteral("color: rgb(0, 0, 0); background-color: rgb(0, 0, 0); border-left: 1px solid "
                                     "#333333; border-right: 1px solid #333333;")
                    : QStringLiteral("color: rgb(0, 0, 0); background-color: rgb(0, 0, 0); border-top: 1px solid "
                                     "#333333; border-bottom: 1px solid #333333;");
}

} // namespace dj
