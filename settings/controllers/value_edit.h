#pragma once

// The mapped-action dialog: edits one action's deck, action, value and conditions in
// place, in the caller's own fields, with a live preview in the mapping's action text.
#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace dj {

class value_edit : public QDialog
{
    Q_OBJECT

public:
    // Every change goes into the four fields at once; callers pass working copies and keep
    // them only when the dialog is accepted.
    value_edit(UIActionEnum* action, int* channel, control_value* value, int* conditions, QWidget* parent = nullptr);
    ~value_edit() override;

    QString previewText() const;

    // How the cell delegates run the dialog (modally); tests replace it to answer it.
    using Runner = std::function<int(value_edit& dialog)>;
    static Runner& runner();
    // Runs the dialog on copies of the fields under the given title; true (the copies kept)
    // when accepted.
    static bool editAction(QWidget* parent, const QString& title, UIActionEnum& action, int& channel,
        control_value& value, int* conditions);

public slots:
    void on__deckComboBox_currentIndexChanged(int index);
    void on__actionComboBox_currentIndexChanged(int index);
    void on__typeComboBox_currentIndexChanged(int index);
    void on__valueIntSpinBox_valueChanged(int number);
    void on__valueStringLineEdit_textChanged(const QString& text);
    void on__temporaryYesRadioButton_clicked();
    void on__temporaryNoRadioButton_clicked();
    void update_output_string();

private:
    void setCondition(int n, int index);

    UIActionEnum* m_action;
    int* m_channel;
    control_value* m_value;
    int* m_conditions;
    bool m_live = false;
    QComboBox* m_deck = nullptr;
    QComboBox* m_actionBox = nullptr;
    QComboBox* m_type = nullptr;
    QLabel* m_valueLabel = nullptr;
    QSpinBox* m_number = nullptr;
    QLineEdit* m_text = nullptr;
    QRadioButton* m_yes = nullptr;
    QRadioButton* m_no = nullptr;
    QComboBox* m_conditionBoxes[4] {};
    QLabel* m_output = nullptr;
};

} // namespace dj
