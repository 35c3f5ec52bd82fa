#pragma once

// The control editor of a HID controller: the name, where the input's value sits in the
// input report and how it is read, and where the output goes in the output report.
#include "core/ConsoleMapping.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace dj {

class hid_message_edit : public QDialog
{
    Q_OBJECT

public:
    explicit hid_message_edit(const ConsoleControl& control, QWidget* parent = nullptr);
    ~hid_message_edit() override;

    const ConsoleControl& control() const { return m_control; }
    // The table's other controls: a name among them is refused (the control's own is not).
    void setOtherNames(const QStringList& names) { m_otherNames = names; }
    QString lastError() const { return m_lastError; }

public slots:
    void accept() override;

private:
    ConsoleControl m_control;
    QStringList m_otherNames;
    QString m_lastError;
    QLineEdit* m_name = nullptr;
    QGroupBox* m_input = nullptr;
    QRadioButton* m_types[3] {};
    QSpinBox* m_steps = nullptr;
    QCheckBox* m_inverted = nullptr;
    QCheckBox* m_velocity = nullptr;
    QCheckBox* m_incremental = nullptr;
    QSpinBox* m_inReport = nullptr;
    QSpinBox* m_inOffset = nullptr;
    QSpinBox* m_inLength = nullptr;
    QSpinBox* m_inMin = nullptr;
    QSpinBox* m_inMax = nullptr;
    QGroupBox* m_output = nullptr;
    QSpinBox* m_outReport = nullptr;
    QSpinBox* m_outLength = nullptr;
    QSpinBox* m_outOffset = nullptr;
    QSpinBox* m_outBits = nullptr;
    QSpinBox* m_outMin = nullptr;
    QSpinBox* m_outMax = nullptr;
};

} // namespace dj
