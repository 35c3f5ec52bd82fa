#pragma once

#include <QDialog>
#include <QString>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QVBoxLayout;

// The chooser of the text under an effect's knob: "No text" and one option per candidate
// parameter; returns the checked option's identifier ("filter;param").
class SelectEffectParamText : public QDialog
{
    Q_OBJECT
public:
    explicit SelectEffectParamText(QWidget* parent = nullptr);

    void addOption(const QString& text, const QString& filterName, const QString& paramName, const QString& paramID,
        bool selected);
    QString getChoice() const;
    QGroupBox* optionsBox() const { return m_box; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QGroupBox* m_box = nullptr;
    QVBoxLayout* m_boxLayout = nullptr;
    QButtonGroup* m_group = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
