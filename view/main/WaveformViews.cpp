/*
 * Creates the decks' rhythm_view widgets and passes settings on to them, so that callers handle
 * them as plain QWidget pointers; a null or different widget is ignored by the cast.
 */
#include "view/main/WaveformViews.h"

#include "view/waveform/rhythm_view.h"

namespace dj::view {

QWidget* createDeckWaveformView(QWidget* parent, int deck)
{
    auto* view = new rhythm_view(parent,
        QStringLiteral("misc/d2_track_rhythm;") + QString::number(deck)
            + QStringLiteral(";Open Sans,-1,15,5,50,0,0,0,0,0;#FF0000;color;;;"),
        nullptr);
    // The deck number goes both into the descriptor above and into this name: deck 2 becomes
    // rhythm_view2.
    view->setObjectName(QStringLiteral("rhythm_view%1").arg(deck));
    return view;
}

void setWaveformVertical(QWidget* view, bool vertical)
{
    if (auto* rhythm = qobject_cast<rhythm_view*>(view))
        rhythm->setVerticalWaveform(vertical);
}

void updateWaveformStems(QWidget* view, bool stemsShown, bool deckInUse)
{
    if (auto* rhythm = qobject_cast<rhythm_view*>(view))
        rhythm->updateStems(stemsShown, deckInUse);
}

void updateWaveformMode(QWidget* view)
{
    if (auto* rhythm = qobject_cast<rhythm_view*>(view))
        rhythm->updateMode();
}

void hideWaveformIDs(QWidget* view)
{
    if (auto* rhythm = qobject_cast<rhythm_view*>(view))
        rhythm->hideIDs();
}

} // namespace dj::view
