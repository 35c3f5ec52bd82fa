/*
 * Edits one controller's actions from a table: column 0 picks the control in a chooser widget,
 * column 1 takes the action as text or through a dialog. The action list in the global settings is
 * what counts; the model only holds text, which is written again from the stored action after an
 * edit. Changes go by row number straight into that list, and settings_changed then tells the rest
 * of the program. Since table and list are separate, rows are checked against the list before use.
 */
#include "settings/controllers/MidiActionItemDelegate.h"

#include "core/global_settings.h"
#include "midi/MidiActionText.h"
#include "settings/controllers/ControllerActions.h"
#include "settings/controllers/MidiCommandWidget.h"
#include "settings/controllers/value_edit.h"

#include <QMouseEvent>
#include <QRegularExpression>

namespace dj {

namespace {

// What a cell edit may change of a row's action; the file channel and the control stay.
void takeEdited(const console_id& id, int row, const ConsoleAction& edited)
{
    editControllerActions(id, [&](QList<ConsoleAction>& list) {
        // The row is checked against the list as it is now, since a dialog may have been open
        // after the caller took its copy.
        if (row < 0 || row >= list.size())
            return;
        ConsoleAction& a = list[row];
        a.action = edited.action;
        a.channel = edited.channel;
        a.value = edited.value;
        a.conditions = edited.conditions;
        a.takeover = edited.takeover;
        a.takeoverBuddies = edited.takeoverBuddies;
    });
}

bool editInDialog(QWidget* parent, const QString& title, ConsoleAction& action)
{
    // The channel goes through a local int and is copied back even after a cancel; the callers
    // store the action only when this returns true.
    int channel = action.channel;
    const bool accepted = value_edit::editAction(parent, title, action.action, channel, action.value, action.conditions.data());
    action.channel = channel;
    return accepted;
}

} // namespace

MidiActionItemDelegate::MidiActionItemDelegate(QObject* parent, ConsoleControlTable* controls, const console_id& id)
    : QStyledItemDelegate(parent)
    , m_controls(controls)
    , m_id(id)
{
}

// Overwrites the parsed fields even when it returns false, so a dialog opened afterwards starts
// from what the parser made of the text. The control is left alone.
bool MidiActionItemDelegate::parseAction(const QString& text, ConsoleAction& action)
{
    UIActionEnum id = UIActionEnum(0);
    int channel = 0;
    control_value value;
    int32_t conditions[4] = {-1, -1, -1, -1};
    bool takeover = false;
    QStringList buddies;
    get_midi_action_from_string(text, id, channel, value, conditions, takeover, buddies);
    action.action = id;
    action.channel = channel;
    action.value = value;
    std::copy(conditions, conditions + 4, action.conditions.begin());
    action.takeover = takeover;
    action.takeoverBuddies = buddies;
    if (toInt(id) != 0)
        return true;
    // "nothing" parses to action 0 as an unknown name does; only the former is valid.
    static const QRegularExpression name(QStringLiteral("(?:^|\\s)action=\"?([^\\s\"]*)"));
    // The name must follow "action=" at the start or after white space, and ends at a quote or
    // white space. An empty name or that of action 0 is accepted in any case; an unknown name, or
    // a text without "action=", is not.
    const QRegularExpressionMatch match = name.match(text);
    return match.hasMatch() && (match.captured(1).isEmpty() || match.captured(1).compare(get_action_name(UIActionEnum(0)), Qt::CaseInsensitive) == 0);
}

QWidget* MidiActionItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() == 1)
        return QStyledItemDelegate::createEditor(parent, option, index);
    if (index.column() != 0)
        return nullptr;
    // The widget keeps the row it was made for, and commitMidiData later writes to that row.
    auto* widget = new MidiCommandWidget(index.row(), m_id, m_controls, parent);
    connect(widget, &MidiCommandWidget::editingFinished, this, &MidiActionItemDelegate::commitAndCloseMidiEditor);
    return widget;
}

void MidiActionItemDelegate::commitMidiData(QWidget* editor)
{
    auto* widget = qobject_cast<MidiCommandWidget*>(editor);
    // While either learn mode is on, nothing is taken from the chooser.
    if (isLearnMode(LEARN_MODE_CONTROL | LEARN_MODE_MIDI) || !widget || !widget->chooser() || !m_controls)
        return;
    // A name no control has is offered to the message dialog as a new control.
    if (!m_controls->contains(widget->chooser()->currentText()))
        widget->edit_midi_event();
    // Read again, because the message dialog may have changed the name or added the control. If
    // the name is still unknown, the row keeps its old control.
    const QString name = widget->chooser()->currentText();
    if (!m_controls->contains(name))
        return;
    const ConsoleControl control = m_controls->value(name);
    const int row = widget->row();
    editControllerActions(m_id, [&](QList<ConsoleAction>& list) {
        if (row >= 0 && row < list.size())
            list[row].control = control;
    });
}

void MidiActionItemDelegate::commitAndCloseMidiEditor()
{
    // sender() is set only while a signal is being delivered, so this slot has to be reached
    // through a connection. The data is committed before the close, as the view may delete the
    // editor on closing.
    auto* editor = qobject_cast<QWidget*>(sender());
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    emit global_settings.settings_changed(SETTINGS_MIDI);
}

void MidiActionItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const int row = index.row();
    QList<ConsoleAction> actions = controllerActions(m_id);
    if (row < 0 || row >= actions.size())
        return;
    if (index.column() == 0) {
        // Shows the name of the stored control, not the chooser's text, so a new choice has to be
        // in the settings by now.
        model->setData(index, actions[row].control.name, Qt::EditRole);
        return;
    }
    if (index.column() != 1)
        return;
    // The base class puts the typed text into the model, from where it is read back for parsing.
    // The last setData replaces it with the text of the stored action, so a rejected entry turns
    // back into the old one.
    QStyledItemDelegate::setModelData(editor, model, index);
    ConsoleAction parsed = actions[row];
    bool accepted = parseAction(model->data(index, Qt::DisplayRole).toString(), parsed);
    if (!accepted)
        accepted = editInDialog(qobject_cast<QWidget*>(parent()), tr("Invalid action string"), parsed);
    if (accepted) {
        takeEdited(m_id, row, parsed);
        // takeEdited changed the list in the settings, not this copy, so it is fetched again.
        actions = controllerActions(m_id);
    }
    model->setData(index, get_string_from_midi_action(actions[row]), Qt::EditRole);
    emit global_settings.settings_changed(SETTINGS_MIDI);
}

bool MidiActionItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const int row = index.row();
    const QList<ConsoleAction> actions = controllerActions(m_id);
    // Returning false leaves the double click to the view, which can then open the editor of
    // column 0.
    if (row < 0 || row >= actions.size() || index.column() != 1)
        return false;
    ConsoleAction parsed = actions[row];
    // The result is not needed: the parsed fields only fill the dialog, which opens either way.
    parseAction(model->data(index, Qt::DisplayRole).toString(), parsed);
    if (editInDialog(qobject_cast<QWidget*>(parent()), tr("Edit action"), parsed)) {
        takeEdited(m_id, row, parsed);
        emit global_settings.settings_changed(SETTINGS_MIDI);
    }
    const QList<ConsoleAction> after = controllerActions(m_id);
    if (row < after.size())
        model->setData(index, get_string_from_midi_action(after[row]), Qt::EditRole);
    // Returning true marks the event as handled, so the view does not open the text editor as
    // well.
    return true;
}

} // namespace dj
