#pragma once

#include "settings/effects/RowTablePane.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace dj::audio {

class PhaserPane;

class Ui_phaser_settings_pane
{
public:
    void setupUi(PhaserPane* pane);
    void retranslateUi(PhaserPane* pane);
};

// The phaser's nine rows (a tempo-lockable rate, the stage count in whole steps) and its
// oscillator controls.
class PhaserPane : public RowTablePane
{
    Q_OBJECT
    friend class Ui_phaser_settings_pane;

public:
    explicit PhaserPane(ZPFilterBase& filter, QWidget* parent = nullptr);
    const Ui_phaser_settings_pane& ui() const { return m_ui; }

protected:
    void buildForm() override { m_ui.setupUi(this); }
    void fillExtras() override;
    void connectOwn() override;

private:
    Ui_phaser_settings_pane m_ui;
};

} // namespace dj::audio
