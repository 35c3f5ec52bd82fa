#pragma once

// The sample-pack editor of a deck's sampler: the pack's tags and cover, the sampler
// quantisation and the default play type; "New Sample Pack" makes an empty pack.
#include "core/AudioRecords.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "dbase/Track.h"

#include "tools/samplepack/SampleInfoDialog.h"

#include <QDialog>
#include <QPoint>
#include <array>
#include <functional>

class QGridLayout;
class QLineEdit;
class QMimeData;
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

    // The slot grid: sampler 0-3, slot 0-3.
    QPushButton* slotButton(int sampler, int slot) const { return m_slotButtons[size_t(sampler)][size_t(slot)]; }
    SamplesInfo slotInfo(int sampler, int slot) const { return m_slots[size_t(sampler)][size_t(slot)]; }
    // A valid colour as it is; an invalid one grey (77, or 178 in the light theme).
    static QColor verifyColor(QColor colour);
    // Writes the changed slots to the library and sends them to the engine (part of Ok).
    void apply_samples_changes();
    bool eventFilter(QObject* object, QEvent* event) override;
    // Runs a slot's drag (QDrag::exec in the program; tests deliver the drop themselves). It
    // owns the payload.
    using DragExecutor = std::function<void(QWidget* source, QMimeData* payload, const QPixmap& pixmap)>;
    static DragExecutor& dragExecutor();

signals:
    void send_ui_action(dj::UIActionEnum action, int channel, dj::control_value value);

public slots:
    void apply_info();
    void close_info();
    void change_cover();
    void new_samplePack();
    void editSample(QObject* object);

private:
    // The pack's cover on its button, or the no-cover picture.
    void showCover();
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
    // Marks an edited library record modified, gives it a beat grid, and queues it for saving.
    static void storeEditedTrack(const dj::dbase::TrackPtr& track);
    void buildSlotGrid(QGridLayout* grid);
    void fillSlotGrid();
    void showSlot(int sampler, int slot);
    bool findSlot(const QObject* object, int& sampler, int& slot) const;
    // Whether the pack's title or tags were typed over.
    bool tagsEdited() const;
    void startSlotDrag();
    bool dropOnSlot(QWidget* receiver, const QPoint& position);

    std::array<std::array<QPushButton*, 4>, 4> m_slotButtons {};
    std::array<std::array<SamplesInfo, 4>, 4> m_slots {};
    bool m_pressed = false;
    int m_sourceSampler = -1;
    int m_sourceSlot = -1;
    QPoint m_pressPosition;
    dj::AUDIOPackInfo m_pack;
    dj::AUDIODeckSamplersInfo m_samplers;
    int m_deck = 0;
};
