/*
 * Edits and draws the table of keyboard shortcuts, with the key in column 0 and its action in
 * column 1. createEditor picks the editor, and setModelData turns the typed action into an entry
 * of global_settings.keyboard_shortcuts, asking a replaceable dialog when the text cannot be
 * parsed. A table row is the index into that list, so the methods compare it with the list's size
 * before using an entry. paint draws from the list, not from the model's text.
 */
#include "settings/KeyboardShortcutItemDelegate.h"

#include "core/global_settings.h"
#include "midi/keyboard/KeyboardMap.h"
#include "settings/KeyboardShortcutWidget.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace dj {

namespace {

// The one dialog function shared by the delegates of the program. It is empty until setValueDialog
// is called, so callers test it first.
KeyboardValueDialog& valueDialog()
{
    static KeyboardValueDialog dialog;
    return dialog;
}

int entryCount()
{
    return int(global_settings.keyboard_shortcuts.get().size());
}

// The arrow keys are drawn as pictures.
QString arrowImage(const QString& text)
{
    if (text == QLatin1String("RIGHT"))
        return QStringLiteral(":/settings/res/arrow_closed.png");
    if (text == QLatin1String("LEFT"))
        return QStringLiteral(":/settings/res/arrow_left.png");
    if (text == QLatin1String("DOWN"))
        return QStringLiteral(":/settings/res/arrow_open.png");
    if (text == QLatin1String("UP"))
        return QStringLiteral(":/settings/res/arrow_up.png");
    return {};
}

} // namespace

void KeyboardShortcutItemDelegate::setValueDialog(KeyboardValueDialog dialog)
{
    valueDialog() = std::move(dialog);
}

bool KeyboardShortcutItemDelegate::eventFilter(QObject* object, QEvent* event)
{
    // Tab, Return and Escape are keys to record, not editing commands.
    if (event->type() == QEvent::KeyPress && qobject_cast<KeyboardShortcutWidget*>(object))
        return false;
    return QStyledItemDelegate::eventFilter(object, event);
}

bool KeyboardShortcutItemDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonDblClick && (index.row() >= entryCount() || index.column() == 0))
        return false;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// A null result means that no editor opens, which keeps rows past the end of the list from being
// edited. Column 0 gets the key recorder, other columns the standard editor.
QWidget* KeyboardShortcutItemDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.row() >= entryCount())
        return nullptr;
    if (index.column() == 0) {
        auto* editor = new KeyboardShortcutWidget(index.row(), parent);
        connect(editor, &KeyboardShortcutWidget::editingFinished, this,
            &KeyboardShortcutItemDelegate::commitAndCloseKeyEditor);
        return editor;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

// Reached through the editor's signal, since sender() names the editor only during such a call.
// The commit comes first because the view may dispose of the editor once it is closed.
void KeyboardShortcutItemDelegate::commitAndCloseKeyEditor()
{
    auto* editor = qobject_cast<QWidget*>(sender());
    emit commitData(editor);
    emit closeEditor(editor);
}

void KeyboardShortcutItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const int row = index.row();
    const QList<KeyboardShorcut> list = global_settings.keyboard_shortcuts.get();
    // The list may have become shorter while the editor was open.
    if (row < 0 || row >= list.size())
        return;
    if (index.column() == 0) {
        // Shows the key held in the settings list; the editor's own content is not read here.
        model->setData(index, list[row].key.toString(QKeySequence::NativeText));
        return;
    }
    // The base class writes the editor's text into the model first, and the parser below reads it
    // back from there.
    QStyledItemDelegate::setModelData(editor, model, index);
    UIActionEnum action {};
    int channel = 0;
    control_value value;
    bool accepted = get_keyboard_action_from_string(model->data(index).toString(), action, channel, value);
    if (!accepted) {
        const QString title = tr("Invalid action string");
        // A text that does not parse can still be accepted through the dialog. With no dialog
        // installed, or when it declines, actionRefused is emitted and the stored entry stays as
        // it was.
        if (valueDialog())
            accepted = valueDialog()(editor ? editor->window() : nullptr, title, action, channel, value);
        if (!accepted)
            emit actionRefused(title);
    }
    if (accepted) {
        global_settings.keyboard_shortcuts.update([&](QList<KeyboardShorcut>& entries) {
            // Checked again on the live list, as `list` is an earlier copy and the dialog may have
            // been open in between.
            if (row < entries.size()) {
                entries[row].action = action;
                entries[row].channel = channel;
                entries[row].value = value;
            }
        });
    }
    // Replaces the typed text by the one derived for this row, so refused input does not stay in
    // the cell.
    model->setData(index, get_keyboard_action_string(row));
}

// Draws the whole cell without the base class. The painter is saved once, so each way out has to
// restore it.
void KeyboardShortcutItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool light = global_settings.isLightTheme();
    const QRect r = opt.rect;
    painter->save();

    if (opt.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        QLinearGradient fill(r.topLeft(), r.topRight());
        fill.setColorAt(0, QColor(light ? "#e0e3e1" : "#1f1c1e"));
        fill.setColorAt(1, QColor(light ? "#4c4c4c" : "#b3b3b3"));
        painter->fillRect(r, fill);
    }
    if (index.column() == 0) {
        painter->setPen(light ? Qt::white : Qt::black);
        painter->drawLine(r.topRight(), r.bottomRight());
    }

    const int row = index.row();
    const QList<KeyboardShorcut> list = global_settings.keyboard_shortcuts.get();
    // Rows past the list end here with their background and column line but no text.
    if (row >= list.size()) {
        painter->restore();
        return;
    }
    QFont font(QStringLiteral("roboto"));
    font.setPixelSize(13);
    font.setLetterSpacing(QFont::PercentageSpacing, 125);
    if (index.column() == 1) {
        font.setWeight(QFont::Weight(400));
        painter->setFont(font);
        QColor ink(QStringLiteral("#b3b3b3"));
        if (light)
            global_settings.convertColorToLightTheme(ink);
        painter->setPen(ink);
        // A sequence of two S strokes reads "S, S" and is shown as a single S; the key column does
        // the same.
        const QString text = get_string_from_action(row).replace(QStringLiteral("S, S"), QStringLiteral("S"));
        painter->drawText(r.adjusted(50, 0, -5, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWrapAnywhere, text);
        painter->restore();
        return;
    }

    // Upper case comes before the lookup, because arrowImage compares with names such as "RIGHT"
    // while Qt writes "Right".
    const QString text = list[row].key.toString(QKeySequence::NativeText).toUpper().replace(QStringLiteral("S, S"),
        QStringLiteral("S"));
    const QColor ink = light ? Qt::black : Qt::white;
    if (const QString image = arrowImage(text); !image.isEmpty()) {
        QPixmap arrow(image);
        if (light) {
            QImage inverted = arrow.toImage();
            // Inverts the colours but not the alpha, so the arrow's transparent surroundings stay
            // transparent.
            inverted.invertPixels(QImage::InvertRgb);
            arrow = QPixmap::fromImage(inverted);
        }
        const QPoint centre = r.center();
        // Size in layout units: a picture of 32 pixels at a ratio of 2 takes 16. Around a centre
        // of (100, 20) its corner is then (92, 12).
        const QSize size = arrow.deviceIndependentSize().toSize();
        const QRect target(QPoint(centre.x() - size.width() / 2, centre.y() - size.height() / 2), size);
        painter->drawPixmap(target, arrow);
        painter->setPen(ink);
        // A five-pixel stroke to the left of the arrow; with the left edge at 92 it runs from 84
        // to 89.
        painter->drawLine(target.left() - 8, centre.y(), target.left() - 3, centre.y());
    } else {
        font.setWeight(QFont::Weight(900));
        painter->setFont(font);
        painter->setPen(ink);
        painter->drawText(r, Qt::AlignCenter, text);
    }
    painter->restore();
}

} // namespace dj
