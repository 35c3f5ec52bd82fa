#pragma once

// The form of the in-app mapping editor: its widgets by object name, their places and
// limits, and the style sheets the editor applies.
#include "view/widgets/SvgCheckBox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>
#include <array>

namespace dj {

class Ui_midiMappingWidget2
{
public:
    QGridLayout* mainLayout = nullptr;
    QLabel* commandLabel = nullptr;
    QGridLayout* commandLayout = nullptr;
    QTableView* commandList = nullptr;
    QPushButton* addControlButton = nullptr;
    QPushButton* duplicateControlButton = nullptr;
    QPushButton* deleteControlButton = nullptr;
    QFrame* line = nullptr;
    QVBoxLayout* controlLayout = nullptr;
    QGridLayout* controlMessageLayout = nullptr;
    QLabel* controlLabel = nullptr;
    QPushButton* controlLearnButton = nullptr;
    QLineEdit* controlMessageLineEdit = nullptr;
    QPushButton* controlMessageClearButton = nullptr;
    QLabel* typeLabel = nullptr;
    QComboBox* typeComboBox = nullptr;
    QComboBox* typeComboBox2 = nullptr;
    QFrame* line_2 = nullptr;
    QGridLayout* controlOptionsLayout = nullptr;
    QLabel* controlOptionsLabel = nullptr;
    QLabel* softwareTakeoverLabel = nullptr;
    SvgCheckBox* softwareTakeoverCheckBox = nullptr;
    QLabel* speedLabel = nullptr;
    QSlider* speedSlider = nullptr;
    QLineEdit* speedLineEdit = nullptr;
    QLabel* speedLabel2 = nullptr;
    QPushButton* calibrateButton = nullptr;
    QLabel* invertLabel = nullptr;
    SvgCheckBox* invertCheckBox = nullptr;
    QFrame* line_6 = nullptr;
    QGridLayout* ledLayout = nullptr;
    QLabel* ledLabel = nullptr;
    QPushButton* ledLearnButton = nullptr;
    QLineEdit* ledMessageLineEdit = nullptr;
    QPushButton* ledMessageClearButton = nullptr;
    QLabel* ledOffLabel = nullptr;
    QSpinBox* ledOffSpinBox = nullptr;
    QLabel* ledOnLabel = nullptr;
    QSpinBox* ledOnSpinBox = nullptr;
    QFrame* line_3 = nullptr;
    QGridLayout* conditionsLayout = nullptr;
    QLabel* conditionsLabel = nullptr;
    std::array<QComboBox*, 4> conditionComboBoxes {};
    std::array<QLabel*, 4> conditionLabels {};
    QFrame* line_4 = nullptr;
    QFrame* line_5 = nullptr;
    QGridLayout* actionLayout = nullptr;
    QLabel* actionLabel = nullptr;
    QPushButton* actionSelectButton = nullptr;
    QLabel* categoryLabel = nullptr;
    QComboBox* categoryComboBox = nullptr;
    QListWidget* actionsListWidget = nullptr;
    QTextEdit* actionDescription = nullptr;
    QLabel* actionOptionsLabel = nullptr;
    QLabel* assignmentLabel = nullptr;
    QComboBox* assignmentComboBox = nullptr;
    QLabel* actionOption1Label = nullptr;
    QComboBox* actionOption1ComboBox = nullptr;
    QLabel* actionOption2Label = nullptr;
    QComboBox* actionOption2ComboBox = nullptr;

    void setupUi(QWidget* window);
    void retranslateUi(QWidget* window);

    // The sheets the editor sets on itself (also on its error box), on the table's header,
    // on the table's scroll bars, on the speed slider and on the separator lines.
    static QString editorStyleSheet();
    static QString headerStyleSheet();
    static QString scrollBarStyleSheet();
    static QString sliderStyleSheet();
    static QString lineStyleSheet(bool vertical);
};

} // namespace dj
