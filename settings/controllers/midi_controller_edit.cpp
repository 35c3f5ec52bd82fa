/*
 * Edits the mapping of one controller: a table shows the controller's shared action list, and
 * m_controls holds the named controls those actions refer to. Table row n stands for action n, so
 * changes go to the list first and the table is then rebuilt or its cell rewritten. Loading
 * replaces the list and sets a restore point, which cancel() returns to and apply() renews before
 * writing the file. Learning runs in two steps across several handlers: a MIDI message picks the
 * control, then a control used in the program picks the action, with m_learnRow and m_keepLearn
 * carrying the state between them.
 */
#include "settings/controllers/midi_controller_edit.h"

#include "core/MidiMessageParser.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "midi/ControllerSettings.h"
#include "midi/MidiActionText.h"
#include "midi/MidiDeviceFile.h"
#include "midi/MidiFinderThread.h"
#include "settings/controllers/ControllerActions.h"
#include "settings/controllers/MidiActionItemDelegate.h"
#include "settings/controllers/midiDebugWidget.h"
#include "settings/controllers/settings_mapping.h"
#include "settings/settings_panel.h"
#include "view/widgets/ModalDialogManager.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace dj {

namespace {

const char* const kDeviceEditorSheet
    = "QWidget { background-color: #262626; color: #b3b3b3; font-family: roboto; }\n"
      "QLineEdit { background-color: #191919; border: 1px solid #000000; color: #ffffff; }\n"
      "QPushButton { background-color: #191919; border: 1px solid #60b1d6; color: #b3b3b3; font-weight: bold;"
      " padding: 3px 8px; }\n"
      "QPushButton:disabled { border: 1px solid #111111; color: #4C4C4C; }\n"
      "QHeaderView::section { background-color: #515e67; color: #ffffff; border: none; padding: 3px; }\n"
      "QTableWidget::item:hover, QTableWidget::item:selected { background-color: #60b1d6; color: #ffffff; }";

QString styled(const char* sheet)
{
    QString text = global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(sheet));
    global_settings.convertStyleSheetPalette(text);
    return text;
}

bool isLearning()
{
    return isLearnMode(LEARN_MODE_CONTROL | LEARN_MODE_MIDI);
}

// Does nothing while there is no settings_manager instance.
void showSettingsWindow(bool show)
{
    if (auto* store = settings_manager::instance()) {
        if (show)
            store->show_settings_window(false);
        else
            store->hide_settings_window(false);
    }
}

} // namespace

// The entry is copied before buildForm(), which needs m_id for the VID and PID texts, the delegate
// and the button labels. The header and the table come after it because they fill widgets it
// creates. Without an entry for the serial the members keep their defaults.
midi_controller_edit::midi_controller_edit(midi::ControllerSettings* settings, int serial, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_serial(serial)
{
    if (midi::ControllerSettings::InUse* entry = m_settings->entry(serial)) {
        m_id = entry->id;
        m_path = entry->path;
        m_controls = entry->controls;
        m_picture = entry->picture;
        m_identityReply = entry->identityReply;
        // An entry with no path has simply no mapping yet; only a path whose load did not succeed
        // counts as unreadable and blocks apply().
        m_unreadable = !entry->loaded && !entry->path.isEmpty();
    }
    buildForm();
    showHeader();
    takeRestorePoint();
    update_midi_table();
}

midi_controller_edit::~midi_controller_edit() = default;

void midi_controller_edit::buildForm()
{
    setObjectName(QStringLiteral("midi_controller_edit"));
    // The widget is still hidden, so Qt holds the resize event back until it is shown.
    // resizeEvent() uses m_table, which does not exist yet at this point.
    resize(453, 300);
    auto* layout = new QVBoxLayout(this);
    auto lineEdit = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        return edit;
    };
    auto* nameRow = new QHBoxLayout();
    nameRow->addWidget(new QLabel(tr("Mapping name:"), this));
    m_name = lineEdit("_mappingNameLineEdit");
    nameRow->addWidget(m_name, 1);
    layout->addLayout(nameRow);
    auto* descriptionRow = new QHBoxLayout();
    descriptionRow->addWidget(new QLabel(tr("Mapping description:"), this));
    m_description = lineEdit("_mappingDescriptionLineEdit");
    descriptionRow->addWidget(m_description, 1);
    layout->addLayout(descriptionRow);
    auto* idRow = new QHBoxLayout();
    idRow->addWidget(new QLabel(tr("VID:"), this));
    m_vid = lineEdit("_VIDLineEdit");
    m_vid->setMaxLength(4);
    m_vid->setInputMethodHints(Qt::ImhUppercaseOnly);
    idRow->addWidget(m_vid);
    idRow->addWidget(new QLabel(tr("PID:"), this));
    m_pid = lineEdit("_PIDLineEdit");
    m_pid->setMaxLength(4);
    idRow->addWidget(m_pid);
    auto* versionLabel = new QLabel(tr("Version:"), this);
    versionLabel->setObjectName(QStringLiteral("_versionLabel"));
    idRow->addWidget(versionLabel);
    m_version = lineEdit("_versionLineEdit");
    idRow->addWidget(m_version);
    idRow->addStretch(1);
    layout->addLayout(idRow);
    const QRegularExpression hex(QStringLiteral("[0-9A-Fa-f]{,4}|\\d{,6}"));
    m_vid->setValidator(new QRegularExpressionValidator(hex, this));
    m_pid->setValidator(new QRegularExpressionValidator(hex, this));
    // Padded to four digits: 0x582 is shown as "0582".
    m_vid->setText(QStringLiteral("%1").arg(m_id.vid, 4, 16, QLatin1Char('0')).toUpper());
    m_pid->setText(QStringLiteral("%1").arg(m_id.pid, 4, 16, QLatin1Char('0')).toUpper());

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("_midi_table_widget"));
    QPalette palette = m_table->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight, QColor(0x31, 0x6A, 0xC5));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    m_table->setPalette(palette);
    if (global_settings.isLightTheme())
        settings_panel::invertColor(m_table);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setColumnCount(2);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    // The handlers take the row of the first selected item as the one to act on, which relies on a
    // single selection.
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table, 1);

    // The delegate is given the address of m_controls, so the table is always changed in place:
    // loading inserts into it and cancel() assigns to it.
    m_delegate = new MidiActionItemDelegate(m_table, &m_controls, m_id);
    // Runs before the table stores the cell editor's data.
    connect(m_delegate, &QAbstractItemDelegate::commitData, m_delegate, &MidiActionItemDelegate::commitMidiData);
    // Slots run in the order they were connected, and setItemDelegate() connects the table's own
    // commitData slot. Moving this call above the connect would let the table store the cell
    // before commitMidiData() runs.
    m_table->setItemDelegate(m_delegate);
    connect(m_delegate, &QAbstractItemDelegate::closeEditor, this, &midi_controller_edit::receive_closeEditor);

    auto makeButton = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    auto* editRow = new QHBoxLayout();
    editRow->addStretch(1);
    QPushButton* add = makeButton("_addMIDIMapPushButton", QStringLiteral("+"));
    QPushButton* del = makeButton("_delMIDIMapPushButton", QStringLiteral("X"));
    add->setFixedSize(23, 23);
    del->setFixedSize(23, 23);
    editRow->addWidget(add);
    editRow->addWidget(del);
    editRow->addStretch(1);
    QPushButton* debug = makeButton("_debugPushButton", tr("Debug"));
    QPushButton* learn = makeButton("_learnMIDIMapPushButton", m_id.hid ? tr("Learn action") : tr("Midi Learn"));
    learn->setMinimumWidth(150);
    editRow->addWidget(debug);
    editRow->addWidget(learn);
    editRow->addStretch(1);
    layout->addLayout(editRow);
    auto* fileRow = new QHBoxLayout();
    fileRow->addStretch(1);
    QPushButton* factory = makeButton("_factoryMIDIMapPushButton", tr("Factory settings"));
    QPushButton* import = makeButton("_ImportMIDIMapPushButton", tr("Import"));
    QPushButton* exportButton = makeButton("_ExportMIDIMapPushButton", tr("Export"));
    fileRow->addWidget(factory);
    fileRow->addWidget(import);
    fileRow->addWidget(exportButton);
    fileRow->addStretch(1);
    layout->addLayout(fileRow);
    // The debug tool shows and sends MIDI messages, so a HID controller does not get it. The
    // button still exists, and button() can find it.
    if (m_id.hid)
        debug->hide();
    setStyleSheet(styled(kDeviceEditorSheet));

    connect(add, &QPushButton::clicked, this, &midi_controller_edit::on__addMIDIMapPushButton_clicked);
    connect(del, &QPushButton::clicked, this, &midi_controller_edit::on__delMIDIMapPushButton_clicked);
    connect(factory, &QPushButton::clicked, this, &midi_controller_edit::on__factoryMIDIMapPushButton_clicked);
    connect(learn, &QPushButton::clicked, this, &midi_controller_edit::on__learnMIDIMapPushButton_clicked);
    connect(debug, &QPushButton::clicked, this, &midi_controller_edit::on__debugPushButton_clicked);
    connect(import, &QPushButton::clicked, this, &midi_controller_edit::on__ImportMIDIMapPushButton_clicked);
    connect(exportButton, &QPushButton::clicked, this, &midi_controller_edit::on__ExportMIDIMapPushButton_clicked);
    // Looks the factory button up by its object name, so it has to wait until the button has been
    // created.
    updateFactoryButton();
}

// Searches by the object names given in buildForm() and returns null for an unknown one. Callers
// in this class use the result without a check, so a renamed button must be renamed in its callers
// as well.
QPushButton* midi_controller_edit::button(const char* objectName) const
{
    return findChild<QPushButton*>(QString::fromLatin1(objectName));
}

QString midi_controller_edit::headerLine() const
{
    return m_name->text();
}

// An empty result means that this controller has no factory mapping; it disables the button and
// stops the click handler.
QString midi_controller_edit::factoryPath() const
{
    return get_midi_device_file_path(m_id, factoryMidiFolder(), false);
}

void midi_controller_edit::updateFactoryButton()
{
    QPushButton* factory = button("_factoryMIDIMapPushButton");
    const bool has = !factoryPath().isEmpty();
    factory->setEnabled(has);
    factory->setToolTip(has ? QString() : tr("No factory mapping for this controller"));
}

// After a failed load the name field carries the error text, so headerLine() returns that text as
// well.
void midi_controller_edit::showHeader()
{
    if (m_unreadable) {
        m_name->setText(tr("Cannot read %1").arg(QFileInfo(m_path).fileName()));
        m_description->clear();
        m_version->clear();
        return;
    }
    // Held in a local variable so that the header taken from it stays valid until the last field
    // is filled.
    ControllerLists lists = global_settings.controllerLists.get();
    const ConsoleMapping& header = valueForConsole(lists.mappingHeaders, m_id);
    m_name->setText(header.mapName);
    m_description->setText(header.description);
    m_version->setText(header.version);
}

// Actions and controls are saved as a pair because an action refers to a control by name; cancel()
// puts both back together.
void midi_controller_edit::takeRestorePoint()
{
    m_restoreActions = controllerActions(m_id);
    m_restoreControls = m_controls;
}

// Loads the given file, or the one found for this controller when the path is empty or names no
// existing file. The action list is emptied first, so the old actions do not survive a failed
// load. The table is not refreshed here: callers follow up with update_midi_table(). The return
// value tells whether a file was read.
bool midi_controller_edit::load_midi_device(const QString& path, bool header, int firstDeck, int secondDeck, bool announce)
{
    const QString resolved = !path.isEmpty() && QFileInfo(path).isFile() ? path : get_midi_device_file_path(m_id, false);
    setControllerActions(m_id, {});
    midi::ControllerSettings::InUse scratch;
    // Stands in when the serial is no longer in use, so that the load still has an entry to fill
    // and the code below needs no second path.
    scratch.id = m_id;
    midi::ControllerSettings::InUse* entry = m_settings->entry(m_serial);
    if (!entry)
        entry = &scratch;
    bool ok = false;
    if (!resolved.isEmpty()) {
        ok = m_settings->load(*entry, resolved, header, firstDeck, secondDeck, announce);
        // Depends only on the entry naming an output, not on the load having succeeded.
        if (!entry->output.isEmpty())
            emit updateOutput(entry->output);
    }
    if (ok) {
        // The load may change the identity. The delegate has to follow, and the header, restore
        // point and factory button below are looked up under the new one.
        m_id = entry->id;
        m_delegate->setIdentity(m_id);
        // A control whose name is already in the table is replaced by the one just loaded.
        for (auto it = entry->controls.cbegin(); it != entry->controls.cend(); ++it)
            m_controls.insert(it.key(), it.value());
        m_picture = entry->picture;
        m_identityReply = entry->identityReply;
    }
    // A mapping that could not be read is never saved over.
    m_unreadable = !ok && !resolved.isEmpty();
    // The path is recorded after a failed load too, because showHeader() names the file from it.
    // When no file was found at all the path is empty and m_unreadable stays false.
    m_path = resolved;
    entry->path = resolved;
    showHeader();
    // Taken after the load, so cancel() returns to the mapping just loaded and not to the edits
    // before it.
    takeRestorePoint();
    updateFactoryButton();
    return ok;
}

// Rebuilds each row from the action list, keeping row numbers equal to list positions, which the
// delete and learn handlers rely on. Call it whenever actions are added, removed or replaced as a
// whole.
void midi_controller_edit::update_midi_table()
{
    const QList<ConsoleAction> actions = controllerActions(m_id);
    // Drops the header labels and the selection along with the items, so the labels are set again
    // below and callers that want a current cell set it afterwards.
    m_table->clear();
    m_table->setRowCount(int(actions.size()));
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({tr("Midi command"), tr("Action")});
    for (int row = 0; row < actions.size(); ++row) {
        auto* control = new QTableWidgetItem(actions[row].control.name);
        control->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(row, 0, control);
        m_table->setItem(row, 1, new QTableWidgetItem(get_string_from_midi_action(actions[row])));
    }
    m_table->setColumnWidth(0, 250);
    // With no rows there is nothing to delete or export.
    const bool rows = !actions.isEmpty();
    button("_delMIDIMapPushButton")->setEnabled(rows);
    button("_ExportMIDIMapPushButton")->setEnabled(rows);
}

void midi_controller_edit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The action column takes what the 250-pixel command column leaves: a table 600 wide gives it
    // 346. Below 254 the difference would be negative, so it is held at 0.
    m_table->setColumnWidth(1, std::max(0, m_table->width() - 254));
}

// Switches the editor to the target file, creating it from the source only when it does not exist;
// a target already there is loaded as it is. If the copy fails, load_midi_device() finds no file
// at that path and falls back to the controller's own lookup.
void midi_controller_edit::resetPath(const QString& source, const QString& target)
{
    const QString from = QFileInfo(source).absoluteFilePath();
    const QString to = QFileInfo(target).absoluteFilePath();
    if (!QFileInfo::exists(to))
        QFile::copy(from, to);
    load_midi_device(to, true, 0, 0, true);
    update_midi_table();
}

bool midi_controller_edit::save_midi_device(const QString& path, const ConsoleMapping* header)
{
    ControllerLists lists = global_settings.controllerLists.get();
    // The dj:: prefix is needed: inside the class the plain name means this method, which hides
    // the free function.
    return dj::save_midi_device(valueForConsole(lists.helpLinks, m_id), m_picture, m_identityReply,
        valueForConsole(lists.onstartMessages, m_id), valueForConsole(lists.onexitMessages, m_id),
        valueForConsole(lists.colorTables, m_id), m_controls, valueForConsole(lists.mappedActions, m_id),
        valueForConsole(lists.masterFlags, m_id), m_id, path, header);
}

// Writes a mapping that starts empty. Help link, picture, identity reply and the start and exit
// messages are carried over, while color table, controls and actions are passed empty and the
// master flag is false.
bool midi_controller_edit::save_new_mapping(const QString& path, ConsoleMapping* header)
{
    ControllerLists lists = global_settings.controllerLists.get();
    return dj::save_midi_device(valueForConsole(lists.helpLinks, m_id), m_picture, m_identityReply,
        valueForConsole(lists.onstartMessages, m_id), valueForConsole(lists.onexitMessages, m_id), {}, {}, {}, false,
        m_id, path, header);
}

// Accepts the edits and writes them to the user's file. The restore point is renewed before the
// early returns, so a later cancel() keeps the edits accepted here even when no file was written.
void midi_controller_edit::apply()
{
    takeRestorePoint();
    if (m_unreadable)
        return;
    // Only the user's "midi" folder is written: a factory or imported file is copied there.
    const QString target = settings_mapping::userTargetFor(m_id, m_path);
    if (target.isEmpty())
        return;
    if (!save_midi_device(target, nullptr))
        return;
    // Reached only after a successful save, so a failed one leaves the editor, the entry and the
    // stored map path on the previous file.
    if (target != m_path) {
        m_path = target;
        if (auto* entry = m_settings->entry(m_serial))
            entry->path = target;
        m_settings->setMapPath(m_id, target);
    }
}

// The list is restored before the table is rebuilt, since the rows are read from it. A learn still
// in progress is ended, or the program would stay in learn mode after the editor is left.
void midi_controller_edit::cancel()
{
    m_controls = m_restoreControls;
    setControllerActions(m_id, m_restoreActions);
    update_midi_table();
    if (isLearning())
        global_settings.learnMode.store(LEARN_MODE_NONE);
}

// The action goes to the end of the list, so callers find its row at rowCount() - 1.
void midi_controller_edit::appendAction(const ConsoleAction& action)
{
    editControllerActions(m_id, [&](QList<ConsoleAction>& list) { list.append(action); });
    update_midi_table();
}

void midi_controller_edit::on__addMIDIMapPushButton_clicked()
{
    appendAction(ConsoleAction());
    m_table->setCurrentCell(m_table->rowCount() - 1, 0);
}

void midi_controller_edit::on__delMIDIMapPushButton_clicked()
{
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    if (!selected.isEmpty()) {
        const int row = selected.first()->row();
        // The row comes from the table while the list is shared, so the index is checked against
        // the list as it is at the moment of the edit.
        editControllerActions(m_id, [&](QList<ConsoleAction>& list) {
            if (row >= 0 && row < list.size())
                list.removeAt(row);
        });
    }
    update_midi_table();
    emit global_settings.settings_changed(SETTINGS_MIDI);
}

void midi_controller_edit::on__factoryMIDIMapPushButton_clicked()
{
    // Asked for again at the click, since the file may have gone since the button was last
    // updated.
    const QString factory = factoryPath();
    if (factory.isEmpty())
        return;
    const QString text = global_settings.convertStyleSheetIfLightTheme(
        QStringLiteral("<center style =\"font-weight: bold;color : #E6E6E6 \">%1</center>")
            .arg(tr("Are you sure you want to return to factory settings?")));
    if (!settings_mapping::question()(this, QStringLiteral("Quvara"), text, tr("Yes")))
        return;
    // The factory file itself, never the user's copy; it becomes a user file at the next OK.
    load_midi_device(factory, true, 0, 0, true);
    update_midi_table();
    emit global_settings.settings_changed(SETTINGS_MIDI);
}

// Leaves the cell in edit mode and remembers the row, so that receive_midi_control_learn() writes
// there even if the selection moves in the meantime.
void midi_controller_edit::openLearnCell(int row)
{
    m_table->setCurrentCell(row, 0);
    // A row added at the end is below the visible rows: the banner must be seen.
    m_table->scrollTo(m_table->model()->index(row, 0));
    m_table->edit(m_table->model()->index(row, 0));
    m_learnRow = row;
}

// Starts a learn on the selected row, or on a new one when nothing is selected. A MIDI controller
// waits for a message first; a HID controller has no such step and goes straight to choosing the
// action, so m_midiLearned is already true and the settings window is hidden at once.
void midi_controller_edit::on__learnMIDIMapPushButton_clicked()
{
    global_settings.learnMode.store(LEARN_MODE_CONTROL | LEARN_MODE_MIDI);
    if (m_id.hid) {
        m_midiLearned = true;
        // Set before the window is hidden: an editor that closes then must not end the learn mode
        // just switched on.
        m_keepLearn = true;
        showSettingsWindow(false);
    } else {
        // Opens the way for exactly one message; receive_midi_control_learn() sets it back. The
        // unique connection keeps repeated clicks from delivering a message twice.
        m_midiLearned = false;
        // Queued from the input threads: learning never holds one up.
        connect(&global_settings, &app_settings::midi_control_learned, this,
            &midi_controller_edit::receive_midi_control_learn, Qt::ConnectionType(Qt::UniqueConnection | Qt::QueuedConnection));
        showSettingsWindow(true);
    }
    connect(&global_settings, &app_settings::control_learned, this, &midi_controller_edit::receive_control_learn,
        Qt::UniqueConnection);
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    if (!selected.isEmpty() && selected.first()->row() >= 0 && selected.first()->row() < m_table->rowCount()) {
        openLearnCell(selected.first()->row());
        return;
    }
    // The row has to exist before its cell can be opened for editing.
    appendAction(ConsoleAction());
    openLearnCell(m_table->rowCount() - 1);
}

void midi_controller_edit::receive_midi_control_learn(console_id id, int message, int)
{
    if (m_id.hid || !(id == m_id) || m_midiLearned)
        return;
    // System messages (clock, active sensing) and codes outside a short message never
    // take a learn press.
    const uint32_t code = uint32_t(message);
    // The lowest byte must be a channel status, 0x80 to 0xEF. 0x7F3C90 passes with 0x90, 0xF8 is a
    // system message, and 0x3C lacks the high bit. A negative int turns into a value above
    // 0xFFFFFF and is refused too.
    if (code == 0 || code > 0xFFFFFF || (code & 0xFF) >= 0xF0 || (code & 0x80) == 0)
        return;
    // Disconnecting does not withdraw calls already queued from the input threads; this flag makes
    // the late ones return at the top.
    m_midiLearned = true;
    disconnect(&global_settings, &app_settings::midi_control_learned, this,
        &midi_controller_edit::receive_midi_control_learn);
    const ConsoleControl* found = nullptr;
    // A control that already answers to this message is reused, so one key does not end up under
    // two names. The first match in table order wins, and controls without an input are passed
    // over before first() is called on their list.
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        if (!it->input.isEmpty() && it->input.first().message.match(message, -1) >= 0) {
            found = &it.value();
            break;
        }
    }
    ConsoleControl control;
    if (found) {
        control = *found;
    } else {
        // No control matches, so a new one is made and named after the message text. The same text
        // is its key in m_controls, where apply() picks it up for the file.
        InputConsoleMessage input;
        input.message = int(midi_endian_reverse(code));
        control.name = input.message.text;
        control.input.append(input);
        m_controls.insert(control.name, control);
    }
    const int row = m_learnRow;
    editControllerActions(m_id, [&](QList<ConsoleAction>& list) {
        if (row >= 0 && row < list.size())
            list[row].control = control;
    });
    // Only this cell is rewritten. A full rebuild would clear the selection, which
    // receive_control_learn() uses next to find the row.
    if (QTableWidgetItem* item = m_table->item(row, 0))
        item->setText(control.name);
    // The action is still to be learned, so the next editor close must leave learn mode on.
    m_keepLearn = true;
    showSettingsWindow(false);
}

// Second step of a learn: stores the chosen action in the selected row. Disconnecting first limits
// it to one action per learn. Learn mode stays on here and is ended by receive_closeEditor() or
// cancel().
void midi_controller_edit::receive_control_learn(UIActionEnum action, int channel, control_value value)
{
    disconnect(&global_settings, &app_settings::control_learned, this, &midi_controller_edit::receive_control_learn);
    global_settings.learnMode.store(LEARN_MODE_CONTROL | LEARN_MODE_MIDI);
    showSettingsWindow(true);
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    // With no row selected the action gets a row of its own, whose control is still empty.
    if (selected.isEmpty()) {
        ConsoleAction added;
        added.action = action;
        added.channel = channel;
        added.value = value;
        appendAction(added);
        m_table->setCurrentCell(m_table->rowCount() - 1, 1);
        return;
    }
    const int row = selected.first()->row();
    QString text;
    editControllerActions(m_id, [&](QList<ConsoleAction>& list) {
        // Leaves only the lambda; the code after the edit still runs, with an empty text.
        if (row < 0 || row >= list.size())
            return;
        list[row].action = action;
        list[row].channel = channel;
        list[row].value = value;
        text = get_string_from_midi_action(list[row]);
    });
    if (QTableWidgetItem* item = m_table->item(row, 1))
        item->setText(text);
    emit global_settings.settings_changed(SETTINGS_MIDI);
}

// m_keepLearn covers a single close: with the flag set, learn mode stays on and the flag is
// cleared, and the next close ends the learn.
void midi_controller_edit::receive_closeEditor(QWidget*, QAbstractItemDelegate::EndEditHint)
{
    if (isLearning() && !m_keepLearn)
        global_settings.learnMode.store(LEARN_MODE_NONE);
    m_keepLearn = false;
}

// Returns a reference to one shared function object, so an assignment through it changes the
// dialogs of later imports and exports. An empty string means the user cancelled.
midi_controller_edit::FileChooser& midi_controller_edit::fileChooser()
{
    static FileChooser choose = [](QWidget* parent, bool save) {
        const QString filter = QStringLiteral("XML files (*.xml);;DJM files (*.djm)");
        return save ? QFileDialog::getSaveFileName(parent, QStringLiteral("Export MIDI Configuration File..."),
                          get_user_directory(), filter)
                    : QFileDialog::getOpenFileName(parent, QStringLiteral("Import Midi Configuration File..."),
                          get_user_directory(), filter);
    };
    return choose;
}

void midi_controller_edit::on__ImportMIDIMapPushButton_clicked()
{
    const QString path = fileChooser()(this, false);
    if (path.isEmpty())
        return;
    // Another controller's mapping is refused before anything of this one changes.
    MidiFinderThread probe;
    const ConsoleMapping header = probe.get_mapping_from_path(path);
    // A file that could not be read is recognised by its path field, which is then empty or
    // "error".
    if (header.filePath.isEmpty() || header.filePath == QLatin1String("error")) {
        auto* box = new QMessageBox(QMessageBox::Critical, tr("Error"),
            tr("Cannot read %1").arg(QFileInfo(path).fileName()), QMessageBox::Ok, this);
        ModalDialogManager::instance()->addDialog(box);
        return;
    }
    if (!(header.id == m_id)) {
        auto* box = new QMessageBox(QMessageBox::Warning, tr("File doesn't correspond!"),
            tr("XML file does not correspond to the currently selected device!"), QMessageBox::Ok, this);
        ModalDialogManager::instance()->addDialog(box);
        return;
    }
    // From here on the actions are replaced and the restore point moves, so cancel() no longer
    // reaches the mapping that was there before the import.
    load_midi_device(path, false, 0, 0, true);
    update_midi_table();
}

// Writes the current state, edits not yet applied included. m_path and the restore point are left
// alone, so apply() keeps its own target and cancel() still undoes the edits.
void midi_controller_edit::on__ExportMIDIMapPushButton_clicked()
{
    const QString path = fileChooser()(this, true);
    if (!path.isEmpty())
        save_midi_device(path, nullptr);
}

void midi_controller_edit::on__debugPushButton_clicked()
{
    // The editor is the parent, so the dialog cannot outlive it.
    ModalDialogManager::instance()->addDialog(new midiDebugWidget(m_id, this));
}

} // namespace dj
