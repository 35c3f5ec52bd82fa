#pragma once

#include "settings/effects/RowTablePane.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace dj::audio {

class ReverbPane;

class Ui_reverb_settings_pane
{
public:
    void setupUi(ReverbPane* pane);
    void retranslateUi(ReverbPane* pane);

    QLabel* label_4 = nullptr;
    QComboBox* _loadPresetComboBox = nullptr;
    QLabel* label_5 = nullptr;
    QComboBox* _holdComboBox = nullptr;
};

// The reverb of every quality: seven rooms, twelve rows and the hold mode. A room refills the
// rows and the hold mode.
class ReverbPane : public RowTablePane
{
    Q_OBJECT
    friend class Ui_reverb_settings_pane;

public:
    explicit ReverbPane(ZPFilterBase& filter, QWidget* parent = nullptr);
    const Ui_reverb_settings_pane& ui() const { return m_ui; }

protected:
    void buildForm() override { m_ui.setupUi(this); }
    bool rowsUseMinMax() const override { return true; }
    bool standardBottom() const override { return false; }
    void fillExtras() override;
    void connectOwn() override;

private:
    Ui_reverb_settings_pane m_ui;
};

} // namespace dj::audio
