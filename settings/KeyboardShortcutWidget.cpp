/*
 * Captures a key for one table row and writes it straight into the shared shortcut list, so there
 * is no separate commit step. A press records the key, and its release records it again and ends
 * the editing; releasing a modifier ends the editing without recording.
 */
#include "settings/KeyboardShortcutWidget.h"

#include "core/global_settings.h"

#include <QKeyEvent>
#include <QPainter>

namespace dj {

namespace {

// Key_Enter is the keypad key; the main Return key is a different code and is recorded.
bool ignoredOnPress(int key)
{
    switch (key) {
    case Qt::Key_Enter:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_NumLock:
    case Qt::Key_AltGr:
    case 0:
        return true;
    default:
        return false;
    }
}

bool isModifier(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt
        || key == Qt::Key_AltGr || key == 0;
}

} // namespace

KeyboardShortcutWidget::KeyboardShortcutWidget(int row, QWidget* parent)
    : QWidget(parent)
    , m_row(row)
    , m_text(tr("Press key"))
{
    QFont italic = parent ? parent->font() : font();
    italic.setItalic(true);
    setFont(italic);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
}

QKeySequence KeyboardShortcutWidget::sequenceFor(int key, Qt::KeyboardModifiers modifiers)
{
    // Meta and keypad flags are dropped, so a keypad 5 and a main-row 5 give the same sequence.
    const Qt::KeyboardModifiers kept = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Shift+S has a kept modifier and stays a single chord.
    if (key == Qt::Key_S && kept == Qt::NoModifier)
        return QKeySequence(Qt::Key_S, Qt::Key_S);
    return QKeySequence(QKeyCombination(kept, Qt::Key(key)));
}

void KeyboardShortcutWidget::record(QKeyEvent* event)
{
    const QKeySequence sequence = sequenceFor(event->key(), event->modifiers());
    bool stored = false;
    global_settings.keyboard_shortcuts.update([&](QList<KeyboardShorcut>& list) {
        // The row number may no longer fit the list; then nothing is stored and the shown text
        // stays as it was.
        if (m_row >= 0 && m_row < list.size()) {
            list[m_row].key = sequence;
            stored = true;
        }
    });
    if (!stored)
        return;
    // The doubled S is a storage form, so "S, S" is shown as "S".
    m_text = sequence.toString(QKeySequence::NativeText).replace(QStringLiteral("S, S"), QStringLiteral("S"));
    update();
}

void KeyboardShortcutWidget::keyPressEvent(QKeyEvent* event)
{
    // Accepting the event keeps it from travelling on to the parent widget.
    event->accept();
    if (!ignoredOnPress(event->key()))
        record(event);
}

void KeyboardShortcutWidget::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    const int key = event->key();
    if (isModifier(key)) {
        emit editingFinished();
        return;
    }
    if (key == Qt::Key_Enter || key == Qt::Key_NumLock)
        return;
    record(event);
    emit editingFinished();
}

void KeyboardShortcutWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool light = global_settings.isLightTheme();
    painter.fillRect(rect(), light ? QColor(QStringLiteral("#ffff7f")) : QColor(Qt::darkBlue));
    painter.setPen(light ? Qt::black : Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace dj
