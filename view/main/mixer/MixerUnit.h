#pragma once

// One channel strip of the mixer: deck number with link buttons, gain with auto gain,
// three equaliser bands with kills, the filter with its two buttons, and below them the
// pre-listen button, the level meter and the volume fader.
#include <QWidget>

namespace dj::view {

class button_view;

class MixerUnit : public QWidget
{
    Q_OBJECT

public:
    MixerUnit(QWidget* parent, int deck);
    ~MixerUnit() override;

    int deck() const { return m_deck; }
    void showBandPass(bool visible);
    void showVolume(bool visible);
    void showLinkButtons(bool visible);
    // The fader, meter and pre-listen button act on this channel; the rest keep the deck.
    void setVolumeChannel(int channel);
    int volumeChannel() const { return m_volumeChannel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_deck;
    int m_volumeChannel;
    QWidget* m_bandPass = nullptr;
    QWidget* m_volume = nullptr;
    button_view* m_linkLeft = nullptr;
    button_view* m_linkRight = nullptr;
    button_view* m_pfl = nullptr;
    QWidget* m_meter = nullptr;
    QWidget* m_fader = nullptr;
};

} // namespace dj::view
