#pragma once

// What every deck is to the routing: a number, its crossfader sides, its pre-listen flag
// and its volume and fade, implemented by the deck.
#include "core/AudioProperty.h"

#include <cstdint>

enum cf_pos_enum : int32_t { CF_POS_LEFT = 0, CF_POS_RIGHT = 1 };

namespace dj::audio {

class Deck
{
public:
    virtual ~Deck() = default;

    virtual float getDeckVolume() = 0;
    virtual float getFade() = 0;
    virtual void setDeckVolume(float volume) = 0;
    virtual void applyFade(float fade) = 0;

    // What the engine's mixer controls hand every deck besides its fade. A deck without
    // the stage concerned ignores them (and applyEQFade answers false).
    // Headphone feed: share of the post-fader signal (0 = cue only) and headphone level.
    virtual void setHeadphoneTargets(float mix, float volume) { }
    // A band fader's factor for equaliser band 0 (low), 1 (mid) or 2 (high).
    virtual bool applyEQFade(float fade, int band) { return false; }
    // The crossfader-driven effect's amount: the other side's fade, 0 off a side.
    virtual void setMagicCrossfaderAmount(float amount) { }
    // The channel strip's equaliser, for the engine's actions and linked mixers: band 0
    // low, 1 mid, 2 high. A deck without an equaliser has no knob and refuses the rest.
    virtual AudioProperty* eqKnob(int band) { return nullptr; }
    virtual bool setEQKnob(int band, float value) { return false; }
    virtual bool isEQKilled(int band) const { return false; }
    virtual bool setEQKill(int band, bool on) { return false; }

    // Side 0 is the left side; every other value the right side.
    void setCFPos(cf_pos_enum side, bool assigned) { (side == CF_POS_LEFT ? m_leftSide : m_rightSide) = assigned; }
    bool getCFPos(cf_pos_enum side) const { return side == CF_POS_LEFT ? m_leftSide : m_rightSide; }

    bool m_prelisten = false;
    int32_t m_deckNumber = -1;

protected:
    bool m_leftSide = false;
    bool m_rightSide = false;
};

} // namespace dj::audio
