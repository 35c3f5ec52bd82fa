#pragma once

#include "settings/effects/RowTablePane.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace dj::audio {

class DynamicsPane;

class Ui_dynamics_settings_pane
{
public:
    void setupUi(DynamicsPane* pane);
    void retranslateUi(DynamicsPane* pane);

    QLabel* label_2 = nullptr;
    QComboBox* _operationModeComboBox = nullptr;
    QCheckBox* _enableChannelLinkCheckBox = nullptr;
};

// Both dynamics filters: the mode (the ratio row is out of use as limiter and noise gate), six
// rows and the channel link.
class DynamicsPane : public RowTablePane
{
    Q_OBJECT
    friend class Ui_dynamics_settings_pane;

public:
    explicit DynamicsPane(ZPFilterBase& filter, QWidget* parent = nullptr);
    const Ui_dynamics_settings_pane& ui() const { return m_ui; }

protected:
    void buildForm() override { m_ui.setupUi(this); }
    bool rowsUseMinMax() const override { return true; }
    void fillExtras() override;
    void connectOwn() override;

private:
    void setUpRatioRow();

    Ui_dynamics_settings_pane m_ui;
};

} // namespace dj::audio
