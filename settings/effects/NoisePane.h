#pragma once

#include "settings/effects/RowTablePane.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace dj::audio {

class NoisePane;

class Ui_noise_settings_pane
{
public:
    void setupUi(NoisePane* pane);
    void retranslateUi(NoisePane* pane);
};

// Volume and wetness of the added noise; the decay row is kept but hidden.
class NoisePane : public RowTablePane
{
    Q_OBJECT
    friend class Ui_noise_settings_pane;

public:
    explicit NoisePane(ZPFilterBase& filter, QWidget* parent = nullptr);
    const Ui_noise_settings_pane& ui() const { return m_ui; }

protected:
    void buildForm() override { m_ui.setupUi(this); }
    void connectOwn() override;

private:
    Ui_noise_settings_pane m_ui;
};

} // namespace dj::audio
