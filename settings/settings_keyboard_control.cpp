/*
 * Builds the keyboard mapping page and edits the shortcut list held in
 * global_settings.keyboard_shortcuts. Edits made by the page's buttons go straight into that
 * shared list, and the table is then refreshed from it. A copy in m_saved is taken when the page
 * is built, opened or applied, and Cancel puts that copy back. Loading, saving and the default
 * entries are left to the keyboard functions. A learn runs across two calls: one hides the
 * settings window and waits for control_learned, the other brings the window back and stores the
 * received action. Table row numbers double as list indexes, so the two must stay in step.
 */
#include "settings/settings_keyboard_control.h"

#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "midi/keyboard/KeyboardMap.h"
#include "settings/KeyboardShortcutItemDelegate.h"
#include "view/skin/SkinPrompt.h"
#include "view/widgets/SvgButton.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace dj {

namespace {

// The table is padded with empty rows up to this number. Three shortcuts give 15 rows, 12 of them
// without items; 20 shortcuts give 20 rows.
constexpr int kMinimumRows = 15;
constexpr int kRowHeight = 30;

// This sheet and those below are written in the dark colours and pass through themed() before they
// reach a widget.
const char* const kPushButtonStyle = R"(QPushButton { background-color: #191919; border-style: solid;
border-width: 1px; border-color: #60b1d6; padding: 6px; color: #b3b3b3; font: bold 12px "Roboto"; }
QPushButton:hover { background-color: #2b2b2b; color: #ffffff; }
QPushButton:pressed { background-color: #141414; color: #4C4C4C; }
QPushButton:disabled { border-color: #111111; })";

const char* const kTableStyle = R"(QTableWidget { background-color: #262626; alternate-background-color: #191919;
color: #ffffff; font-weight: bold; gridline-color: #000000; border: 1px solid #000000; }
QHeaderView::section { background-color: #191919; color: #ffffff; font-weight: bold; text-transform: uppercase;
border: 1px solid #000000; padding-left: 6px; })";

const char* const kScrollStyle = R"(QScrollBar:vertical { background: url(:/browser/scroll_bgnd.svg); width: 12px; margin: 0; }
QScrollBar::handle:vertical { border-image: url(:/browser/scroll_thumb.svg); min-height: 20px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; })";

const char* const kDialogStyle = R"(QMessageBox { background-color: #262626; }
QLabel { color: #e6e6e6; font-weight: bold; })";

// Takes the sheet by value, so the constants stay as they are. The light conversion runs first and
// the palette conversion, when asked for, works on its result.
QString themed(QString sheet, bool alternate = false)
{
    if (global_settings.isLightTheme())
        global_settings.convertStyleSheetToLightTheme(sheet);
    if (alternate)
        global_settings.convertStyleSheetPalette(sheet);
    return sheet;
}

// The object name is more than a label: connectSlotsByName finds the slot through it, so
// "_addKeyboardMapPushButton" pairs with on__addKeyboardMapPushButton_clicked. Renaming a button
// without its slot leaves the click unconnected, with no compile error.
QPushButton* pushButton(const char* name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumHeight(23);
    button->setStyleSheet(themed(QLatin1String(kPushButtonStyle), true));
    return button;
}

SvgButton* svgButton(const char* name, const QString& picture, QWidget* parent)
{
    auto* button = new SvgButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(26, 26);
    button->load(picture, true, false, 1.0f, true, false, false);
    // Lets the layout place the button by its plain widget rectangle, without the margins a style
    // may add around it.
    button->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    return button;
}

} // namespace

settings_keyboard_control::settings_keyboard_control(QWidget* parent)
    : settings_panel(SETTINGS_KEYBOARD, parent)
{
    // The widgets must exist and carry their names before connectSlotsByName runs, since it
    // searches the page's children.
    buildForm();
    QMetaObject::connectSlotsByName(this);

    // The shared list is emptied before the load, and the defaults fill it when the load reports
    // failure. Building the page therefore replaces the map in force.
    global_settings.keyboard_shortcuts.set({});
    if (!load_keyboard_map(QString()))
        addDefaultShortcuts();
    update_keyboard_table();
    // Gives Cancel something to return to even before open_settings has run.
    m_saved = global_settings.keyboard_shortcuts.get();

    // Replaces the name given in buildForm. It has to happen before the loop below, which
    // registers the info text under the widget's current name.
    m_table->setObjectName(QStringLiteral("hKeyboardTable"));
    // The base's keyboard-table rule reads hover events.
    m_table->setAttribute(Qt::WA_Hover);
    m_table->viewport()->setAttribute(Qt::WA_Hover);
    const QList<std::pair<QWidget*, const char*>> infos {
        {m_table, QT_TR_NOOP("Double click on a cell to assign a Keyboard Key to a command")},
        {m_add, QT_TR_NOOP("Add a Keyboard map")},
        {m_delete, QT_TR_NOOP("Delete the selected Keyboard map")},
        {m_pushButtons[0], QT_TR_NOOP("Remove your custom mapping and reset to Factory Settings")},
        {m_pushButtons[1], QT_TR_NOOP("Import a XML Keyboard mapping file from your computer")},
        {m_pushButtons[2], QT_TR_NOOP("Export the actual mapping to a XML Keyboard mapping file")},
        {m_pushButtons[3], QT_TR_NOOP("Press to map the selected Keyboard Line to a function on the main interface")},
    };
    // The page filters the events of each listed widget, and the text is stored under the object
    // name, so these names must be distinct.
    for (const auto& [widget, text] : infos) {
        addInfo(widget->objectName(), {text});
        widget->installEventFilter(this);
    }
}

settings_keyboard_control::~settings_keyboard_control()
{
    // A learn may still be waiting when the page is destroyed. The connection is cut here, while
    // the page is still whole, not later by the QObject base.
    if (m_learn)
        disconnect(m_learn);
}

void settings_keyboard_control::buildForm()
{
    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("settings_keyboard_control"));
    m_form->setWindowTitle(QStringLiteral("Form"));
    auto* outer = new QHBoxLayout(m_form);
    auto* frame = new QFrame(m_form);
    frame->setObjectName(QStringLiteral("keyboardFrame"));
    outer->addWidget(frame);
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget(frame);
    inner->setObjectName(QStringLiteral("widget_2"));
    inner->setMinimumSize(320, 370);
    frameLayout->addWidget(inner);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(30, 20, 40, 10);

    m_table = new QTableWidget(inner);
    m_table->setObjectName(QStringLiteral("_keyboard_table_widget"));
    m_table->setMaximumHeight(480);
    QPalette palette = m_table->palette();
    // All three groups get the same colours, so the selected cell looks the same when the window
    // loses focus or the table is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight, QColor(QStringLiteral("#316ac5")));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    m_table->setPalette(palette);
    // The palette starts out dark and is inverted once for the light theme. updateTheme inverts it
    // again at each switch, so the starting state has to match the theme in force here.
    if (global_settings.isLightTheme())
        invertColor(m_table);
    column->addWidget(m_table);

    auto* row = new QHBoxLayout();
    auto* left = new QHBoxLayout();
    left->setSpacing(10);
    left->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    left->setContentsMargins(0, 25, 0, 0);
    m_add = svgButton("_addKeyboardMapPushButton", QStringLiteral(":/settings/res/settings/add_sett.svg"), inner);
    m_delete = svgButton("_delKeyboardMapPushButton", QStringLiteral(":/settings/res/settings/remove_sett.svg"), inner);
    left->addWidget(m_add);
    left->addWidget(m_delete);
    left->addStretch();
    auto* right = new QHBoxLayout();
    right->setSpacing(10);
    right->setAlignment(Qt::AlignRight | Qt::AlignTop);
    right->setContentsMargins(0, 20, 0, 0);
    // The order is relied on by the info texts in the constructor: 0 factory, 1 import, 2 export,
    // 3 learn.
    m_pushButtons = {
        pushButton("_factoryKeyboardMapPushButton", tr("Factory settings"), inner),
        pushButton("_ImportKeyboardMapPushButton", tr("Import"), inner),
        pushButton("_ExportKeyboardMapPushButton", tr("Export"), inner),
        pushButton("_learnKeyboardMapPushButton", tr("Keyboard Learn"), inner),
    };
    for (QPushButton* button : std::as_const(m_pushButtons))
        right->addWidget(button);
    row->addLayout(left);
    row->addLayout(right);
    column->addLayout(row);

    m_table->setStyleSheet(themed(QLatin1String(kTableStyle)));
    m_table->verticalScrollBar()->setStyleSheet(themed(QLatin1String(kScrollStyle)));
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setAlternatingRowColors(true);
    m_table->setColumnCount(2);
    m_table->setShowGrid(false);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    // Setting a delegate does not hand over ownership; the table owns it as its parent.
    m_delegate = new KeyboardShortcutItemDelegate(m_table);
    m_table->setItemDelegate(m_delegate);
    // A refused edit is passed on as an updateInfo signal, the same way file problems are told.
    connect(m_delegate, &KeyboardShortcutItemDelegate::actionRefused, this, &settings_keyboard_control::updateInfo);

    frame->show();
    QFont font = m_pushButtons[0]->font();
    // 125 percent widens the step after each letter by a quarter of its width.
    font.setLetterSpacing(QFont::PercentageSpacing, 125);
    for (QPushButton* button : std::as_const(m_pushButtons))
        button->setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
}

bool settings_keyboard_control::load_keyboard_map(const QString& path)
{
    return keyboard::load(path);
}

bool settings_keyboard_control::save_keyboard_map(const QString& path)
{
    return keyboard::save(path);
}

void settings_keyboard_control::addDefaultShortcuts()
{
    keyboard::addDefaults();
}

KeyboardShorcut settings_keyboard_control::getUndo()
{
    return keyboard::undoEntry();
}

// Keeps the text in m_fileMessage as well as emitting it, so it outlasts the signal.
void settings_keyboard_control::tellFileProblem(const QString& text)
{
    m_fileMessage = text;
    emit updateInfo(text);
}

// Rebuilds the whole table from the shared list. Call it after any change to the number or order
// of entries; a change to one entry's action can be written into its cell, as
// receive_keyboard_learn does.
void settings_keyboard_control::update_keyboard_table()
{
    const QList<KeyboardShorcut> list = global_settings.keyboard_shortcuts.get();
    // This drops the header labels along with the items, which is why the labels are set again
    // below.
    m_table->clear();
    const int rows = std::max(int(list.size()), kMinimumRows);
    m_table->setRowCount(rows);
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({tr("Key"), tr("Action")});
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // The last row stretches to fill the view only when there are 15 rows, that is, with 15
    // shortcuts or fewer.
    m_table->verticalHeader()->setStretchLastSection(rows == kMinimumRows);
    for (int i = 0; i < rows; ++i) {
        m_table->setRowHeight(i, kRowHeight);
        // Hidden state belongs to the row and survives clear(). Without this, a row once hidden
        // for an Undo entry would go on hiding whichever shortcut moved into it.
        m_table->setRowHidden(i, false);
    }
    for (int i = 0; i < list.size(); ++i) {
        auto* key = new QTableWidgetItem(list[i].key.toString(QKeySequence::NativeText));
        key->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(i, 0, key);
        m_table->setItem(i, 1, new QTableWidgetItem(keyboardActionText(list[i])));
        // The Undo entry is hidden, not skipped, so that row number and list index stay equal.
        // With Undo at index 4, row 4 is hidden and entry 5 is still in row 5, where delete and
        // learn look for it.
        if (list[i].action == UIActionEnum::Undo)
            m_table->setRowHidden(i, true);
    }
    m_table->setColumnWidth(0, 125);
    m_table->horizontalHeader()->setMinimumWidth(150);
    m_table->horizontalHeader()->setStretchLastSection(true);
}

void settings_keyboard_control::open_settings()
{
    m_saved = global_settings.keyboard_shortcuts.get();
}

// Takes the new Cancel copy before writing the file, so a failed write does not bring the old map
// back. Returns true in both cases, and settings_changed is emitted either way.
bool settings_keyboard_control::apply_settings()
{
    m_saved = global_settings.keyboard_shortcuts.get();
    QString why;
    // The map stays in force even when the file cannot be written; the user hears why.
    if (!keyboard::save(QString(), &why))
        tellFileProblem(tr("\"keyboard.xml\" could not be written: %1").arg(why));
    emit global_settings.settings_changed(SETTINGS_KEYBOARD);
    return true;
}

void settings_keyboard_control::updateTheme()
{
    // Once per switch: the table's palette. Its style sheets turn with the window that holds
    // the page (the main window converts them, or the settings window when it places a page
    // it held); converting them here as well turned them back to the other theme. The sheet
    // is applied again over the new palette, whose rows it names.
    invertColor(m_table);
    const QString sheet = m_table->styleSheet();
    m_table->setStyleSheet(QString());
    m_table->setStyleSheet(sheet);
}

void settings_keyboard_control::cancel_settings()
{
    // Undoes each edit since the last copy, including an import or a return to factory settings
    // that was not applied.
    global_settings.keyboard_shortcuts.set(m_saved);
    update_keyboard_table();
}

void settings_keyboard_control::showEvent(QShowEvent* event)
{
    settings_panel::showEvent(event);
    reportUsagePageShown(QStringLiteral("settings_keyboard"));
}

void settings_keyboard_control::on__addKeyboardMapPushButton_clicked()
{
    global_settings.keyboard_shortcuts.update([](QList<KeyboardShorcut>& list) {
        // The new entry has action value 0 and an empty key until the user edits the cell or runs
        // a learn on it.
        list.append(KeyboardShorcut {UIActionEnum(0), 0, control_value(), QKeySequence()});
    });
    update_keyboard_table();
    // The index comes from the list, not from the table's row count, because padding rows may
    // follow the new entry.
    const int last = int(global_settings.keyboard_shortcuts.get().size()) - 1;
    m_table->setCurrentCell(last, 0);
    m_table->scrollToBottom();
}

void settings_keyboard_control::on__delKeyboardMapPushButton_clicked()
{
    // Padding rows hold no items, so selecting one gives an empty list here and nothing is
    // deleted.
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    if (!selected.isEmpty()) {
        const int row = selected.first()->row();
        global_settings.keyboard_shortcuts.update([&](QList<KeyboardShorcut>& list) {
            // The row was read from the table, so it is checked against the list's size inside the
            // update, where the list is at hand.
            if (row < list.size())
                list.removeAt(row);
        });
    }
    update_keyboard_table();
}

void settings_keyboard_control::on__factoryKeyboardMapPushButton_clicked()
{
    QMessageBox box(QMessageBox::Question, QString(),
        QStringLiteral("<center style=\"font-weight: bold;color : #E6E6E6 \">%1</center>")
            .arg(tr("Are you sure you want to return to factory settings?")),
        QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    box.setStyleSheet(themed(QLatin1String(kDialogStyle) + QLatin1String(kPushButtonStyle), true));
    // Any result other than the Yes button leaves the map untouched.
    if (view::SkinPrompt::instance().execMessageBox(box) != box.button(QMessageBox::Yes))
        return;
    // The list is emptied first so that no custom entry remains beside the defaults. Nothing is
    // written to disk here, and Cancel can still restore the former map.
    global_settings.keyboard_shortcuts.set({});
    addDefaultShortcuts();
    update_keyboard_table();
}

void settings_keyboard_control::on__learnKeyboardMapPushButton_clicked()
{
    global_settings.learnMode = 3;
    // Pressing learn again while one is waiting must not leave two connections, or a single
    // control would be received twice.
    if (m_learn)
        disconnect(m_learn);
    m_learn = connect(&global_settings, &app_settings::control_learned, this,
        &settings_keyboard_control::receive_keyboard_learn);
    settings_manager::instance()->hide_settings_window(false);
}

void settings_keyboard_control::receive_keyboard_learn(UIActionEnum action, int channel, control_value value)
{
    // A learn takes one control only. Clearing m_learn as well tells the destructor and the next
    // learn that nothing is waiting.
    disconnect(m_learn);
    m_learn = {};
    global_settings.learnMode = 0;
    settings_manager::instance()->show_settings_window(false);

    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    // With no shortcut selected, or only a padding row, the learned action becomes a new entry
    // without a key, and its action cell is made current.
    if (selected.isEmpty()) {
        global_settings.keyboard_shortcuts.update([&](QList<KeyboardShorcut>& list) {
            list.append(KeyboardShorcut {action, channel, value, QKeySequence()});
        });
        update_keyboard_table();
        const int last = int(global_settings.keyboard_shortcuts.get().size()) - 1;
        m_table->setCurrentCell(last, 1);
        return;
    }
    const int row = selected.first()->row();
    // Action, channel and value are replaced while the key stays, so the selected key now triggers
    // the learned function.
    global_settings.keyboard_shortcuts.update([&](QList<KeyboardShorcut>& list) {
        if (row < list.size()) {
            list[row].action = action;
            list[row].channel = channel;
            list[row].value = value;
        }
    });
    // Only the action cell changes, so the table is not rebuilt and the selection survives for
    // another learn.
    if (QTableWidgetItem* item = m_table->item(row, 1))
        item->setText(get_keyboard_action_string(row));
}

void settings_keyboard_control::on__ImportKeyboardMapPushButton_clicked()
{
    const QString path = view::SkinPrompt::instance().getOpenFileName(
        this, tr("Import Keyboard Configuration File..."), get_user_directory(), tr("XML files (*.xml)"));
    if (path.isEmpty())
        return;
    // A file that cannot be read leaves the map as it was.
    const QList<KeyboardShorcut> before = global_settings.keyboard_shortcuts.get();
    // Emptied before loading so that old entries cannot remain beside the imported ones. On
    // failure the copy overwrites whatever the load may have left.
    global_settings.keyboard_shortcuts.set({});
    QString why;
    if (!keyboard::load(path, &why)) {
        global_settings.keyboard_shortcuts.set(before);
        tellFileProblem(tr("\"%1\" could not be read: %2").arg(QFileInfo(path).fileName(), why));
    }
    // Runs after success and failure alike, so the table shows the list that is really in force.
    // m_saved is not touched, and Cancel can still undo the import.
    update_keyboard_table();
}

// Exporting leaves m_saved alone, so it does not count as applying: Cancel afterwards still goes
// back to the earlier copy.
void settings_keyboard_control::on__ExportKeyboardMapPushButton_clicked()
{
    const QString path = view::SkinPrompt::instance().getSaveFileName(
        this, tr("Export Keyboard Configuration File..."), get_user_directory(), tr("XML files (*.xml)"));
    if (path.isEmpty())
        return;
    QString why;
    if (!keyboard::save(path, &why))
        tellFileProblem(tr("\"%1\" could not be written: %2").arg(QFileInfo(path).fileName(), why));
}

} // namespace dj
