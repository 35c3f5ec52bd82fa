#pragma once

// The sample-pack editor of a deck's sampler: the pack's tags and cover, the sampler
// quantisation and the default play type; "New Sample Pack" makes an empty pack.
#include "core/AudioRecords.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class SuperViewComboBox;

class SamplePackInfoDialog : public QDialog
{
    Q_OBJECT

public:
    SamplePackInfoDialog(const dj::AUDIOPackInfo& pack, const dj::AUDIODeckSamplersInfo& samplers, int deck,
        QWidget* parent);
    ~SamplePackInfoDialog() override;

    // The chosen quantisation in beats; 0 for "OFF".
    float getQuantizationSize() const;
    void moveDialog(QPoint point);

    void initTables();
    void fillTables();

signals:
    void send_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);

public slots:
    void apply_info();
    void close_info();
    void change_cover();
    void new_samplePack();

private:
    QPushButton* m_coverButton = nullptr;
    QTableWidget* m_songInfo = nullptr;
    QTableWidget* m_inner = nullptr;
    QTableWidgetItem* m_title = nullptr;
    QTableWidgetItem* m_artist = nullptr;
    QTableWidgetItem* m_album = nullptr;
    QLineEdit* m_bpm = nullptr;
    QLineEdit* m_year = nullptr;
    QTableWidgetItem* m_genre = nullptr;
    SuperViewComboBox* m_key = nullptr;
    SuperViewComboBox* m_quantization = nullptr;
    SuperViewComboBox* m_defaultType = nullptr;
    QPushButton* m_newPack = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
    dj::AUDIOPackInfo m_pack;
    dj::AUDIODeckSamplersInfo m_samplers;
    int m_deck = 0;
};
