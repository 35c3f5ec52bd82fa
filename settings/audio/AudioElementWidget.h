#pragma once

// One line of the Output or Input list of the audio page: which signal goes to (or comes
// from) which channel or channel pair of a device. Writes its changes straight into the
// page's element list, where it finds its element by equality with its own copy.
#include "audio/engine/AudioElement.h"

#include <QComboBox>
#include <QWidget>
#include <vector>

class QFrame;
class QSpacerItem;
class SvgButton;

namespace dj::audio {

class AudioElementWidget : public QWidget
{
    Q_OBJECT

public:
    // The page shows the rows' info texts; the parent is the list the row sits in.
    AudioElementWidget(
        std::vector<AudioElement>* elements, AudioElement* element, bool input, QWidget* page, QWidget* parent);
    ~AudioElementWidget() override;

    // Points the row at another element of the same direction: a rebuilt list reuses its
    // rows instead of making new ones.
    void rebind(std::vector<AudioElement>* elements, AudioElement* element);
    bool isInputRow() const { return m_input; }

    void UpdateUI();
    void PopulateComboType();
    void PopulateComboMonoType();
    void PopulateComboChannel();

    const AudioElement& element() const { return m_copy; }
    QComboBox* typeBox() { return &m_type; }
    QComboBox* monoTypeBox() { return &m_monoType; }
    QComboBox* channelBox() { return &m_channel; }
    SvgButton* deleteButton() const { return m_delete; }

signals:
    void signal_delete_audio_element_widget(dj::audio::AudioElementWidget* row);

public slots:
    void on_comboType_changed(int row);
    void on_comboMonoType_changed(int row);
    void on_comboChannel_changed(int row);
    void on_btnDelete();

private:
    void SetupUI();
    AudioElement* findElement() const;
    void applyChange(int row, const QComboBox& box, void (*set)(AudioElement&, int));

    AudioElement m_copy;
    std::vector<AudioElement>* m_elements;
    QComboBox m_type;
    QComboBox m_monoType;
    QComboBox m_channel;
    SvgButton* m_delete = nullptr;
    QFrame* m_line = nullptr;
    QSpacerItem* m_spacerLeft = nullptr;
    QSpacerItem* m_spacerA = nullptr;
    QSpacerItem* m_spacerB = nullptr;
    QSpacerItem* m_spacerC = nullptr;
    bool m_populating = false;
    bool m_input = false;
};

} // namespace dj::audio
