#pragma once

#include "settings/effects/RowTablePane.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace dj::audio {

class ChorusFlangerPane;

class Ui_chorusflanger_settings_pane
{
public:
    void setupUi(ChorusFlangerPane* pane);
    void retranslateUi(ChorusFlangerPane* pane);

    QLabel* label_4 = nullptr;
    QComboBox* _loadPresetComboBox = nullptr;
};

// Chorus, flanger and vibrato: five presets, nine rows with a tempo-lockable oscillator rate
// and the oscillator controls. A preset or "Use BPM" refills the pane.
class ChorusFlangerPane : public RowTablePane
{
    Q_OBJECT
    friend class Ui_chorusflanger_settings_pane;

public:
    explicit ChorusFlangerPane(ZPFilterBase& filter, QWidget* parent = nullptr);
    const Ui_chorusflanger_settings_pane& ui() const { return m_ui; }

protected:
    void buildForm() override { m_ui.setupUi(this); }
    void fillExtras() override;
    void connectOwn() override;

private:
    void fillFixedTempoRow();
    void updateUi();

    Ui_chorusflanger_settings_pane m_ui;
};

} // namespace dj::audio
