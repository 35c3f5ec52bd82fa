/*
 * Fills one table cell in one of two shapes, settled when it is constructed: in learn mode a
 * painted banner that waits for a controller signal, otherwise a chooser with an Edit button. Both
 * paths end in editingFinished(). An edit works on a copy of the control, goes through the
 * replaceable controlEditor(), and reaches the table only once it is accepted.
 */
#include "settings/controllers/MidiCommandWidget.h"

#include "core/global_settings.h"
#include "settings/controllers/ControllerActions.h"
#include "settings/controllers/hid_message_edit.h"
#include "settings/controllers/midi_message_edit.h"
#include "midi/MidiController.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>
#include <algorithm>

namespace dj {

namespace {

template<typename Dialog> bool runControlDialog(QWidget* parent, ConsoleControl& control, const QStringList& otherNames)
{
    Dialog dialog(control, parent);
    dialog.setOtherNames(otherNames);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    control = dialog.control();
    return true;
}

} // namespace

MidiComboBox::MidiComboBox(QWidget* parent)
    : QComboBox(parent)
{
}

void MidiComboBox::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

MidiCommandWidget::MidiCommandWidget(int row, const console_id& id, ConsoleControlTable* controls, QWidget* parent)
    : QWidget(parent)
    , m_row(row)
    , m_id(id)
    , m_controls(controls)
{
    if (isLearnMode(LEARN_MODE_CONTROL | LEARN_MODE_MIDI)) {
        QFont italic = font();
        italic.setItalic(true);
        setFont(italic);
        m_banner = QStringLiteral("Waiting for MIDI input...");
        // Queued, so the slot runs later from this widget's own event loop, whichever thread sends
        // the signal.
        connect(midi::MidiController::getInstance(), &midi::MidiController::send_midi_action, this,
            &MidiCommandWidget::receive_midi_event, Qt::QueuedConnection);
        // m_chooser stays null in this shape, which is why edit_midi_event() checks it.
        return;
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_chooser = new MidiComboBox(this);
    m_chooser->setObjectName(QStringLiteral("controlChooser"));
    layout->addWidget(m_chooser, 1);
    auto* edit = new QPushButton(tr("Edit"), this);
    edit->setObjectName(QStringLiteral("editControlButton"));
    layout->addWidget(edit);
    connect(edit, &QPushButton::clicked, this, &MidiCommandWidget::edit_midi_event);
    const QList<ConsoleAction> actions = controllerActions(id);
    fillChooser(row >= 0 && row < actions.size() ? actions[row].control.name : QString());
    // The policy must come before the proxy: with a proxy in place Qt would pass NoFocus on to the
    // chooser.
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_chooser);
}

void MidiCommandWidget::fillChooser(const QString& current)
{
    QStringList names = m_controls ? m_controls->keys() : QStringList();
    std::sort(names.begin(), names.end());
    m_chooser->clear();
    m_chooser->addItems(names);
    m_chooser->setEditable(true);
    // Adding items to an empty box selects the first one, so a name that is not listed must clear
    // this with index -1.
    m_chooser->setCurrentIndex(int(names.indexOf(current)));
}

MidiCommandWidget::ControlEditor& MidiCommandWidget::controlEditor()
{
    // One function object for the whole program, handed out by reference; a caller can replace it,
    // or empty it to make Edit do nothing.
    static ControlEditor edit = [](QWidget* parent, const console_id& id, ConsoleControl& control,
                                    const QStringList& otherNames) {
        return id.hid ? runControlDialog<hid_message_edit>(parent, control, otherNames)
                      : runControlDialog<midi_message_edit>(parent, control, otherNames);
    };
    return edit;
}

void MidiCommandWidget::receive_midi_event()
{
    emit editingFinished();
}

void MidiCommandWidget::edit_midi_event()
{
    if (!m_chooser || !m_controls || !controlEditor())
        return;
    const QString name = m_chooser->currentText();
    ConsoleControl control;
    if (m_controls->contains(name)) {
        control = m_controls->value(name);
        // The table key stands in for a missing name, so the dialog does not open with an empty
        // one.
        if (control.name.isEmpty())
            control.name = name;
    } else {
        control.name = name;
    }
    QStringList others = m_controls->keys();
    // The list must hold other controls only, as the dialog refuses the names in it.
    others.removeAll(name);
    const bool accepted = controlEditor()(this, m_id, control, others);
    m_chooser->setFocus();
    if (!accepted)
        return;
    m_controls->insert(control.name, control);
    fillChooser(control.name);
    emit editingFinished();
}

void MidiCommandWidget::paintEvent(QPaintEvent* event)
{
    if (!isLearnMode(LEARN_MODE_CONTROL | LEARN_MODE_MIDI) || m_banner.isEmpty()) {
        QWidget::paintEvent(event);
        return;
    }
    const bool light = global_settings.isLightTheme();
    QPainter painter(this);
    painter.fillRect(rect(), light ? QColor(QStringLiteral("#ff007f")) : QColor(Qt::darkBlue));
    painter.setPen(light ? Qt::black : Qt::white);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWrapAnywhere, m_banner);
}

} // namespace dj
