/*
 * Shows one tab for each MIDI controller in use and keeps the tabs matched to
 * midi::ControllerSettings. syncTabs() is the one place where tabs are added and removed; it runs
 * at construction and on inUseChanged. Closing a tab or choosing from the Add menu only changes
 * the settings and leaves the tabs to syncTabs(). The editors are also kept in a static list
 * shared by all instances of the page, so code that acts for one page filters it with
 * isAncestorOf(), while applying and closing go through the whole list.
 */
#include "settings/controllers/settings_hardware_control.h"

#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "midi/ControllerSettings.h"
#include "settings/controllers/midi_controller_edit.h"

#include <QCursor>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace dj {

// Doesn't own the editors; the tab widgets do once a tab is added. An entry must leave this list
// before its editor is deleted, or the loops over it would use a dead pointer.
QList<midi_controller_edit*> settings_hardware_control::_midi_device_list_in_use;

namespace {

const char* const kHardwareTabSheet
    = "QTabWidget::pane { background: #000000; border: 2px solid #333333; }\n"
      "QTabBar::tab { background: #000000; color: #ffffff; border: 2px solid #333333; padding: 6px; }\n"
      "QTabBar::tab:selected { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1c1a1e, stop:1 #499eb5); }";
const char* const kHardwareButtonSheet
    = "QPushButton { background-color: #191919; border: 1px solid #60b1d6; border-radius: 1px; color: #b3b3b3;"
      " font-weight: bold; font-size: 12px; font-family: roboto; }\n"
      "QPushButton:hover { background-color: #2b2b2b; color: #ffffff; }\n"
      "QPushButton:pressed { background-color: #141414; color: #4C4C4C; }\n"
      "QPushButton:disabled { border: 1px solid #111111; color: #4C4C4C; }";
const char* const kHardwareMenuSheet = "QMenu { background-color: #191919; color: #ffffff; }\n"
                               "QMenu::item:selected { background-color: #2b2b2b; }";

// Covers only the light theme. The palette conversion is a separate step, which the constructor
// applies to the button sheet.
QString themed(const char* sheet)
{
    return global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(sheet));
}

} // namespace

settings_hardware_control::settings_hardware_control(midi::ControllerSettings* settings, QWidget* parent)
    : settings_panel(SETTINGS_MIDI, parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("settings_hardware_control"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // With the stretch of 6 set on the middle column below, the frame gets about six eighths of
    // the width, roughly 600 of 800 pixels, and never less than its 290 minimum.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setMinimumWidth(290);
    frame->setFrameShape(QFrame::NoFrame);
    grid->addWidget(frame, 0, 1);
    grid->setColumnStretch(1, 6);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* title = new QLabel(tr("MIDI Controller"), frame);
    title->setObjectName(QStringLiteral("label_4"));
    QFont bold = title->font();
    bold.setPointSize(16);
    bold.setBold(true);
    title->setFont(bold);
    title->setFixedHeight(30);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* addRow = new QHBoxLayout();
    addRow->addStretch(1);
    m_add = new QPushButton(QStringLiteral("+"), frame);
    m_add->setObjectName(QStringLiteral("_buttonAddMidi"));
    m_add->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_add->setMaximumWidth(23);
    addRow->addWidget(m_add);
    m_addLabel = new QLabel(tr("add a midi controller up to 4 different ones"), frame);
    m_addLabel->setObjectName(QStringLiteral("label_5"));
    addRow->addWidget(m_addLabel);
    addRow->addStretch(1);
    layout->addLayout(addRow);
    m_tabs = new QTabWidget(frame);
    m_tabs->setObjectName(QStringLiteral("_midiTabWidget"));
    m_tabs->setTabPosition(QTabWidget::West);
    m_tabs->setTabShape(QTabWidget::Triangular);
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(false);
    m_tabs->setStyleSheet(themed(kHardwareTabSheet));
    layout->addWidget(m_tabs, 1);
    QString buttonSheet = themed(kHardwareButtonSheet);
    global_settings.convertStyleSheetPalette(buttonSheet);
    m_add->setStyleSheet(buttonSheet);

    // Queued: the tab goes after its close click has been handled.
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &settings_hardware_control::delDevice, Qt::QueuedConnection);
    connect(m_add, &QPushButton::clicked, this, &settings_hardware_control::on__buttonAddMidi_clicked);
    connect(m_settings, &midi::ControllerSettings::inUseChanged, this, &settings_hardware_control::syncTabs);
    // Controllers already in use before the page existed send no signal to it, so the first sync
    // is done by hand. It reads the settings at once, so they must not be null.
    syncTabs();
}

// Runs while the child widgets still exist, since QWidget deletes them after this body;
// isAncestorOf() therefore still works. Editors that belong to another page stay in the list.
settings_hardware_control::~settings_hardware_control()
{
    // The editors go with the tab widget.
    _midi_device_list_in_use.removeIf([this](midi_controller_edit* e) { return isAncestorOf(e); });
}

// Works in two passes, first dropping this page's editors whose serial is no longer in use, then
// adding a tab for each serial not shown yet. Running it again without a change in the settings
// adds and removes nothing.
void settings_hardware_control::syncTabs()
{
    const auto& inUse = m_settings->inUse();
    auto serialLive = [&](int serial) {
        return std::any_of(inUse.cbegin(), inUse.cend(), [serial](const auto& e) { return e.serial == serial; });
    };
    // The index moves on only when nothing was removed. After removing item 1 of three, the old
    // item 2 sits at 1 and must be looked at next.
    for (qsizetype i = 0; i < _midi_device_list_in_use.size();) {
        midi_controller_edit* editor = _midi_device_list_in_use[i];
        if (isAncestorOf(editor) && !serialLive(editor->serial())) {
            // removeTab() takes the page out of the tab widget without deleting it, hence the
            // explicit delete once the list has let go of the editor.
            m_tabs->removeTab(m_tabs->indexOf(editor));
            _midi_device_list_in_use.removeAt(i);
            delete editor;
            continue;
        }
        ++i;
    }
    for (const auto& entry : inUse) {
        // An editor on another page may have the same serial, so only those inside this page count
        // as shown.
        const bool shown = std::any_of(_midi_device_list_in_use.cbegin(), _midi_device_list_in_use.cend(),
            [&](midi_controller_edit* e) { return isAncestorOf(e) && e->serial() == entry.serial; });
        if (shown)
            continue;
        // Made without a parent: the tab takes it in one reparenting, so its styled form is
        // polished once, not again under the tab's page.
        auto* editor = new midi_controller_edit(m_settings, entry.serial);
        connect(editor, &midi_controller_edit::consoleConnected, this, &settings_hardware_control::receiveConsoleConnected);
        connect(editor, &midi_controller_edit::updateOutput, this, &settings_hardware_control::setOutput);
        // The editor's first load is the one the settings half made.
        if (!entry.output.isEmpty())
            setOutput(entry.output);
        _midi_device_list_in_use.append(editor);
        // Painting is held back while the tab is inserted, and switched on again right after.
        m_tabs->setUpdatesEnabled(false);
        const QString title
            = entry.id.portNames.isEmpty() ? get_string_from_console_id(entry.id) : entry.id.portNames.first();
        m_tabs->addTab(editor, title);
        m_tabs->setUpdatesEnabled(true);
    }
    updateAddButton();
}

// Keeps the order of the enumerated list and leaves out what is known: with two connected
// controllers, one of them known, it returns the other.
QList<console_id> settings_hardware_control::addCandidates() const
{
    QList<console_id> candidates;
    const auto& known = m_settings->knownControllers();
    for (const console_id& id : m_settings->enumeratedControllers()) {
        if (std::none_of(known.cbegin(), known.cend(), [&](const console_id& k) { return k == id; }))
            candidates.append(id);
    }
    return candidates;
}

// Every connected controller has a tab already, so Add offers what is not yet known; when it
// offers nothing, the page says why.
void settings_hardware_control::updateAddButton()
{
    // With no ports there can be no candidates, so "none" and "offers" are never both true. Three
    // cases remain: nothing connected, something to add, and everything known already.
    const bool none = m_settings->enumeratedControllers().isEmpty();
    const bool offers = !addCandidates().isEmpty();
    m_add->setEnabled(offers);
    m_addLabel->setText(none ? tr("No MIDI port was found: connect a controller to add it")
                             : tr("add a midi controller up to 4 different ones"));
    m_add->setToolTip(none   ? tr("No MIDI port was found: connect a controller to add it")
            : offers         ? tr("Add a connected controller")
                             : tr("Every connected controller is listed already"));
}

// The scan comes first, because the button's state is worked out from the enumerated controllers.
void settings_hardware_control::update_midi_device_list()
{
    m_settings->update_midi_device_list();
    updateAddButton();
}

// The call is queued, so the tab may be gone by now; widget() then gives null and the cast passes
// that on. The serial identifies the controller to the settings, as a tab index means nothing
// there.
void settings_hardware_control::delDevice(int index)
{
    auto* editor = qobject_cast<midi_controller_edit*>(m_tabs->widget(index));
    if (!editor)
        return;
    m_settings->removeKnown(editor->serial());
}

// Returns a reference to the stored function, so it can be replaced: one that returns 0 would pick
// the first entry without showing a menu. The default gives the chosen action's number, or -1 when
// the menu is dismissed.
settings_hardware_control::MenuRunner& settings_hardware_control::menuRunner()
{
    static MenuRunner run = [](QMenu& menu) {
        QAction* chosen = menu.exec(QCursor::pos());
        return chosen ? chosen->data().toInt() : -1;
    };
    return run;
}

void settings_hardware_control::on__buttonAddMidi_clicked()
{
    // A local copy, so the numbers in the menu still fit their entries even if the settings change
    // while the menu is open.
    const QList<console_id> candidates = addCandidates();
    if (candidates.isEmpty())
        return;
    QMenu menu(this);
    menu.setStyleSheet(themed(kHardwareMenuSheet));
    for (int i = 0; i < candidates.size(); ++i) {
        // value(0) gives an empty string for a controller without port names, where first() would
        // not be allowed.
        QAction* action = menu.addAction(candidates[i].portNames.value(0) + (candidates[i].hid ? tr(" (HID)") : tr(" (MIDI)")));
        action->setData(i);
    }
    const int chosen = menuRunner()(menu);
    // Rejects the -1 of a dismissed menu as well as an out-of-range number from a replaced runner.
    if (chosen >= 0 && chosen < candidates.size()) {
        m_settings->addKnown(candidates[chosen]);
        updateAddButton();
    }
}

// Passes the editor's signal on, after marking the id as known if the settings list it. The flag
// is written through the pointer, so the sender's object changes too. A null id is passed on
// unchanged.
void settings_hardware_control::receiveConsoleConnected(QString name, QString picture, console_id* id)
{
    if (id && !id->known) {
        const auto& known = m_settings->knownControllers();
        if (std::any_of(known.cbegin(), known.cend(), [&](const console_id& k) { return k == *id; }))
            id->known = true;
    }
    emit consoleConnected(name, picture, id);
}

// Keeps the name as well as emitting it, because the sync in the constructor runs before anyone
// can connect to this page. With several outputs the last one set remains.
void settings_hardware_control::setOutput(QString name)
{
    m_outputName = name;
    emit updateOutput(name);
}

void settings_hardware_control::save_settings()
{
    m_settings->save_settings();
}

void settings_hardware_control::open_settings()
{
    update_midi_device_list();
}

// The editors hand over their changes first, then the settings are saved, and only then are
// listeners told, so they don't react to a half-applied state. as_const keeps the loop from
// detaching the shared list.
bool settings_hardware_control::apply_settings()
{
    for (midi_controller_edit* editor : std::as_const(_midi_device_list_in_use))
        editor->apply();
    save_settings();
    emit global_settings.settings_changed(SETTINGS_MIDI);
    return true;
}

// Reloads the settings only; the editors are reset separately, by close_settings().
void settings_hardware_control::cancel_settings()
{
    m_settings->load_settings(false);
}

void settings_hardware_control::close_settings()
{
    for (midi_controller_edit* editor : std::as_const(_midi_device_list_in_use))
        editor->cancel();
}

// Reports on each showing of the page, not once per construction.
void settings_hardware_control::showEvent(QShowEvent* event)
{
    settings_panel::showEvent(event);
    reportUsagePageShown(QStringLiteral("settings_hardware_control"));
}

} // namespace dj
