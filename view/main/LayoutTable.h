#pragma once

// The seven arrangements of the main window, in the order the layout selector lists them.
#include "core/ConstantsTables.h"
#include "core/DecksConfig.h"

#include <array>

namespace dj::view {

using LayoutRow = DeckLayoutRow;

inline constexpr int kLayoutRows = DECK_LAYOUT_COUNT;
inline constexpr int kBrowserRow = 5;
inline constexpr int kPrepareRow = DECK_LAYOUT_PREPARE;
inline const auto& kLayoutTable = deckLayoutTable;

// The row of a stored mode; unknown modes give row 0.
constexpr int layoutRowOfMode(int mode, bool hasSamplerDeck)
{
    switch (mode) {
    case DecksConfig::MODE_2H: return 0;
    case DecksConfig::MODE_2V: return 1;
    case DecksConfig::MODE_4H: return hasSamplerDeck ? 2 : 3;
    case DecksConfig::MODE_4V: return 4;
    case DecksConfig::MODE_2H_BROWSER:
    case DecksConfig::MODE_4H_BROWSER: return kBrowserRow;
    case DecksConfig::MODE_PREPARE: return kPrepareRow;
    default: return 0;
    }
}

// Height of the horizontal waveform strip for the number of decks that show a waveform.
constexpr int waveformStripHeight(int decksShowing)
{
    return decksShowing < 3 ? decksShowing * 95 : decksShowing * 72;
}

// Deck panel mode and sampler pages of a stored deck type; types outside the table count
// as a player.
struct DeckTypeMode
{
    int panelMode;
    int samplerPages;
};
constexpr DeckTypeMode deckTypeMode(int type)
{
    switch (type) {
    case DecksConfig::DECK_SAMPLER_4: return {1, 4};
    case DecksConfig::DECK_SAMPLER_8: return {1, 2};
    case DecksConfig::DECK_SAMPLER_16: return {1, 1};
    case DecksConfig::DECK_EXTERNAL: return {2, 0};
    case DecksConfig::DECK_DUAL_USE: return {3, 0};
    default: return {0, 0};
    }
}

} // namespace dj::view
