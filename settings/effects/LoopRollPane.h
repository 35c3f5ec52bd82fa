/*
 * Declares the loop roll pane and the form class that owns its widget pointers; the pane holds the
 * form by value and fills it when buildForm runs.
 */
#pragma once

#include "settings/effects/RowTablePane.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace dj::audio {

class LoopRollPane;

class Ui_looproll_settings_panel
{
public:
    void setupUi(LoopRollPane* pane);
    void retranslateUi(LoopRollPane* pane);

    // Both pointers stay null until setupUi has run, and retranslateUi dereferences them.
    QLabel* label_4 = nullptr;
    QComboBox* _fadeTypeComboBox = nullptr;
};

// Loop length, cross-fade and mix of the loop roll, and the cross-fade's curve.
class LoopRollPane : public RowTablePane
{
    Q_OBJECT
    friend class Ui_looproll_settings_panel;

public:
    explicit LoopRollPane(ZPFilterBase& filter, QWidget* parent = nullptr);
    const Ui_looproll_settings_panel& ui() const { return m_ui; }

protected:
    void buildForm() override { m_ui.setupUi(this); }
    void fillExtras() override;
    void connectOwn() override;

private:
    Ui_looproll_settings_panel m_ui;
};

} // namespace dj::audio
