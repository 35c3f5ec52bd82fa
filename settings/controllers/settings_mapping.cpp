/*
 * Lists the connected controllers and, for the selected one, the mapping files a background scan
 * finds, and lets the user load, edit, create, copy, delete and import them. Selecting a
 * controller leads through startScan() to midi_list_populate_finished(), which rebuilds
 * m_mappings, m_mappingStates and the table; the three share one row index and have to change
 * together. m_currentIndex is the row in use, which need not be the selected row. Edits made in
 * mapping mode live in m_mappingData: a change is published at once and written to a user file
 * after a delay. New, Duplicate, Delete and Import end in rescan() instead of changing the list
 * themselves.
 */
#include "settings/controllers/settings_mapping.h"

#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "core/settings_manager.h"
#include "midi/ControllerSettings.h"
#include "midi/MappingAction.h"
#include "midi/MappingData.h"
#include "midi/MidiController.h"
#include "midi/MidiDeviceFile.h"
#include "midi/MidiFinderThread.h"
#include "settings/controllers/DecksDialog.h"
#include "settings/controllers/DialogStyles.h"
#include "settings/controllers/MappingTableDelegates.h"
#include "settings/controllers/midi_controller_edit.h"
#include "settings/controllers/settings_hardware_control.h"
#include "view/widgets/SvgCheckBox.h"

#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>
#include <QTemporaryFile>
#include "view/widgets/ModalDialogManager.h"
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace dj {

namespace {

// Resolves links in the folder part of the path, not in the file itself, so a link inside a folder
// still counts as lying in that folder. The result is empty when the folder does not exist.
QString folderOf(const QString& path)
{
    return QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
}

// Both tables start with no rows, two columns and no editing; the constructor turns editing on
// again for the mapping table alone.
QTableWidget* makeTable(QWidget* parent, const char* name, const QStringList& headers)
{
    auto* table = new QTableWidget(0, 2, parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setHorizontalHeaderLabels(headers);
    table->setMinimumWidth(408);
    table->setFixedHeight(483);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QStringLiteral(
        "QTableWidget { background-color: #262626; alternate-background-color: #191919; color: #ffffff;"
        " font-weight: bold; }\nQHeaderView::section { text-transform: uppercase; }")));
    return table;
}

} // namespace

// The widgets come first, because the connections below look the buttons up by object name. The
// scan thread object is made here but not started; the first scan waits for a selected controller.
settings_mapping::settings_mapping(midi::ControllerSettings* controllers, QWidget* parent)
    : settings_panel(SETTINGS_MAPPING, parent)
    , m_controllers(controllers)
    , m_finder(std::make_unique<MidiFinderThread>())
{
    setObjectName(QStringLiteral("settings_mapping"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(30, 20, 30, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* stack = new QVBoxLayout(content);

    auto* deviceFrame = new QFrame(content);
    deviceFrame->setObjectName(QStringLiteral("device_selection_frame"));
    auto* deviceLayout = new QVBoxLayout(deviceFrame);
    m_deviceTable = makeTable(deviceFrame, "_device_table", {tr("Controller"), tr("Picture")});
    m_deviceDelegate = new device_table_item_delegate(m_deviceTable);
    m_deviceTable->setItemDelegate(m_deviceDelegate);
    deviceLayout->addWidget(m_deviceTable);
    auto* activeRow = new QHBoxLayout();
    activeRow->setSpacing(10);
    activeRow->setContentsMargins(0, 20, 0, 0);
    m_labelActive = new QLabel(tr("ACTIVE"), deviceFrame);
    m_labelActive->setObjectName(QStringLiteral("labelActive"));
    m_labelActive->setFixedHeight(30);
    activeRow->addWidget(m_labelActive);
    m_checkBoxActivate = new SvgCheckBox(deviceFrame);
    m_checkBoxActivate->setObjectName(QStringLiteral("_checkBoxActivate"));
    m_checkBoxActivate->setFixedSize(62, 30);
    m_checkBoxActivate->setText(tr("YES"));
    m_checkBoxActivate->load(QStringLiteral(":/settings/res/settings/check_box.svg"), true, 0, 0);
    // Shows a state and takes no clicks; deviceSelectionChanged() sets it from the running
    // controller.
    m_checkBoxActivate->setEnabled(false);
    activeRow->addWidget(m_checkBoxActivate);
    activeRow->addStretch(1);
    auto* decks = new QPushButton(tr("Decks"), deviceFrame);
    decks->setObjectName(QStringLiteral("decks"));
    decks->setFixedSize(90, 30);
    activeRow->addWidget(decks);
    activeRow->addStretch(1);
    deviceLayout->addLayout(activeRow);
    stack->addWidget(deviceFrame);

    auto* mappingFrame = new QFrame(content);
    mappingFrame->setObjectName(QStringLiteral("mapping_frame"));
    auto* mappingLayout = new QVBoxLayout(mappingFrame);
    m_mappingTable = makeTable(mappingFrame, "_mapping_table", {tr("Name"), tr("Description")});
    m_mappingDelegate = new mapping_table_item_delegate(m_mappingTable);
    m_mappingTable->setItemDelegate(m_mappingDelegate);
    mappingLayout->addWidget(m_mappingTable);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->setSpacing(10);
    buttonRow->setContentsMargins(0, 20, 0, 0);
    buttonRow->addStretch(1);
    // QT_TR_NOOP marks the texts for translation without translating them; tr(b.text) in the loop
    // does that when the button is made.
    const struct
    {
        const char* name;
        const char* text;
        int width;
    } buttons[] = {{"_btnLoad", QT_TR_NOOP("Load"), 90}, {"_btnNew", QT_TR_NOOP("New"), 90},
        {"_btnDuplicate", QT_TR_NOOP("Duplicate"), 90}, {"_btnDelete", QT_TR_NOOP("Delete"), 105},
        {"_btnImport", QT_TR_NOOP("Import"), 105}, {"_btnEdit", QT_TR_NOOP("Edit"), 90}};
    QString buttonSheet = QStringLiteral(
        "QPushButton { background-color: #191919; border: 1px solid #60b1d6; border-radius: 1px; padding: 6px;"
        " color: #b3b3b3; font-weight: bold; font-size: 12px; }\n"
        "QPushButton:hover { background-color: #2b2b2b; color: #ffffff; }\n"
        "QPushButton:pressed { background-color: #141414; color: #4C4C4C; }\n"
        "QPushButton:disabled { border: 1px solid #111111; color: #4C4C4C; }");
    // The theme conversion has to run before the loop, since each button and the Decks button
    // further down take a copy of the finished sheet.
    buttonSheet = global_settings.convertStyleSheetIfLightTheme(buttonSheet);
    global_settings.convertStyleSheetPalette(buttonSheet);
    for (const auto& b : buttons) {
        auto* button = new QPushButton(tr(b.text), mappingFrame);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setFixedSize(b.width, 30);
        button->setStyleSheet(buttonSheet);
        // Import takes a file for any controller; the others wait for a selection.
        button->setEnabled(qstrcmp(b.name, "_btnImport") == 0);
        buttonRow->addWidget(button);
    }
    buttonRow->addStretch(1);
    mappingLayout->addLayout(buttonRow);
    decks->setStyleSheet(buttonSheet + QStringLiteral("QPushButton {min-width: 90px;}"));
    stack->addWidget(mappingFrame);

    // These react to the press and not to the release, so an action runs while the mouse button is
    // still down; Decks is the exception.
    connect(button(QStringLiteral("_btnLoad")), &QPushButton::pressed, this, &settings_mapping::on__btnLoad_pressed);
    connect(button(QStringLiteral("_btnEdit")), &QPushButton::pressed, this, &settings_mapping::on__btnEdit_pressed);
    connect(button(QStringLiteral("_btnNew")), &QPushButton::pressed, this, &settings_mapping::on__btnNew_pressed);
    connect(button(QStringLiteral("_btnDuplicate")), &QPushButton::pressed, this, &settings_mapping::on__btnDuplicate_pressed);
    connect(button(QStringLiteral("_btnDelete")), &QPushButton::pressed, this, &settings_mapping::on__btnDelete_pressed);
    connect(button(QStringLiteral("_btnImport")), &QPushButton::pressed, this, &settings_mapping::on__btnImport_pressed);
    connect(button(QStringLiteral("decks")), &QPushButton::released, this, &settings_mapping::on_decks_released);
    // The same slot serves the Edit button and the request from the window; it tells the two apart
    // by sender().
    connect(&global_settings, &app_settings::mapping_mode_start, this, &settings_mapping::on__btnEdit_pressed);
    connect(&global_settings, &app_settings::mapping_mode_update, this, &settings_mapping::receivedMappingEditUpdate);
    connect(&global_settings, &app_settings::mapping_mode_finished, this, &settings_mapping::receivedMappingEditFinished);
    connect(m_mappingTable, &QTableWidget::itemSelectionChanged, this, &settings_mapping::selection_changed);
    // Names and descriptions of the user's own files are edited in place (the delegate gives
    // factory rows no editor).
    m_mappingTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    // itemChanged also fires when code fills a cell, which is why update_mapping_table() blocks
    // the table's signals while it works.
    connect(m_mappingTable, &QTableWidget::itemChanged, this, &settings_mapping::mappingCellEdited);
    connect(m_deviceTable, &QTableWidget::itemSelectionChanged, this, &settings_mapping::deviceSelectionChanged);

    // Queued, so the result is handled on this page's thread and never in the middle of another of
    // its methods.
    connect(m_finder.get(), &MidiFinderThread::midi_finder_finished, this, &settings_mapping::midi_list_populate_finished,
        Qt::QueuedConnection);
    // A scan asked for while one ran starts once that one has ended.
    connect(m_finder.get(), &QThread::finished, this, [this] {
        // Queued like the result itself and sent after the thread's work is over, so the result
        // slot has already seen the flag and dropped an outdated list.
        if (!m_scanAgain)
            return;
        m_scanAgain = false;
        if (m_devices.isEmpty())
            return;
        // finished() is emitted shortly before the thread has really ended, and start() does
        // nothing on a thread that still runs; wait() closes that gap.
        m_finder->wait();
        m_finder->start();
    }, Qt::QueuedConnection);
    // Header warm-up: every mapping file probed once here, so the scans find their headers
    // cached.
    for (const QString& file : m_finder->mappingFiles())
        m_finder->get_mapping_from_path(file);

    // Single shot, and applyEditedRecord() does not restart it while it runs: the delay counts
    // from the first unwritten change, so a long row of changes still reaches the file.
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(kWriteDelayMs);
    connect(&m_writeTimer, &QTimer::timeout, this, &settings_mapping::writeEditedRecord);

    // The action list is global, so a page built later finds it filled and skips the load.
    if (globalMappingActionList.isEmpty())
        loadMappingActions();

    // The keys match the object names given to the widgets above; the texts are marked for
    // translation here but not yet translated.
    addInfo(QStringLiteral("_mapping_table"), {QT_TR_NOOP("Select a mapping for your controller")});
    addInfo(QStringLiteral("_device_table"),
        {QT_TR_NOOP("Quvara works with MIDI controllers that:"), "<br>",
            QT_TR_NOOP("Answer completely to the \"Identity Request Universal System Exclusive message\" (MIDI SysEx "
                       "ID = F0 7E 7F 06 01 F7), "),
            "<br>",
            QT_TR_NOOP("Have push keys, potentiometers(rotary and faders), but no jog wheels or screens. Be MIDI, not "
                       "HID."),
            "<br>",
            QT_TR_NOOP("MIDI controllers who do not fully answer to the MIDI SysEx ID will not be enumerated in the "
                       "Quvara mapping menu.")});
    addInfo(QStringLiteral("labelActive"), {QT_TR_NOOP("Set ACTIVE to use the selected controller.")});
    addInfo(QStringLiteral("_btnDelete"), {QT_TR_NOOP("Delete the selected mapping file")});
    addInfo(QStringLiteral("_btnImport"), {QT_TR_NOOP("Import a mapping file from any place on your computer into "
                                                      "&laquo; Documents/Quvara/midi &raquo; folder")});
}

// Defined here, where MidiFinderThread and MappingData are complete types, as the smart pointers
// holding them need for the delete.
settings_mapping::~settings_mapping() = default;

// Gives null for an unknown name, and the callers use the result unchecked, so a name passed in
// has to be one the constructor has set.
QPushButton* settings_mapping::button(const QString& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

void settings_mapping::open_settings()
{
    fillDeviceTable();
}

// Refills on each show, so a controller connected while the page was hidden turns up. If
// open_settings() has just filled the table, the second round merely asks for one more scan.
void settings_mapping::showEvent(QShowEvent* event)
{
    settings_panel::showEvent(event);
    fillDeviceTable();
}

// Rebuilds the controller rows and moves the selection back to the first one, which starts the
// scan for its mappings. The row buttons are switched off first, because the mapping rows may
// belong to another controller until that scan reports.
void settings_mapping::fillDeviceTable()
{
    for (const char* name : {"_btnLoad", "_btnEdit", "_btnDuplicate", "_btnDelete"})
        button(QString::fromLatin1(name))->setEnabled(false);
    m_devices.clear();
    if (m_controllers) {
        for (const auto& entry : m_controllers->inUse())
            m_devices.append(entry.id);
    } else {
        // Without a ControllerSettings object the globally published controller list serves
        // instead.
        m_devices = global_settings.controllers.get();
    }
    {
        // Keeps the half-filled table from reporting selection changes while m_devices and the
        // rows do not match yet; the block ends with this scope, before row 0 is selected.
        const QSignalBlocker blocker(m_deviceTable);
        m_deviceTable->setRowCount(int(m_devices.size()));
        m_deviceDelegate->setConsoles(m_devices);
        for (int row = 0; row < m_devices.size(); ++row) {
            // value(0) gives an empty text for a controller without port names, so the row is
            // still shown.
            auto* item = new QTableWidgetItem(m_devices.at(row).portNames.value(0));
            item->setTextAlignment(Qt::AlignCenter);
            m_deviceTable->setItem(row, 0, item);
            m_deviceTable->setItem(row, 1, new QTableWidgetItem());
        }
        m_deviceTable->setColumnWidth(0, 265);
        m_deviceTable->verticalHeader()->setDefaultSectionSize(50);
    }
    if (m_devices.isEmpty()) {
        // With no controller left, the current one becomes an empty console_id, which
        // importMidiMappingFile() recognises by its missing port names.
        m_currentConsole = console_id();
        m_mappings.clear();
        update_mapping_table();
        emit updateInfo(tr("No controller connected"));
    } else {
        m_deviceTable->selectRow(0);
        // Called directly because selectRow(0) sends no signal when row 0 was selected already.
        // When the signal does come, the second call finds the scan running and just asks for
        // another.
        deviceSelectionChanged();
    }
    reportUsagePageShown(QStringLiteral("settings_mapping"));
}

// Takes over the selected controller, shows whether it is active and scans for its mappings.
// Without a valid row the former controller stays current.
void settings_mapping::deviceSelectionChanged()
{
    const int row = m_deviceTable->currentRow();
    if (row < 0 || row >= m_devices.size())
        return;
    m_currentConsole = m_devices.at(row);
    auto* runtime = midi::MidiController::getInstance();
    const bool active = runtime->getIsActive(m_currentConsole);
    m_checkBoxActivate->setChecked(active);
    startScan();
}

// Starts a scan for m_currentConsole, or notes that one is wanted. The note is a single flag, so
// three requests during a running scan lead to one further scan, not three.
void settings_mapping::startScan()
{
    // Set even while a scan runs, so that the follow-up scan works for the latest selection.
    m_finder->setConsole(m_currentConsole);
    if (m_finder->isRunning()) {
        m_scanAgain = true;
        return;
    }
    m_finder->start();
}

// Turns a scan's result into the page's rows: carry over unsaved names, find the file in use, put
// factory files first, set the marks, then fill the table and select. The order matters, because
// m_currentIndex and the marks are row numbers of the sorted list.
void settings_mapping::midi_list_populate_finished(QList<ConsoleMapping> mappings)
{
    // A result can still be in the queue when the last controller has gone; the emptied list must
    // stay empty.
    if (m_devices.isEmpty())
        return;
    // A result for a controller no longer selected, or from before the folders changed:
    // the next scan's result replaces it.
    if (!(m_finder->scannedConsole() == m_currentConsole))
        m_scanAgain = true;
    // The outdated list is dropped here, and the handler of the thread's finished signal starts
    // the new scan.
    if (m_scanAgain)
        return;
    if (auto* frame = findChild<QFrame*>(QStringLiteral("mapping_frame")))
        frame->show();
    // Names typed in but not yet written stay typed in across a new listing, and a file
    // imported since the last Apply stays marked as imported.
    QHash<QString, ConsoleMapping> edited;
    // The marks are 0 for untouched, 1 for edited, 2 for imported and 3 for both. Edited rows are
    // kept by resolved path, since their row numbers may differ in the new list.
    for (int i = 0; i < m_mappings.size() && i < m_mappingStates.size(); ++i)
        if (m_mappingStates.at(i) == 1 || m_mappingStates.at(i) == 3)
            edited.insert(QFileInfo(m_mappings.at(i).filePath).canonicalFilePath(), m_mappings.at(i));
    m_mappings.clear();
    // A header whose filePath is "error" stands for a file that could not be read and gets no row.
    for (ConsoleMapping& header : mappings)
        if (header.filePath != QLatin1String("error"))
            m_mappings.append(std::move(header));
    // The mapping in use: the controller's published header, else the lookup's file.
    QString inUse;
    {
        ControllerLists lists = global_settings.controllerLists.get();
        for (const auto& [id, header] : lists.mappingHeaders) {
            if (id == m_currentConsole)
                inUse = header.filePath;
        }
    }
    if (inUse.isEmpty() || inUse == QLatin1String("error"))
        inUse = fileInUseAmong(m_mappings);
    // Being stable, it keeps the scan's order inside both groups: user A, factory B, user C,
    // factory D become B, D, A, C.
    std::stable_partition(
        m_mappings.begin(), m_mappings.end(), [this](const ConsoleMapping& a) { return isFactoryFile(a.filePath); });
    // Each row's file with its links resolved, once.
    QStringList canonical;
    canonical.reserve(m_mappings.size());
    for (const ConsoleMapping& header : std::as_const(m_mappings))
        canonical.append(QFileInfo(header.filePath).canonicalFilePath());
    // Returns -1 for a path that no longer resolves; otherwise its empty result would match any
    // row whose own path failed to resolve. When two rows lead to the same file, the later one is
    // taken.
    const auto lastRowOf = [&](const QString& path) {
        const QString wanted = QFileInfo(path).canonicalFilePath();
        return wanted.isEmpty() ? -1 : int(canonical.lastIndexOf(wanted));
    };
    m_mappingStates.clear();
    for (int i = 0; i < m_mappings.size(); ++i) {
        ConsoleMapping& header = m_mappings[i];
        // An imported file starts at 2 and gains 1 if it holds unsaved text, giving 3; a file that
        // is only edited gets 0 + 1 = 1.
        int mark = m_imported.contains(canonical.at(i)) ? 2 : 0;
        if (const auto typed = edited.constFind(canonical.at(i)); typed != edited.cend()) {
            header.mapName = typed->mapName;
            header.description = typed->description;
            mark += 1;
        }
        m_mappingStates.append(mark);
    }
    // Needed before the table is filled, because update_mapping_table() passes it on to the
    // delegate. It is -1 when the file in use is not listed.
    m_currentIndex = lastRowOf(inUse);
    update_mapping_table();
    // Selecting comes after the fill, which switches the row buttons off; the selection signal
    // then sets them for this row.
    if (m_currentIndex >= 0)
        m_mappingTable->selectRow(m_currentIndex);
    // The file a former action asked for wins the selection but does not become the one in use. If
    // it is not in this list, the wish is kept for the next one.
    if (!m_pendingSelection.isEmpty() && !m_mappings.isEmpty()) {
        if (const int row = lastRowOf(m_pendingSelection); row >= 0) {
            m_mappingTable->selectRow(row);
            m_pendingSelection.clear();
        }
    }
    emit mappingsListed();
    // Second pass of an Edit that found nothing listed; it needs the rows and the selection made
    // above.
    if (m_editAfterScan)
        on__btnEdit_pressed();
}

// Works on pointers into the list it is given, so nothing is copied. With user files a.djm and
// b.djm, neither marked as default, it returns b.djm; a factory file is considered when the user
// folder has none listed. An empty list gives an empty path.
QString settings_mapping::fileInUseAmong(const QList<ConsoleMapping>& listed) const
{
    // The controller's own lookup, over the headers just listed rather than reading every
    // file again on this thread: the user folder first, then the factory's; in each, names
    // in falling order, a file marked as the default before any other.
    for (const bool factory : {false, true}) {
        QList<const ConsoleMapping*> inFolder;
        for (const ConsoleMapping& header : listed)
            if (isFactoryFile(header.filePath) == factory)
                inFolder.append(&header);
        // The arguments are compared the wrong way round on purpose, which gives falling order.
        // Names that differ only in case keep the scan's order.
        std::stable_sort(inFolder.begin(), inFolder.end(), [](const ConsoleMapping* a, const ConsoleMapping* b) {
            return QFileInfo(b->filePath).fileName().compare(QFileInfo(a->filePath).fileName(), Qt::CaseInsensitive) < 0;
        });
        // Since the list is sorted already, the first marked file found is the one with the
        // highest name among several defaults.
        const auto marked = std::find_if(inFolder.begin(), inFolder.end(), [](const ConsoleMapping* h) { return h->id.isDefault; });
        if (marked != inFolder.end())
            return (*marked)->filePath;
        if (!inFolder.isEmpty())
            return inFolder.first()->filePath;
    }
    return {};
}

// Fills the table from m_mappings and brings m_mappingStates to the same length. It leaves all row
// buttons off, so a caller that wants a row usable selects it afterwards.
void settings_mapping::update_mapping_table()
{
    // Without this, filling the cells would reach mappingCellEdited() and mark rows as edited by
    // the user.
    const QSignalBlocker blocker(m_mappingTable);
    m_mappingTable->clearContents();
    m_mappingTable->setRowCount(int(m_mappings.size()));
    for (int row = 0; row < m_mappings.size(); ++row) {
        auto* name = new QTableWidgetItem(m_mappings.at(row).mapName);
        name->setTextAlignment(Qt::AlignCenter);
        m_mappingTable->setItem(row, 0, name);
        m_mappingTable->setItem(row, 1, new QTableWidgetItem(m_mappings.at(row).description));
    }
    m_mappingTable->setColumnWidth(0, 265);
    // New rows count as untouched, surplus marks are cut off; mappingCellEdited() relies on there
    // being one mark for each row.
    while (m_mappingStates.size() < m_mappings.size())
        m_mappingStates.append(0);
    m_mappingStates.resize(m_mappings.size());
    markCurrentMapping();
    // Rows as high as the delegate asks, so a user file's path line fits.
    m_mappingTable->resizeRowsToContents();
    // Done by hand because the blocked signals also hide a lost selection from
    // selection_changed().
    for (const char* name : {"_btnLoad", "_btnEdit", "_btnDuplicate", "_btnDelete"})
        button(QString::fromLatin1(name))->setEnabled(false);
    // New needs a controller but no selected row, so it is usable even with an empty list.
    button(QStringLiteral("_btnNew"))->setEnabled(!m_devices.isEmpty());
}

// Gives the delegate the headers, a writable flag per row in the same order, and the row in use.
// It has to run again whenever a name or m_currentIndex changes.
void settings_mapping::markCurrentMapping()
{
    QList<bool> writable;
    writable.reserve(m_mappings.size());
    for (const ConsoleMapping& mapping : m_mappings)
        writable.append(!isFactoryFile(mapping.filePath) && QFileInfo(mapping.filePath).isWritable());
    m_mappingDelegate->setMappings(m_mappings, writable, m_currentIndex);
    // No table item has changed, so the view has no reason of its own to repaint.
    m_mappingTable->viewport()->update();
}

bool settings_mapping::isFactoryFile(const QString& path) const
{
    // Asked for every row at each listing and sort: resolving links is the costly part, and
    // the rows share two folders.
    const QString folder = QFileInfo(path).absolutePath();
    // The key is the folder as written in the path, before links are resolved, so a hit costs no
    // access to the disk.
    if (const auto known = m_factoryFolders.constFind(folder); known != m_factoryFolders.cend())
        return *known;
    const bool factory = folderOf(path) == QFileInfo(factoryMidiFolder()).canonicalFilePath();
    m_factoryFolders.insert(folder, factory);
    return factory;
}

// Qt keeps a current cell even when nothing is selected, so the selection is checked as well.
// Callers can use a result of 0 or more as an index into m_mappings; -1 means no usable row.
int settings_mapping::currentMappingRow() const
{
    const int row = m_mappingTable->currentRow();
    const QModelIndexList selected = m_mappingTable->selectionModel()->selectedRows();
    if (selected.isEmpty() || row < 0 || row >= m_mappings.size())
        return -1;
    return row;
}

// Load and Duplicate work for any row, Edit needs a user file that can be written, and Delete a
// user file that is not in use. It also runs when code selects a row, so such selections are
// reported as usage events too.
void settings_mapping::selection_changed()
{
    const int row = currentMappingRow();
    QPushButton* load = button(QStringLiteral("_btnLoad"));
    QPushButton* edit = button(QStringLiteral("_btnEdit"));
    QPushButton* duplicate = button(QStringLiteral("_btnDuplicate"));
    QPushButton* remove = button(QStringLiteral("_btnDelete"));
    if (row < 0) {
        for (QPushButton* b : {load, edit, duplicate, remove})
            b->setEnabled(false);
        return;
    }
    const QString path = m_mappings.at(row).filePath;
    const bool user = !isFactoryFile(path);
    load->setEnabled(true);
    duplicate->setEnabled(true);
    edit->setEnabled(user && QFileInfo(path).isWritable());
    remove->setEnabled(user && row != m_currentIndex);
    reportUsageEvent(TrackingEvents::mapping_selected, m_mappings.at(row).mapName);
}

// Loads the selected file through the controller's open tab, or directly through the settings half
// when there is no tab. Only after a successful load are the path remembered and the row marked as
// in use, so a failure leaves the former mapping in place.
void settings_mapping::on__btnLoad_pressed()
{
    const int row = currentMappingRow();
    if (row < 0 || !m_controllers)
        return;
    const QString path = m_mappings.at(row).filePath;
    // The controller's tab loads it, so its table, restore point and target follow; the
    // choice is kept for the next start.
    if (midi_controller_edit* editor = editorFor(m_currentConsole)) {
        // changeDeck() passes its deck numbers in the two places that are 0 here; its numbers
        // start at 1, so 0 names no deck.
        if (editor->load_midi_device(path, true, 0, 0, true)) {
            editor->update_midi_table();
            m_controllers->setMapPath(m_currentConsole, path);
            m_currentIndex = row;
            markCurrentMapping();
            emit global_settings.settings_changed(SETTINGS_MIDI);
        }
        // Leaves even after a failed load: a controller with a tab is not tried again by the
        // direct way.
        return;
    }
    for (const auto& entry : m_controllers->inUse()) {
        if (!(entry.id == m_currentConsole))
            continue;
        // The loop's entry is const, so load() is given a copy to work on.
        midi::ControllerSettings::InUse copy = entry;
        if (m_controllers->load(copy, path, true, 0, 0, true)) {
            m_controllers->setMapPath(m_currentConsole, path);
            m_currentIndex = row;
            markCurrentMapping();
            emit global_settings.settings_changed(SETTINGS_MIDI);
        }
        return;
    }
}

// Writes the typed names and descriptions back into their files, tells the program about imports,
// then loads the selected row. A file that cannot be written brings up an error but does not stop
// the rest, and the result is true even then.
bool settings_mapping::apply_settings()
{
    bool announce = false;
    for (int i = 0; i < m_mappings.size() && i < m_mappingStates.size(); ++i) {
        const int mark = m_mappingStates.at(i);
        if (mark == 1 || mark == 3) {
            const QString path = m_mappings.at(i).filePath;
            if (!save_midi_map_info(m_mappings.at(i), path, path))
                showError(tr("Cannot write %1").arg(QFileInfo(path).fileName()));
        }
        // With the marks 0, 1 and 2, the second row is written and the third causes the
        // announcement; an edited name alone announces nothing.
        announce = announce || mark == 2 || mark == 3;
    }
    // The next listing will then mark these files 0 instead of 2.
    m_imported.clear();
    if (announce)
        emit global_settings.settings_changed(SETTINGS_MIDI);
    // Comes after the headers are written, so the load reads the new names.
    if (currentMappingRow() >= 0)
        on__btnLoad_pressed();
    return true;
}

// Opens mapping mode for the selected file, in two passes if nothing is listed yet: the first
// starts a scan and returns, the second is called by the scan's result. Refusals for a missing
// controller or a factory file are reported to the window but stay silent for the button.
void settings_mapping::on__btnEdit_pressed()
{
    // Run again by the scan's result, it keeps who asked.
    const bool fromWindow = m_editAfterScan ? m_editFromWindow : qobject_cast<app_settings*>(sender()) != nullptr;
    // Skipped on the second pass, so a scan that finds no mappings ends in a refusal and not in
    // another scan.
    if (!m_editAfterScan && (m_devices.isEmpty() || m_mappings.isEmpty())) {
        fillDeviceTable();
        if (!m_devices.isEmpty()) {
            // Set after fillDeviceTable() has asked for the scan; the result arrives through the
            // event queue, so it cannot come before the flag.
            m_editAfterScan = true;
            m_editFromWindow = fromWindow;
            return;
        }
    }
    m_editAfterScan = false;
    if (m_devices.isEmpty()) {
        if (fromWindow)
            emit mappingModeRefused(tr("Connect a controller to map it"));
        return;
    }
    // With nothing selected, the mapping in use is taken. The selection signal sets the Edit
    // button at once, and the next test reads it.
    if (currentMappingRow() < 0 && m_currentIndex >= 0)
        m_mappingTable->selectRow(m_currentIndex);
    const int row = currentMappingRow();
    // The button's state carries the rule from selection_changed(): a user file that can be
    // written.
    if (row < 0 || !button(QStringLiteral("_btnEdit"))->isEnabled()) {
        if (fromWindow)
            emit mappingModeRefused(tr("Duplicate the factory mapping to edit it"));
        return;
    }
    // The record below is read from the file, so names typed into the table have to be in it by
    // then.
    rewriteEditedHeaders();
    if (auto* store = settings_manager::instance())
        store->hide_settings_window(false);

    // A new record replaces the old one only after the editor has been given it.
    auto data = std::make_unique<MappingData>();
    if (!loadMappingData(*data, m_mappings.at(row).filePath, m_currentConsole)) {
        emit mappingModeRefused(tr("Cannot read %1").arg(QFileInfo(m_mappings.at(row).filePath).fileName()));
        return;
    }
    m_currentIndex = row;
    markCurrentMapping();
    std::unique_ptr<MappingData> previous = std::move(m_mappingData);
    m_mappingData = std::move(data);
    // The receivers get a plain pointer while this page stays the owner; it is valid until the
    // next edit replaces the record or receivedMappingEditFinished() frees it.
    emit global_settings.mapping_mode_changed(m_mappingData.get());
}

QString settings_mapping::userTargetFor(const MappingData& data)
{
    return userTargetFor(data.console, data.mapping.filePath);
}

// Chooses the file an edited mapping is written to, always directly in the user folder: the
// current file if it lies there, else the controller's own file, else a name made from its first
// port. An empty result means there is no place to write.
QString settings_mapping::userTargetFor(const console_id& id, const QString& current)
{
    const QString user = userMidiFolder();
    // The folder has to exist before the next step, as canonicalFilePath() is empty for a missing
    // one.
    QDir().mkpath(user);
    const QString folder = QFileInfo(user).canonicalFilePath();
    if (folder.isEmpty())
        return {};
    // The folder test resolves the folder alone, so a link is ruled out separately: writing to it
    // could reach a file elsewhere.
    if (!current.isEmpty() && folderOf(current) == folder && !QFileInfo(current).isSymLink())
        return current;
    // Outside the user folder (a factory file, an imported one): the controller's own file there.
    if (const QString own = get_midi_device_file_path(id, true); !own.isEmpty() && folderOf(own) == folder)
        return own;
    // A HID controller gets its own file beside the MIDI one: the port name's base gives "<base>
    // HID.djm" and not "<base>.djm". "Controller" steps in when there are no port names.
    const QString name = mappingFileBaseName(id.portNames.value(0, QStringLiteral("Controller")))
        + (id.hid ? QStringLiteral(" HID") : QString()) + QStringLiteral(".djm");
    const QString target = QDir(folder).absoluteFilePath(name);
    // A port name is outside data, so the finished path is checked again for having stayed in the
    // folder.
    if (QFileInfo(target).isSymLink() || folderOf(target) != folder)
        return {};
    return target;
}

// Publishes the record in memory and leaves the file to the timer, unless writeNow asks for it at
// once. Without a record it does nothing.
void settings_mapping::applyEditedRecord(bool writeNow)
{
    if (!m_mappingData)
        return;
    // The controller takes every change at once; the file follows soon.
    publishMappingData(*m_mappingData);
    emit global_settings.settings_changed(SETTINGS_MIDI);
    m_writePending = true;
    // Changes made while the timer runs share its one write: with two changes inside a delay, the
    // file is written once and holds both.
    if (writeNow)
        writeEditedRecord();
    else if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

// Called by the timer and directly at the end of an edit; stopping the timer first keeps a direct
// call from being followed by a second write.
void settings_mapping::writeEditedRecord()
{
    m_writeTimer.stop();
    if (!m_writePending || !m_mappingData)
        return;
    // Cleared before the attempt, so a failed write is reported once and tried again with the next
    // change.
    m_writePending = false;
    const QString target = userTargetFor(*m_mappingData);
    if (target.isEmpty() || !saveMappingData(*m_mappingData, target)) {
        emit mappingModeRefused(tr("Cannot write %1").arg(QFileInfo(target).fileName()));
        return;
    }
    // Happens when the mapping came from outside the user folder. The record now belongs to the
    // new file, and publishing it again makes the stored header name that file.
    if (target != m_mappingData->mapping.filePath) {
        m_mappingData->mapping.filePath = target;
        publishMappingData(*m_mappingData);
    }
}

void settings_mapping::receivedMappingEditUpdate()
{
    applyEditedRecord(false);
}

// Keeps one pair of combo indexes per controller row, counted from 0; {-1, -1} means not chosen
// yet and turns into {0, 1}, decks 1 and 2.
void settings_mapping::on_decks_released()
{
    const int row = m_deviceTable->currentRow();
    if (row < 0 || row >= m_devices.size())
        return;
    while (m_deckChoices.size() <= row)
        m_deckChoices.append({-1, -1});
    // An unset choice is what the dialog shows, so a change of either combo applies both.
    if (m_deckChoices[row].first < 0)
        m_deckChoices[row].first = 0;
    if (m_deckChoices[row].second < 0)
        m_deckChoices[row].second = 1;
    DecksDialog dialog(this);
    // Every change in the dialog applies at once; Cancel undoes nothing.
    connect(dialog.getDeck1ComboBox(), &QComboBox::currentIndexChanged, this, [this, row](int index) {
        m_deckChoices[row].first = index;
        changeDeck(row);
    });
    connect(dialog.getDeck2ComboBox(), &QComboBox::currentIndexChanged, this, [this, row](int index) {
        m_deckChoices[row].second = index;
        changeDeck(row);
    });
    dialog.setDecks(m_deckChoices[row].first, m_deckChoices[row].second);
    if (DecksDialog::runner()(dialog) == QDialog::Accepted)
        m_deckChoices[row] = dialog.getDecks();
}

// Reloads the controller's mapping for the chosen decks and saves the result. It does nothing for
// a controller without an open tab or without a loaded file.
void settings_mapping::changeDeck(int row)
{
    if (row < 0 || row >= m_deckChoices.size() || row >= m_devices.size() || m_deckChoices[row].first < 0
        || m_deckChoices[row].second < 0)
        return;
    // Combo indexes count from 0 and decks from 1: the pair {0, 1} becomes decks 1 and 2.
    const int first = m_deckChoices[row].first + 1;
    const int second = m_deckChoices[row].second + 1;
    const console_id device = m_devices.at(row);
    midi_controller_edit* editor = editorFor(device);
    if (!editor || editor->getPath().isEmpty())
        return;
    // Nothing has been stored so far, so a failed load leaves header, file and settings as they
    // were.
    if (!editor->load_midi_device(editor->getPath(), true, first, second, false))
        return;
    // The file's "decks" comes from the stored header.
    global_settings.controllerLists.update([&](ControllerLists& lists) {
        // The header has to hold the new decks before editor->apply() below, which takes them from
        // there.
        ConsoleMapping& header = valueForConsole(lists.mappingHeaders, editor->identity());
        header.id.firstDeck = first;
        header.id.secondDeck = second;
    });
    editor->update_midi_table();
    editor->apply();
    emit global_settings.settings_changed(SETTINGS_MIDI);
    if (m_controllers) {
        // Saved right away, unlike in on__btnLoad_pressed(), which only sets the path.
        m_controllers->setMapPath(editor->identity(), editor->getPath());
        m_controllers->save_settings();
    }
}

// Searches the open controller tabs and returns null if this controller has none. The tab belongs
// to the other page, so the pointer is for immediate use and not for keeping.
midi_controller_edit* settings_mapping::editorFor(const console_id& id)
{
    for (midi_controller_edit* editor : std::as_const(settings_hardware_control::_midi_device_list_in_use))
        if (editor->identity() == id)
            return editor;
    return nullptr;
}

// Ends mapping mode. The argument is not read: the record is written however the edit ended. The
// order is write, reload the tab from that file, free the record, scan again.
void settings_mapping::receivedMappingEditFinished(bool)
{
    applyEditedRecord(true);
    // The controller's tab takes the written file, so a later OK there cannot write its
    // older controls over the edit.
    if (m_mappingData) {
        if (midi_controller_edit* editor = editorFor(m_mappingData->console)) {
            editor->load_midi_device(m_mappingData->mapping.filePath, true, 0, 0, false);
            editor->update_midi_table();
        }
    }
    // From here the pointer sent with mapping_mode_changed is no longer valid. The write above has
    // stopped the timer, so no late tick needs the record.
    m_mappingData.reset();
    // Scans again, so a user file that the edit has just created appears in the list.
    deviceSelectionChanged();
}

// Returns a reference to one shared function, so assigning to it replaces the question everywhere.
// The result is true for a yes.
settings_mapping::Question& settings_mapping::question()
{
    static Question ask = [](QWidget* parent, const QString& title, const QString& text, const QString& yes) {
        const std::unique_ptr<QMessageBox> box = questionBox(parent, title, text, yes);
        box->exec();
        // Relies on questionBox() making the yes button the default. Closing the box in any other
        // way counts as no.
        return box->clickedButton() == box->defaultButton();
    };
    return ask;
}

// Builds the box without showing it; the caller owns it.
std::unique_ptr<QMessageBox> settings_mapping::questionBox(QWidget* parent, const QString& title, const QString& text,
    const QString& yes)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    QPushButton* accept = box->addButton(yes, QMessageBox::AcceptRole);
    box->addButton(QCoreApplication::translate("settings_mapping", "Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(accept);
    styleMessageBox(box.get());
    return box;
}

// Replaceable in the same way as question(). An empty path means that the user cancelled.
settings_mapping::FileChooser& settings_mapping::fileChooser()
{
    static FileChooser choose = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(parent,
            QCoreApplication::translate("settings_mapping", "Import Midi Configuration File..."), get_user_directory(),
            QCoreApplication::translate("settings_mapping", "DJM files (*.djm);;XML files (*.xml)"));
    };
    return choose;
}

// The box is made on the heap because it is handed to the dialog manager; with the page as its
// parent it is deleted with the page at the latest.
void settings_mapping::showError(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Critical, tr("Error"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("mappingPageError"));
    styleMessageBox(box);
    ModalDialogManager::instance()->addDialog(box);
}

// Takes a typed name or description into the header in memory and marks the row; the file follows
// with Apply or when mapping mode opens. Factory rows are left alone.
void settings_mapping::mappingCellEdited(QTableWidgetItem* item)
{
    const int row = item ? item->row() : -1;
    if (row < 0 || row >= m_mappings.size() || isFactoryFile(m_mappings.at(row).filePath))
        return;
    ConsoleMapping& header = m_mappings[row];
    if (item->column() == 0)
        header.mapName = item->text();
    else if (item->column() == 1)
        header.description = item->text();
    else
        return;
    int& mark = m_mappingStates[row];
    // 0 becomes 1 and 2 becomes 3; a row already at 1 or 3 stays there, so typing twice does not
    // push the mark out of its range.
    if (mark == 0 || mark == 2)
        ++mark;
    markCurrentMapping();
}

// The writing half of apply_settings(), without announcing imports or loading a mapping.
void settings_mapping::rewriteEditedHeaders()
{
    for (int i = 0; i < m_mappings.size() && i < m_mappingStates.size(); ++i) {
        if (m_mappingStates.at(i) != 1 && m_mappingStates.at(i) != 3)
            continue;
        const QString path = m_mappings.at(i).filePath;
        if (!save_midi_map_info(m_mappings.at(i), path, path))
            showError(tr("Cannot write %1").arg(QFileInfo(path).fileName()));
    }
}

// Scans again and remembers which file to select then; an empty path leaves the selection on the
// mapping in use. Without a controller the wish waits for a later listing.
void settings_mapping::rescan(const QString& select)
{
    m_pendingSelection = select;
    if (m_devices.isEmpty())
        return;
    startScan();
}

// Gives one more than the highest number in use after the word: "Mapping 1" and "Mapping 3" lead
// to 4, and gaps are not filled. The result is 0 when 99 is taken, and the callers then do
// nothing.
int settings_mapping::nextNumber(const QString& word) const
{
    int n = 1;
    for (const ConsoleMapping& header : m_mappings) {
        const QString& name = header.mapName;
        // The name needs at least two characters after the word, normally a space and a digit;
        // "Mapping" alone is passed over.
        if (name.size() <= word.size() + 1 || !name.startsWith(word))
            continue;
        bool ok = false;
        const int value = name.mid(word.size()).trimmed().toInt(&ok);
        if (ok && value >= n)
            n = value + 1;
    }
    return n > 99 ? 0 : n;
}

// Tries number and the ones after it, up to 99, until the file name is free. With number 4 and a
// taken file, it leaves 5 in number and "Mapping 5" in mapName. mapName may be set even when the
// returned path is empty, so callers have to test the path.
QString settings_mapping::newMappingPath(const QString& word, int& number, QString& mapName) const
{
    const QString user = userMidiFolder();
    QDir().mkpath(user);
    const QString folder = QFileInfo(user).canonicalFilePath();
    if (folder.isEmpty())
        return {};
    const QString device = m_currentConsole.portNames.value(0, tr("Current Device"));
    // A name that exists already takes the next free number; nothing existing is rewritten.
    for (; number >= 1 && number <= 99; ++number) {
        mapName = word + u' ' + QString::number(number);
        const QString target = QDir(folder).absoluteFilePath(mappingFileBaseName(mapName + u' ' + device) + ".djm");
        // The port name is part of the file name; a result outside the folder ends the search, as
        // a higher number would not change that.
        if (QFileInfo(target).absolutePath() != folder)
            return {};
        // exists() follows links and says no for one that leads nowhere, so links are asked for
        // separately.
        if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink())
            return target;
    }
    return {};
}

// Changes just the attributes of the root element and keeps the rest of the source file. Source
// and target may be the same, as the whole file is in memory before writing starts. On false the
// target still has its former content.
bool settings_mapping::save_midi_map_info(const ConsoleMapping& header, const QString& source, const QString& target)
{
    QFile in(source);
    // The size limit is tested before reading, because readAll() takes the whole file into memory.
    if (!QFileInfo(source).isFile() || QFileInfo(source).size() > kMaxMappingFileBytes || !in.open(QIODevice::ReadOnly))
        return false;
    QDomDocument document;
    if (!document.setContent(in.readAll()))
        return false;
    QDomElement root = document.documentElement();
    root.setAttribute(QStringLiteral("map-name"), header.mapName);
    root.setAttribute(QStringLiteral("description"), header.description);
    root.setAttribute(QStringLiteral("version"), header.version);
    // Written when both decks are set, so 1 and 2 give "1,2"; with either at 0, a "decks"
    // attribute already in the file stays as it is.
    if (header.id.firstDeck && header.id.secondDeck)
        root.setAttribute(QStringLiteral("decks"), QStringLiteral("%1,%2").arg(header.id.firstDeck).arg(header.id.secondDeck));
    // Written as UTF-8, so a declaration naming another encoding is changed to say so.
    QDomNode first = document.firstChild();
    if (first.isProcessingInstruction() && first.nodeName() == QLatin1String("xml"))
        document.replaceChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                  QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")),
            first);
    // Writes to a temporary file that commit() puts in place of the target. A failed write is
    // remembered, so checking the result of commit() is enough.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(document.toByteArray(1));
    return out.commit();
}

// Makes an empty mapping from the one in use and writes it as a new user file. The new file is
// selected after the scan but not loaded.
void settings_mapping::on__btnNew_pressed()
{
    if (m_devices.isEmpty())
        return;
    int number = nextNumber(QStringLiteral("Mapping"));
    if (number == 0)
        return;
    QString mapName;
    const QString path = newMappingPath(QStringLiteral("Mapping"), number, mapName);
    // The new file keeps the controller's identity, picture, texts and messages, no controls.
    MappingData data;
    // With no row in use, the controller's own lookup provides the file to take the texts from.
    const QString inUse = m_currentIndex >= 0 ? m_mappings.at(m_currentIndex).filePath
                                              : get_midi_device_file_path(m_currentConsole, false);
    loadMappingData(data, inUse, m_currentConsole);
    data.console = m_currentConsole;
    data.colors.clear();
    data.controls.clear();
    data.actions.clear();
    // A fresh header, so the version and path of the source file do not pass into the new one.
    data.mapping = ConsoleMapping();
    data.mapping.id = m_currentConsole;
    data.mapping.mapName = mapName;
    data.mapping.description = tr("New mapping for %1").arg(m_currentConsole.portNames.value(0));
    if (path.isEmpty() || !saveMappingData(data, path)) {
        showError(tr("Cannot write a new mapping into %1").arg(QDir::toNativeSeparators(userMidiFolder())));
        return;
    }
    rescan(path);
}

// Copies the selected file with its controls and replaces the name, description and version in the
// root element. Factory files can be copied too, which is how their mappings become editable.
void settings_mapping::on__btnDuplicate_pressed()
{
    const int row = currentMappingRow();
    if (row < 0)
        return;
    int number = nextNumber(QStringLiteral("Duplicate"));
    if (number == 0)
        return;
    QString mapName;
    const QString path = newMappingPath(QStringLiteral("Duplicate"), number, mapName);
    // A copy, so the row shown in the table keeps its own name until the scan.
    ConsoleMapping header = m_mappings.at(row);
    header.mapName = mapName;
    header.description = tr("Duplicate mapping for %1").arg(m_currentConsole.portNames.value(0, tr("Current Device")));
    header.version.clear();
    header.filePath = path;
    if (path.isEmpty() || !save_midi_map_info(header, m_mappings.at(row).filePath, path)) {
        showError(tr("Cannot duplicate %1").arg(QFileInfo(m_mappings.at(row).filePath).fileName()));
        return;
    }
    rescan(path);
}

// Removes a user file after a question and scans again, which puts the selection back on the
// mapping in use.
void settings_mapping::on__btnDelete_pressed()
{
    const int row = currentMappingRow();
    // Checked again although the button has its own rule: Load may have put this row in use since
    // the last selection change, and the button does not follow that.
    if (row < 0 || row == m_currentIndex || isFactoryFile(m_mappings.at(row).filePath))
        return;
    QString text = QStringLiteral("<center style =\"font-weight: bold;color : #E6E6E6 \">%1</center>")
                       .arg(tr("Are you sure you want to delete the selected midi mapping?"));
    text = global_settings.convertStyleSheetIfLightTheme(text);
    if (!question()(this, QStringLiteral("Quvara"), text, tr("Delete")))
        return;
    const QString path = m_mappings.at(row).filePath;
    if (!QFile::remove(path)) {
        showError(tr("Cannot delete %1").arg(QFileInfo(path).fileName()));
        return;
    }
    rescan(QString());
}

void settings_mapping::on__btnImport_pressed()
{
    const QString path = fileChooser()(this);
    if (!path.isEmpty())
        importMidiMappingFile(path);
}

// Checks that the file can be read and fits the controller, copies it into the user folder, marks
// it as imported and scans again. It does not load the mapping.
void settings_mapping::importMidiMappingFile(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo source(path);
    const ConsoleMapping header = m_finder->get_mapping_from_path(path);
    if (!source.isFile() || header.filePath.isEmpty() || header.filePath == QLatin1String("error")) {
        showError(tr("Cannot read %1").arg(source.fileName()));
        return;
    }
    // The page may not have been filled yet; this gives the check below a controller to compare
    // with.
    if (m_devices.isEmpty() && m_controllers)
        fillDeviceTable();
    // With no controller at all the target has no port names, the comparison is skipped and a
    // mapping for any controller is accepted.
    const console_id target = m_currentConsole.portNames.isEmpty() && !m_devices.isEmpty() ? m_devices.first()
                                                                                          : m_currentConsole;
    if (!target.portNames.isEmpty() && !(header.id == target)) {
        auto* box = new QMessageBox(QMessageBox::Warning, tr("File doesn't correspond!"),
            tr("XML file does not correspond to the currently selected device!"), QMessageBox::Ok, this);
        ModalDialogManager::instance()->addDialog(box);
        return;
    }
    // Only the file-name component goes into the user folder, and only inside it.
    const QString user = userMidiFolder();
    QDir().mkpath(user);
    const QString folder = QFileInfo(user).canonicalFilePath();
    const QString destination = QDir(folder).absoluteFilePath(source.fileName());
    if (folder.isEmpty() || QFileInfo(destination).absolutePath() != folder) {
        showError(tr("Cannot import %1").arg(source.fileName()));
        return;
    }
    reportUsageEvent(TrackingEvents::mapping_imported, source.fileName());
    // A file chosen from the user folder itself is already in place: it is not copied, only marked
    // and listed. A missing destination resolves to an empty path and so counts as different.
    if (source.canonicalFilePath() != QFileInfo(destination).canonicalFilePath()) {
        if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink()) {
            if (!question()(this, tr("Import"),
                    tr("%1 already exists. Do you want to overwrite it?").arg(source.fileName()), tr("Yes")))
                return;
        }
        // Copied beside the destination, then renamed over it: a failed copy keeps the old
        // file, and a link in its place is replaced, never followed.
        QTemporaryFile temporary(folder + QStringLiteral("/import-XXXXXX.part"));
        QFile in(path);
        bool copied = temporary.open() && in.open(QIODevice::ReadOnly) && in.size() <= kMaxMappingFileBytes;
        // Copies in blocks of 65536 bytes: a file of 150000 bytes takes blocks of 65536, 65536 and
        // 18928. An empty block before the end means that reading failed.
        while (copied && !in.atEnd()) {
            const QByteArray block = in.read(1 << 16);
            copied = !block.isEmpty() && temporary.write(block) == block.size();
        }
        // Brings buffered data to the file first, so a write error shows before the old file is
        // replaced.
        copied = copied && temporary.flush();
        if (copied) {
            temporary.close();
            copied = std::rename(QFile::encodeName(temporary.fileName()).constData(),
                         QFile::encodeName(destination).constData())
                == 0;
            // After the rename the temporary name is gone, so there is nothing left to remove; in
            // all failed cases the object deletes its file when it goes out of scope.
            if (copied)
                temporary.setAutoRemove(false);
        }
        if (!copied) {
            showError(tr("Cannot import %1").arg(source.fileName()));
            return;
        }
    }
    // Resolved now that the file is in place, as a missing file gives an empty path. The next
    // listing compares this path with its rows and gives the match mark 2.
    m_imported.append(QFileInfo(destination).canonicalFilePath());
    rescan(destination);
}

} // namespace dj
