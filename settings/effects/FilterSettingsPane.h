#pragma once

#include "audio/effects/zpeffects/ZPFilterBase.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <deque>

class FloatTripleSlider;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace dj::audio {

// Base of every filter settings pane: the "Enabled" frame, one row per parameter (row
// slider, value label, knob choice), the optional common controls, the hidden "Reset
// filter" line, and the contract with the filter: the pane is filled completely from the
// filter before any control is connected, and every control's change goes to the filter
// through `ZPFilterBase::paneEdit`, which hands it on to the filter's copies on the decks.
//
// A pane class builds its own controls in `buildForm`, may add to the fill in `fillExtras`
// and connects its own controls in `connectExtras`; `build` runs the steps in order.
class FilterSettingsPane : public QWidget
{
    Q_OBJECT
public:
    struct ParamRow
    {
        int number = 0; // 1-based; drives filter parameter number - 1
        QGroupBox* frame = nullptr;
        FloatTripleSlider* slider = nullptr;
        QLabel* valueLabel = nullptr;
        QLabel* knobLabel = nullptr;
        QComboBox* knobChoice = nullptr;
        QCheckBox* useBpm = nullptr; // only on a row that offers "Use BPM"
        // The row's full range; by default the class's built-in row, ordered.
        bool ownRange = false;
        float rangeMin = 0.0f;
        float rangeMax = 0.0f;
    };

    // `formName` is the pane's object name (e.g. "bitcrush_settings_pane").
    FilterSettingsPane(ZPFilterBase& filter, const QString& formName, QWidget* parent = nullptr);
    ~FilterSettingsPane() override;

    // Builds, fills and then connects the pane; call once, right after construction.
    void build();

    ZPFilterBase& filter() const { return m_filter; }
    QGroupBox* enabledBox() const { return m_enabledBox; }
    QPushButton* resetButton() const { return m_resetButton; }
    QVBoxLayout* contentLayout() const { return m_contentLayout; }
    // Rows in the order added (references stay valid as rows are added).
    const std::deque<ParamRow>& rows() const { return m_rows; }
    ParamRow* row(int number);
    QComboBox* lfoTypeComboBox() const { return m_lfoType; }
    QComboBox* phaseComboBox() const { return m_phase; }
    QCheckBox* noiseCheckBox() const { return m_noise; }

    // Refills every row slider and value label from the filter (after a "Use BPM" click or a
    // preset); the connected rows report what changed back to the filter.
    void refillRows();
    // The value label text of a parameter: two decimals, a tempo-synced row its note name.
    virtual QString valueText(int param) const;

    static QString knobLabelText() { return QStringLiteral("Effect unique ID"); }

protected:
    // The pane's own controls, built into `contentLayout()` with the helpers below.
    virtual void buildForm() = 0;
    // Whether the frame ends with the reset line and the closing spacer.
    virtual bool standardBottom() const { return true; }
    // Filling the pane's own controls (step 9), before anything is connected.
    virtual void fillExtras() { }
    // Connecting the pane's own controls (step 11).
    virtual void connectExtras() { }
    // Whether the rows use integer stepping and minimum/maximum handles (filters with an LFO).
    virtual bool rowsUseMinMax() const;

    // A parameter row in `into` (the content layout when null), titled `title`; the reference
    // stays valid for the pane's life.
    ParamRow& addParamRow(int number, const QString& title, QBoxLayout* into = nullptr, bool useBpm = false);
    // The common controls; each returns its control, placed in `into` (content layout when null).
    QComboBox* addLfoTypeControl(QBoxLayout* into = nullptr);
    QComboBox* addPhaseControl(QBoxLayout* into = nullptr, int maximumWidth = 40);
    QCheckBox* addNoiseControl(QBoxLayout* into = nullptr);
    // The reset line, for panes that place it themselves.
    QHBoxLayout* makeResetLine();
    // Hands one edit to the filter (and through it to its copies).
    void edit(const FilterPaneEdit& change) { m_filter.paneEdit(change); }

private:
    void buildFrame();
    void fillRow(ParamRow& row);
    void fillKnobChoices();
    void connectControls();
    bool isTempoRow(int param) const;

    ZPFilterBase& m_filter;
    QString m_formName;
    QVBoxLayout* m_verticalLayout = nullptr;
    QGroupBox* m_enabledBox = nullptr;
    QHBoxLayout* m_horizontalLayout2 = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QPushButton* m_resetButton = nullptr;
    std::deque<ParamRow> m_rows;
    QComboBox* m_lfoType = nullptr;
    QComboBox* m_phase = nullptr;
    QCheckBox* m_noise = nullptr;
    bool m_built = false;
};

// Registers `Pane` (constructed from the filter and the parent) as the pane of `type`.
template<class Pane> void registerFilterPane(ZPFilterBaseType_enum type)
{
    ZPFilterBase::registerSettingsPaneMaker(type, [](ZPFilterBase& filter, QWidget* parent) -> QWidget* {
        auto* pane = new Pane(filter, parent);
        pane->build();
        return pane;
    });
}

} // namespace dj::audio
