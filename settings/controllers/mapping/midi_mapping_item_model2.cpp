#include "settings/controllers/mapping/midi_mapping_item_model2.h"

#include "core/UIActionEnum.h"
#include "midi/MappingData.h"
#include "midi/MappingNames.h"

#include <QUuid>
#include <algorithm>
#include <cstring>

namespace dj {

namespace {

int firstMessage(const ConsoleControl& control)
{
    int first = 0;
    int second = 0;
    getMappingMessages(control, &first, &second);
    return first;
}

QByteArray groupName(const ConsoleAction& command)
{
    return get_action_group_name(get_action_group(command.action)).toUtf8();
}

QString freshControlName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

midi_mapping_item_model2::midi_mapping_item_model2(QObject* parent)
    : QAbstractTableModel(parent)
{ }

void midi_mapping_item_model2::clearHighlight()
{
    if (compareMessages(0, m_highlighted))
        return;
    m_highlighted = 0;
    m_highlightedIndex = QPersistentModelIndex();
}

void midi_mapping_item_model2::setMappingData(MappingData* data)
{
    clearHighlight();
    beginResetModel();
    m_data = data;
    endResetModel();
}

int midi_mapping_item_model2::rowCount(const QModelIndex&) const
{
    return m_data ? int(m_data->actions.size()) : 0;
}

int midi_mapping_item_model2::columnCount(const QModelIndex&) const
{
    return 5;
}

QVariant midi_mapping_item_model2::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0: return tr("Type");
    case 1: return tr("MIDI Control");
    case 2: return tr("Category");
    case 3: return tr("Assignment");
    case 4: return tr("Action");
    default: return {};
    }
}

QVariant midi_mapping_item_model2::data(const QModelIndex& index, int role) const
{
    if (!m_data || !index.isValid() || index.row() >= m_data->actions.size())
        return {};
    const ConsoleAction& command = m_data->actions.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0: return int(getMappingCtrlType(command.control));
        case 1: return getMappingNotation(command.control);
        case 2: return QString::fromUtf8(groupName(command));
        case 3: return getChannelAndSampleName(command.channel);
        case 4: return getActionName(command);
        default: return {};
        }
    }
    if (role == kHighlightRole) {
        if (m_highlighted == 0)
            return 0;
        return compareMessages(firstMessage(command.control), m_highlighted);
    }
    if (role >= Qt::UserRole)
        return QVariant::fromValue(command);
    return {};
}

QModelIndex midi_mapping_item_model2::highlightMessage(int message)
{
    if (compareMessages(message, m_highlighted))
        return m_highlightedIndex;
    m_highlighted = message;
    m_highlightedIndex = QPersistentModelIndex();
    if (message == 0 || !m_data)
        return {};
    for (int row = 0; row < m_data->actions.size(); ++row) {
        if (!compareMessages(firstMessage(m_data->actions.at(row).control), message))
            continue;
        m_highlightedIndex = index(row, 0);
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
        return m_highlightedIndex;
    }
    return {};
}

void midi_mapping_item_model2::addCommand()
{
    if (!m_data)
        return;
    clearHighlight();
    const int row = rowCount();
    beginInsertRows({}, row, row);
    ConsoleAction command;
    command.control.name = freshControlName();
    m_data->controls.insert(command.control.name, command.control);
    m_data->actions.append(command);
    endInsertRows();
}

void midi_mapping_item_model2::duplicateCommand(int row)
{
    if (!m_data || row < 0 || row >= rowCount())
        return;
    clearHighlight();
    beginInsertRows({}, row + 1, row + 1);
    ConsoleAction copy = m_data->actions.at(row);
    copy.control.name = freshControlName();
    m_data->controls.insert(copy.control.name, copy.control);
    m_data->actions.insert(row + 1, copy);
    endInsertRows();
}

void midi_mapping_item_model2::deleteCommand(int row)
{
    if (!m_data || row < 0 || row >= rowCount())
        return;
    clearHighlight();
    beginRemoveRows({}, row, row);
    const QString name = m_data->actions.at(row).control.name;
    m_data->actions.removeAt(row);
    // Another command naming the same control still needs its entry in the table.
    const bool stillUsed = std::any_of(m_data->actions.cbegin(), m_data->actions.cend(),
        [&](const ConsoleAction& other) { return other.control.name == name; });
    if (!stillUsed)
        m_data->controls.remove(name);
    endRemoveRows();
}

void midi_mapping_item_model2::sort(int column, Qt::SortOrder order)
{
    if (!m_data)
        return;
    clearHighlight();
    auto before = [column](const ConsoleAction& a, const ConsoleAction& b) -> bool {
        switch (column) {
        case 0: return getMappingCtrlType(a.control) < getMappingCtrlType(b.control);
        case 1: return getMappingNotation(a.control) < getMappingNotation(b.control);
        case 2: return std::strcmp(groupName(a).constData(), groupName(b).constData()) < 0;
        case 3: return getChannelAndSampleName(a.channel) < getChannelAndSampleName(b.channel);
        case 4: return getActionName(a) < getActionName(b);
        default: return a.control.name < b.control.name;
        }
    };
    beginResetModel();
    if (order == Qt::AscendingOrder)
        std::sort(m_data->actions.begin(), m_data->actions.end(), before);
    else
        std::sort(m_data->actions.begin(), m_data->actions.end(),
            [&](const ConsoleAction& a, const ConsoleAction& b) { return before(b, a); });
    endResetModel();
}

} // namespace dj
