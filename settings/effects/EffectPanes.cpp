/*
 * Ties filter types to the pane classes that edit them. One function makes 18 registrations for 13
 * pane classes, so several types share a pane.
 */
#include "settings/effects/EffectPanes.h"

#include "settings/effects/AgcPane.h"
#include "settings/effects/BitCrushPane.h"
#include "settings/effects/ChorusFlangerPane.h"
#include "settings/effects/DelayPane.h"
#include "settings/effects/DynamicsPane.h"
#include "settings/effects/GaterPane.h"
#include "settings/effects/LoopRollPane.h"
#include "settings/effects/NoisePane.h"
#include "settings/effects/ParamEqPane.h"
#include "settings/effects/PhaserPane.h"
#include "settings/effects/ResonancePane.h"
#include "settings/effects/ReverbPane.h"
#include "settings/effects/WahWahPane.h"

namespace dj::audio {

// A filter type left out here gets no pane from this function. A new one needs its header included
// above and a line of its own below.
void installEffectSettingsPanes()
{
    // The resonance, reverb and dynamics panes serve every type of their class.
    registerFilterPane<BitCrushPane>(ZPFilterType_BitCrush);
    // The shown panes take a plain ZPFilterBase&, so the compiler does not notice a pane paired
    // with the wrong type. Here the casts to ZPKitFilter would fail and the oscillator controls
    // would stay unfilled.
    registerFilterPane<ChorusFlangerPane>(ZPFilterType_ChorusFlanger);
    registerFilterPane<DelayPane>(ZPFilterType_Delay);
    // DynamicsPane reads the mode and the link through DynamicsFilterBase, so filters of both
    // types have to derive from it for those controls to be filled.
    registerFilterPane<DynamicsPane>(ZPFilterType_Dynamics);
    registerFilterPane<DynamicsPane>(ZPFilterType_MDynamics);
    registerFilterPane<ParamEqPane>(ZPFilterType_ParamEQ);
    registerFilterPane<PhaserPane>(ZPFilterType_Phaser);
    registerFilterPane<ResonancePane>(ZPFilterType_ResonanceLowPass);
    registerFilterPane<ResonancePane>(ZPFilterType_ResonanceHighPass);
    registerFilterPane<ReverbPane>(ZPFilterType_ReverbHighQuality);
    registerFilterPane<ReverbPane>(ZPFilterType_ReverbQuality);
    registerFilterPane<ReverbPane>(ZPFilterType_ReverbFast);
    registerFilterPane<ReverbPane>(ZPFilterType_ReverbFastest);
    registerFilterPane<AgcPane>(ZPFilterType_AGC);
    registerFilterPane<WahWahPane>(ZPFilterType_WahWah);
    registerFilterPane<LoopRollPane>(ZPFilterType_LoopRoll);
    registerFilterPane<GaterPane>(ZPFilterType_Gater);
    registerFilterPane<NoisePane>(ZPFilterType_Noise);
}

} // namespace dj::audio
