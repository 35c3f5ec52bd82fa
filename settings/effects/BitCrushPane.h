/*
 * Splits the bit crusher's settings into a form class, which makes the extra checkbox, and a pane
 * that holds the form by value. buildForm has to run before fillExtras and connectOwn, which both
 * use that checkbox.
 */
#pragma once

#include "settings/effects/RowTablePane.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace dj::audio {

class BitCrushPane;

class Ui_bitcrush_settings_pane
{
public:
    void setupUi(BitCrushPane* pane);
    void retranslateUi(BitCrushPane* pane);

    // Null until setupUi runs; afterwards its Qt parent deletes it.
    QCheckBox* _overflowCheckBox = nullptr;
};

// Bit depth, downsampling and clipping threshold of the bit crusher, and its wrap-around.
class BitCrushPane : public RowTablePane
{
    Q_OBJECT
    friend class Ui_bitcrush_settings_pane;

public:
    explicit BitCrushPane(ZPFilterBase& filter, QWidget* parent = nullptr);
    const Ui_bitcrush_settings_pane& ui() const { return m_ui; }

protected:
    void buildForm() override { m_ui.setupUi(this); }
    void fillExtras() override;
    void connectOwn() override;

private:
    Ui_bitcrush_settings_pane m_ui;
};

} // namespace dj::audio
