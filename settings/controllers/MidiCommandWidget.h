#pragma once

// The control cell of a mapping table: a banner that waits for the controller while
// learning, otherwise a chooser of the mapping's controls with "Edit".
#include "core/ConsoleMapping.h"
#include "core/console_id.h"

#include <QComboBox>
#include <QWidget>
#include <functional>

namespace dj {

// A chooser the wheel never changes: the wheel scrolls the table.
class MidiComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit MidiComboBox(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

class MidiCommandWidget : public QWidget
{
    Q_OBJECT

public:
    MidiCommandWidget(int row, const console_id& id, ConsoleControlTable* controls, QWidget* parent = nullptr);

    MidiComboBox* chooser() const { return m_chooser; }
    QString banner() const { return m_banner; }
    int row() const { return m_row; }

    // Edits a control in the message dialog (MIDI or HID by the identity); true when it was
    // accepted. otherNames are the table's other controls, which the dialog refuses as names.
    using ControlEditor = std::function<bool(QWidget* parent, const console_id& id, ConsoleControl& control,
        const QStringList& otherNames)>;
    static ControlEditor& controlEditor();

signals:
    void editingFinished();

public slots:
    void receive_midi_event();
    void edit_midi_event();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillChooser(const QString& current);

    MidiComboBox* m_chooser = nullptr;
    int m_row;
    QString m_banner;
    console_id m_id;
    ConsoleControlTable* m_controls;
};

} // namespace dj
