#pragma once

#include "settings/effects/RowTablePane.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPainterPath;

namespace dj::audio {

class EqualizerGraphWidget;
class ParamEqPane;

class Ui_parameq_settings_pane
{
public:
    void setupUi(ParamEqPane* pane);
    void retranslateUi(ParamEqPane* pane);

    QLabel* label_2 = nullptr;
    QComboBox* _eqTypeComboBox = nullptr;
    EqualizerGraphWidget* _graphWidget = nullptr;
};

// The one-band equaliser: its type decides which of the Q and gain rows it uses, and the graph
// draws the response of the effect list's filter after every change made here.
class ParamEqPane : public RowTablePane
{
    Q_OBJECT
    friend class Ui_parameq_settings_pane;

public:
    explicit ParamEqPane(ZPFilterBase& filter, QWidget* parent = nullptr);
    const Ui_parameq_settings_pane& ui() const { return m_ui; }

    // The response path of `points` (Hz, -dB), points that are not finite left out.
    static QPainterPath responsePath(const QList<QPointF>& points);

protected:
    void buildForm() override { m_ui.setupUi(this); }
    bool rowsUseMinMax() const override { return true; }
    bool standardBottom() const override { return false; }
    void fillExtras() override;
    void connectOwn() override;

private:
    void markUnusedRows();
    void redrawGraph();

    Ui_parameq_settings_pane m_ui;
};

} // namespace dj::audio
