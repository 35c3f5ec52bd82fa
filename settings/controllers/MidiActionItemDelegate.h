#pragma once

// Edits the cells of a controller's mapping table in place: the control chooser of column
// 0, the action text of column 1, and "Edit action" on a double-click.
#include "core/ConsoleMapping.h"
#include "core/console_id.h"

#include <QStyledItemDelegate>

namespace dj {

class MidiActionItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    MidiActionItemDelegate(QObject* parent, ConsoleControlTable* controls, const console_id& id);

    void setIdentity(const console_id& id) { m_id = id; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // Reads an action text into action; false when it names an action we do not have.
    static bool parseAction(const QString& text, ConsoleAction& action);

public slots:
    void commitMidiData(QWidget* editor);
    void commitAndCloseMidiEditor();

private:
    ConsoleControlTable* m_controls;
    console_id m_id;
};

} // namespace dj
