#pragma once

#include "settings/effects/RowTablePane.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace dj::audio {

class AgcPane;

class Ui_agc_settings_pane
{
public:
    void setupUi(AgcPane* pane);
    void retranslateUi(AgcPane* pane);
};

// The automatic gain control: its rows 1, 2, 3, 5 and 6 drive its parameters 1 to 5.
class AgcPane : public RowTablePane
{
    Q_OBJECT
    friend class Ui_agc_settings_pane;

public:
    explicit AgcPane(ZPFilterBase& filter, QWidget* parent = nullptr);
    const Ui_agc_settings_pane& ui() const { return m_ui; }

protected:
    void buildForm() override { m_ui.setupUi(this); }

private:
    Ui_agc_settings_pane m_ui;
};

} // namespace dj::audio
