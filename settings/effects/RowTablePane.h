#pragma once

#include "settings/effects/FilterSettingsPane.h"

class QComboBox;
class QLabel;

namespace dj::audio {

struct NoteLength;

// How a row's value label writes the value the filter reads back.
enum class RowLabel {
    TwoDecimals,
    Whole,     // the phaser's stage count
    OrderName, // the resonance order: "6dB" ... "24dB"
    GateName,  // the gater's slice: "-1/2" ... "1/32"
};

// One parameter row as a pane's form names it.
struct PaneRowSpec
{
    int number;            // 1-based: knob-map number and object names
    const char* frameName; // "groupBox_3"
    const char* knobLabelName;
    const char* title; // marked for translation in the form's context
    RowLabel label = RowLabel::TwoDecimals;
};

// A filter pane whose rows come from a table: frame and knob-label names, titles and label
// formats as the pane's form gives them, and the texts translated in the form's context.
class RowTablePane : public FilterSettingsPane
{
    Q_OBJECT
public:
    RowTablePane(ZPFilterBase& filter, const char* formName, QWidget* parent);

    // A tempo-locked row shows its value in its unit until it is first changed, and then the
    // note's name; the other rows as their table says.
    QString valueText(int param) const override;

    // The name of note `index`, the nearest end of the table outside it.
    static QString noteName(const NoteLength* notes, int count, int index);
    // The order name of the whole part of `order`, the nearest end outside 0 to 3.
    static QString orderName(float order);
    // The form's text in its translation context.
    QString text(const char* source) const;

protected:
    const PaneRowSpec* specFor(int param) const;
    // Rows of `specs` in `into` (the content layout when null); `bpmRow` gets "Use BPM".
    void addRows(const PaneRowSpec* specs, int count, QBoxLayout* into = nullptr, int bpmRow = 0);
    // Two columns: the first `left` rows on the left, the others on the right with the LFO,
    // phase and noise controls under them when `lfo`; each column ends in a spacer.
    void addColumns(const PaneRowSpec* specs, int count, int left, bool lfo, int bpmRow = 0, int phaseWidth = 40);
    // The texts of the rows and the common controls in the form's context.
    void retranslateRows();
    // A label and a combo box of `items` entries, named as the form names them, added to `line`.
    QComboBox* addLabelledCombo(
        QBoxLayout* line, QLabel*& label, const char* labelName, const char* comboName, int items, int minWidth = 0);
    // The centred preset line (label_4 and _loadPresetComboBox) at the top of the content.
    QComboBox* addPresetLine(QLabel*& label, int items);

    // The last step of the build: the pane is connected from here on.
    void connectExtras() final;
    virtual void connectOwn() { }
    bool connected() const { return m_connected; }

private:
    const char* m_context;
    QList<const PaneRowSpec*> m_specs;
    bool m_connected = false;
};

} // namespace dj::audio
