#pragma once

#include "settings/effects/RowTablePane.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace dj::audio {

class GaterPane;

class Ui_gater_settings_pane
{
public:
    void setupUi(GaterPane* pane);
    void retranslateUi(GaterPane* pane);
};

// The gater's fade-out and fade-in times and its slice length on the beat.
class GaterPane : public RowTablePane
{
    Q_OBJECT
    friend class Ui_gater_settings_pane;

public:
    explicit GaterPane(ZPFilterBase& filter, QWidget* parent = nullptr);
    const Ui_gater_settings_pane& ui() const { return m_ui; }
    QString valueText(int param) const override;

protected:
    void buildForm() override { m_ui.setupUi(this); }

private:
    Ui_gater_settings_pane m_ui;
};

} // namespace dj::audio
