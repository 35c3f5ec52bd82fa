/*
 * Declares a window that stands between hand-driven controls and the engine: its slots take widget
 * changes, the do_action signal carries an action, channel and value out, and the two
 * received_audio slots take property changes in. The widgets sit in arrays whose index offsets
 * differ, so the accessors turn deck, slice and box numbers into indexes.
 */
#pragma once

// A developer panel that sends actions straight to the engine and shows a few of its
// properties, to exercise decks C and D, the master clock, sync, samplers, the slicer,
// cue loops and two scratch tuning values without the skin. QUVARA_DEBUG_WINDOW=1 opens it
// at the end of start-up.
#include "core/AUDIOEnum.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QVariant>
#include <QWidget>
#include <array>

// Only pointers to these are used here, so code that calls into a returned widget has to include
// its Qt header itself.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class DebugWindow : public QWidget
{
    Q_OBJECT

public:
    // With the default null parent Qt makes this a separate top-level window that no parent
    // deletes.
    explicit DebugWindow(QWidget* parent = nullptr);

    // Widgets a test drives.
    QComboBox* snapBox() const { return m_snap; }
    QCheckBox* quantizationBox() const { return m_quantization; }
    // The channel indexes the five entries directly, so it must be 0 to 4; the array's [] does not
    // check it.
    QLineEdit* bpmField(int channel) const { return m_bpm[size_t(channel)]; }
    QCheckBox* masterBox(int channel) const { return m_master[size_t(channel)]; }
    // Deck is 1 or 2 and slice 1 to 8: deck 2, slice 8 gives m_slices[1][7]. A 0 would wrap to a
    // huge index through size_t.
    QPushButton* sliceButton(int deck, int slice) const { return m_slices[size_t(deck - 1)][size_t(slice - 1)]; }
    // Deck is 3 or 4 and box 1 to 4: deck 3, box 2 gives m_sampleBoxes[0][1].
    QComboBox* sampleBox(int deck, int box) const { return m_sampleBoxes[size_t(deck - 3)][size_t(box - 1)]; }
    QLabel* syncStatusLabel(int deck) const { return m_syncStatus[size_t(deck)]; }
    QProgressBar* beatBar(int deck) const { return m_beat[size_t(deck)]; }

signals:
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);

public slots:
    void received_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void received_audio_position_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void smoothnessChanged(int value);
    void speedChanged(double value);

    void snapSizeInBeatsComboboxChanged(int index);
    // The int state has the form of QCheckBox::stateChanged, where checked is 2 (Qt::Checked) and
    // not 1.
    void crossfaderSourceButtonToggled(int state);
    void bank1DeckCButtonToggled(int state);
    void bank1DeckDButtonToggled(int state);
    void bank2DeckCButtonToggled(int state);
    void bank2DeckDButtonToggled(int state);
    void PFLDeckCButtonToggled(int state);
    void PFLDeckDButtonToggled(int state);
    void setMasterClockButtonToggled(int state);
    void syncToMasterButtonToggled(bool checked);
    void deckSamplerFilelistComboBoxChanged(int index);
    void deckCSamplerEnabledCheckBoxToggled(int state);
    void deckDSamplerEnabledCheckBoxToggled(int state);
    void deckCSamplerQuantizationSizeChanged(int index);
    void deckDSamplerQuantizationSizeChanged(int index);
    void deckCSamplerQuantizationCheckBoxToggled(int state);
    void deckDSamplerQuantizationCheckBoxToggled(int state);
    void quantizationCheckBoxToggled(int state);
    void loopSlicePressed(bool checked);
    void slicerDeckAButtonToggled(int state);
    void slicerDeckBButtonToggled(int state);
    void cueLoopPressed();
    void masterDeckAutoSelectionCheckBoxToggled(int state);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void send(dj::UIActionEnum action, int channel, dj::control_value value);
    void sendSet(dj::UIActionEnum action, int channel, double number = 0.0);
    void showBpm(int channel);
    QWidget* buildSnapTab();
    QWidget* build4DeckTab();
    QWidget* buildSyncTab();
    QWidget* buildSamplerTab();
    QWidget* buildSlicerTab();
    QWidget* buildLoopTab();
    QWidget* buildScratchTab();
    void retranslateUi();

    bool m_updating = false;
    // No destructor is declared to delete these raw pointers, so a widget's lifetime has to come
    // from Qt parenting. A pointer is null until its widget is built.
    QComboBox* m_snap = nullptr;
    QCheckBox* m_quantization = nullptr;
    QCheckBox* m_autoMaster = nullptr;
    std::array<QCheckBox*, 4> m_xfLeft {};
    std::array<QCheckBox*, 4> m_xfRight {};
    std::array<QCheckBox*, 2> m_pfl {}; // decks C, D
    std::array<std::array<QCheckBox*, 2>, 2> m_banks {}; // [deck C/D][bank 1/2]
    std::array<QLineEdit*, 5> m_bpm {};
    std::array<QCheckBox*, 5> m_master {};
    std::array<QPushButton*, 5> m_sync {};
    std::array<QLabel*, 5> m_deckSync {};
    std::array<QLabel*, 5> m_syncStatus {};
    std::array<QProgressBar*, 5> m_beat {};
    std::array<double, 5> m_baseBpm {0, 0, 0, 0, 0};
    // Spelled out because an empty initializer would start the pitches at 0.
    std::array<double, 5> m_pitch {1, 1, 1, 1, 1};
    std::array<std::array<QComboBox*, 4>, 2> m_sampleBoxes {};
    std::array<QCheckBox*, 2> m_samplerEnabled {};
    std::array<QCheckBox*, 2> m_samplerQuantization {};
    std::array<QComboBox*, 2> m_samplerQuantizationSize {};
    std::array<QCheckBox*, 2> m_slicer {};
    std::array<std::array<QPushButton*, 8>, 2> m_slices {};
    std::array<std::array<QPushButton*, 8>, 2> m_cueLoops {};
};

// Lets the pointer travel in a QVariant; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(DebugWindow*)
