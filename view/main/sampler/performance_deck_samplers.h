#pragma once

// The sampler pad grid of one deck: four slots side by side, each a volume row above four
// pads. It routes the engine's sampler state to the pads, shows the rows of the current
// page and turns files, sample packs and a deck's loop dropped on it into actions. It
// watches drags for the whole application, so drops reach it through widgets on top.
#include "core/AUDIOEnum.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "view/main/skin/skin_families.h"
#include "view/skin/DJWidget.h"

#include <QHash>
#include <QStringList>
#include <QVariant>
#include <array>

class QDropEvent;

namespace dj::view {

class performance_sampler_cell;

DJ_SKIN_ELEMENT(
    textzone_sample_vol, skin_textzones, "0;default;1;VOL;#b3b3b3;Roboto,-1,12,5,50,0,0,0,0,0;0;0;center;48;10;0;0")
DJ_SKIN_ELEMENT(deck_sample_volume, skin_sliders,
    "deck/sampler/vol_slider;deck/sampler/thumb_vol;400;up;sample_volume;4001;0;0;horizontal;;;reset;")
DJ_SKIN_ELEMENT(sampler_loop_mode, skin_visuals, "deck/sampler/loop_mode;;1;custom;sample1_mode;0;;;")

// A pad's play button: press plays, double click stops, right click edits the sample.
class sample_play_button : public skin_buttons
{
public:
    explicit sample_play_button(QWidget* parent);
};

class performance_deck_samplers : public DJWidget
{
    Q_OBJECT

public:
    static constexpr int kSlots = 4;
    static constexpr int kRows = 4;

    performance_deck_samplers(int deck, QWidget* parent);
    ~performance_deck_samplers() override;

    void initConnections(GUIView* hub) override;
    void setChannel(int channel) override;
    void addSamplerWidgets();
    void setSamplerPageNumber(int page, int pages);
    void dropEvent(QDropEvent* event, QPoint globalPosition);

    int deck() const { return m_deck; }
    int pages() const { return m_pages; }
    int currentPage() const { return m_page; }
    int loadedIndex(int slot) const { return slot >= 1 && slot <= kSlots ? m_loaded[size_t(slot - 1)] : -1; }
    // slot and row count from 1; null outside the grid or before the pads exist.
    performance_sampler_cell* cell(int slot, int row) const;
    QWidget* playButton(int slot, int row) const;

public slots:
    void received_audio_property_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void received_audio_position_changed(dj::AUDIOEnum property, int channel, QVariant value);

signals:
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;

private:
    struct Column
    {
        QWidget* widget = nullptr;
        QWidget* border = nullptr;
        QWidget* volumeCaption = nullptr;
        QWidget* volume = nullptr;
        std::array<performance_sampler_cell*, kRows> cells {};
        std::array<QWidget*, kRows> buttons {};
        std::array<QWidget*, kRows> loopModes {};
    };
    Column buildColumn();
    void applyPage();

    int m_deck = 1;
    std::array<Column, kSlots> m_columns;
    std::array<QStringList, kSlots> m_paths;
    std::array<int, kSlots> m_loaded {-1, -1, -1, -1};
    QHash<QString, float> m_lengths;
    int m_pages = 1;
    int m_page = 0;
};

// The deck panel's grid.
class deckSampler : public performance_deck_samplers
{
    Q_OBJECT

public:
    explicit deckSampler(QWidget* parent)
        : performance_deck_samplers(3, parent)
    { }
};

} // namespace dj::view
