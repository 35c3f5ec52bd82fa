#pragma once

#include "settings/effects/RowTablePane.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace dj::audio {

class ResonancePane;

class Ui_resonancelp_settings_pane
{
public:
    void setupUi(ResonancePane* pane);
    void retranslateUi(ResonancePane* pane);
};

// The resonant low and high pass, one pane for both types: five rows, a tempo-lockable
// oscillator rate, the order by name, and the oscillator controls.
class ResonancePane : public RowTablePane
{
    Q_OBJECT
    friend class Ui_resonancelp_settings_pane;

public:
    explicit ResonancePane(ZPFilterBase& filter, QWidget* parent = nullptr);
    const Ui_resonancelp_settings_pane& ui() const { return m_ui; }

protected:
    void buildForm() override { m_ui.setupUi(this); }

private:
    Ui_resonancelp_settings_pane m_ui;
};

} // namespace dj::audio
