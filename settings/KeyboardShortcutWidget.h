#pragma once

#include <QKeySequence>
#include <QWidget>

namespace dj {

// The editor of a key cell: records the next key (with Shift, Control and Alt) as the key of
// the keyboard entry of its row, at once.
class KeyboardShortcutWidget : public QWidget
{
    Q_OBJECT

public:
    KeyboardShortcutWidget(int row, QWidget* parent = nullptr);

    int row() const { return m_row; }
    QString text() const { return m_text; }
    // The sequence a key event records: a plain S becomes "S, S".
    static QKeySequence sequenceFor(int key, Qt::KeyboardModifiers modifiers);

signals:
    void editingFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void record(QKeyEvent* event);

    int m_row;
    QString m_text;
};

} // namespace dj
