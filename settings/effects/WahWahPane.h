#pragma once

#include "settings/effects/RowTablePane.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace dj::audio {

class WahWahPane;

class Ui_wahwah_settings_panel
{
public:
    void setupUi(WahWahPane* pane);
    void retranslateUi(WahWahPane* pane);
};

// The wah-wah's nine rows and oscillator controls; it has no tempo lock.
class WahWahPane : public RowTablePane
{
    Q_OBJECT
    friend class Ui_wahwah_settings_panel;

public:
    explicit WahWahPane(ZPFilterBase& filter, QWidget* parent = nullptr);
    const Ui_wahwah_settings_panel& ui() const { return m_ui; }

protected:
    void buildForm() override { m_ui.setupUi(this); }

private:
    Ui_wahwah_settings_panel m_ui;
};

} // namespace dj::audio
