#pragma once

// The sample editor: one slot of the sample pack editor's grid (name, colour, BPM and play
// type; the length is shown). It edits a copy and hands it back; it stores and sends nothing.
#include "core/AudioRecords.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SuperViewComboBox;

// One slot of the sample pack editor (not a sample of a pack, which is dj::SampleInfo).
struct SamplesInfo
{
    QString file;
    QString title;
    QString bpm;
    QString length;
    dj::SampleCellInfo cell;
    bool changed = false;
};

namespace dj {
// A BPM text that is a tempo a pack or a sample may store: a number from 40 to 300.
bool isSampleTempo(const QString& text);
} // namespace dj

class SampleInfoDialog : public QDialog
{
    Q_OBJECT

public:
    SampleInfoDialog(const SamplesInfo& info, QWidget* parent);
    ~SampleInfoDialog() override;

    SamplesInfo getSampleInfo() const { return m_info; }

    // The six play types, each labelled with its description; data = the dj::SampleType.
    static void fillPlayTypes(QComboBox* list);

    QLineEdit* titleEdit() const { return m_title; }
    QLineEdit* bpmEdit() const { return m_bpm; }
    QLabel* durationLabel() const { return m_duration; }
    SuperViewComboBox* colorList() const { return m_color; }
    SuperViewComboBox* typeList() const { return m_type; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }

public slots:
    void apply_info();
    void close_info();
    void onBPMtextChanged(const QString& text);
    void colorComboHighlight(int index);

private:
    void buildForm();
    void fillColors();

    QLineEdit* m_title = nullptr;
    QLineEdit* m_bpm = nullptr;
    QLabel* m_duration = nullptr;
    SuperViewComboBox* m_color = nullptr;
    SuperViewComboBox* m_type = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
    SamplesInfo m_info;
};
