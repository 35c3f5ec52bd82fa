#pragma once

#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QStyledItemDelegate>
#include <functional>

namespace dj {

// The value dialog for an action text that did not parse, pre-filled with what could be
// read; true when the user accepted it (the three values are then the chosen ones). The
// mapping editor installs it; without one the text is refused.
using KeyboardValueDialog
    = std::function<bool(QWidget* parent, const QString& title, UIActionEnum& action, int& channel, control_value& value)>;

// Draws and edits the keyboard table: key cells take the next key pressed, action cells
// take an action text.
class KeyboardShortcutItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static void setValueDialog(KeyboardValueDialog dialog);

    bool eventFilter(QObject* object, QEvent* event) override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

signals:
    // An action text was refused; the entry kept its action.
    void actionRefused(const QString& message) const;

public slots:
    void commitAndCloseKeyEditor();
};

} // namespace dj
