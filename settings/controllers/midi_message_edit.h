#pragma once

// "MIDI message editor": one control of a MIDI mapping, its input (with the low half of a
// 14-bit value) and up to two outputs. Ok checks the form in a fixed order and only then
// replaces the control with one built from it.
#include "core/ConsoleMapping.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace dj {

class midi_message_edit : public QDialog
{
    Q_OBJECT

public:
    explicit midi_message_edit(const ConsoleControl& control, QWidget* parent = nullptr);
    ~midi_message_edit() override;

    const ConsoleControl& control() const { return m_control; }
    // The table's other controls: a name among them is refused (the control's own is not).
    void setOtherNames(const QStringList& names) { m_otherNames = names; }
    // The text of the last refused Ok, empty when none.
    QString lastError() const { return m_lastError; }

public slots:
    void on__inputIncrementalCheckBox_toggled(bool checked);
    void on__inputRepeaterCheckBox_toggled(bool checked);
    void accept() override;
    void on__typePadRadioButton_clicked();
    void on__typeSliderRadioButton_clicked();
    void on__typeButtonRadioButton_clicked();
    void toggleInputGroupbox(bool checked);

private:
    struct OutputWidgets
    {
        QGroupBox* group = nullptr;
        QLineEdit* name = nullptr;
        QLineEdit* message = nullptr;
        QCheckBox* note = nullptr;
        QSpinBox* on = nullptr;
        QSpinBox* off = nullptr;
    };
    void buildForm();
    OutputWidgets buildOutput(QWidget* parent, int number);
    void fail(const QString& text);
    bool takeOutput(const OutputWidgets& widgets, int type, ConsoleControl& control);

    ConsoleControl m_control;
    QStringList m_otherNames;
    QString m_lastError;
    QLineEdit* m_name = nullptr;
    QGroupBox* m_input = nullptr;
    QRadioButton* m_button = nullptr;
    QRadioButton* m_slider = nullptr;
    QRadioButton* m_pad = nullptr;
    QCheckBox* m_incremental = nullptr;
    QLabel* m_ratioLabel = nullptr;
    QSpinBox* m_ratio = nullptr;
    QCheckBox* m_inverted = nullptr;
    QCheckBox* m_velocity = nullptr;
    QCheckBox* m_repeater = nullptr;
    QLabel* m_intervalLabel = nullptr;
    QSpinBox* m_interval = nullptr;
    QLineEdit* m_inputMessage = nullptr;
    QGroupBox* m_incrementalGroup = nullptr;
    QSpinBox* m_leftMin = nullptr;
    QSpinBox* m_leftMax = nullptr;
    QSpinBox* m_rightMin = nullptr;
    QSpinBox* m_rightMax = nullptr;
    QWidget* m_nonIncremental = nullptr;
    QSpinBox* m_inputOn = nullptr;
    QSpinBox* m_inputOff = nullptr;
    QGroupBox* m_lsb = nullptr;
    QLineEdit* m_lsbMessage = nullptr;
    QSpinBox* m_lsbOn = nullptr;
    QSpinBox* m_lsbOff = nullptr;
    QRadioButton* m_outOnOff = nullptr;
    QRadioButton* m_outInterval = nullptr;
    QRadioButton* m_outSet = nullptr;
    OutputWidgets m_out1;
    OutputWidgets m_out2;
};

} // namespace dj
