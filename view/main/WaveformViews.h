#pragma once

// The main window's scrolling waveform views, one per deck, made and driven here only.
class QWidget;

namespace dj::view {

QWidget* createDeckWaveformView(QWidget* parent, int deck);
void setWaveformVertical(QWidget* view, bool vertical);
void updateWaveformStems(QWidget* view, bool stemsShown, bool deckInUse);
void updateWaveformMode(QWidget* view);
void hideWaveformIDs(QWidget* view);

} // namespace dj::view
