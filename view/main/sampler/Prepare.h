#pragma once

// Deck 1's preparation panel: large buttons for getting a track ready (hot cues, beat-grid
// tools, loops, beat jumps, cue, play, quantize) under a full-width overview of the track.
// The deck panel shows it in place of its own pages while the preparation layout is on.
#include <QWidget>

class QGridLayout;

namespace dj::view {

class HotCueButton;
class SvgView;
class textzone_bpm_editable_deck;

class Prepare : public QWidget
{
    Q_OBJECT

public:
    explicit Prepare(QWidget* parent);
    ~Prepare() override;

    // Grid mode caption and tempo field from deck 1's beat-grid kind.
    void updateMode();
    void addButton(HotCueButton* pad, int row, int column);

    textzone_bpm_editable_deck* tempoField() const { return m_bpm; }

private:
    QGridLayout* m_hotcue = nullptr;
    SvgView* m_mode = nullptr;
    textzone_bpm_editable_deck* m_bpm = nullptr;
};

} // namespace dj::view
