#pragma once

#include "settings/effects/RowTablePane.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace dj::audio {

class DelayPane;

class Ui_delay_settings_pane
{
public:
    void setupUi(DelayPane* pane);
    void retranslateUi(DelayPane* pane);
};

// The delay's nine rows, its delay time optionally locked to a note length of the deck tempo,
// and its oscillator controls.
class DelayPane : public RowTablePane
{
    Q_OBJECT
    friend class Ui_delay_settings_pane;

public:
    explicit DelayPane(ZPFilterBase& filter, QWidget* parent = nullptr);
    const Ui_delay_settings_pane& ui() const { return m_ui; }

protected:
    void buildForm() override { m_ui.setupUi(this); }

private:
    Ui_delay_settings_pane m_ui;
};

} // namespace dj::audio
