#pragma once

// The three tools of the browser's side panel (track suggestions, song information,
// preparation list) come from the track-tools subsystem, which registers a maker for each
// here. A tool without a maker leaves its button disabled.
#include "browser/SongInfoTool.h"

#include <QFont>
#include <QWidget>
#include <functional>

namespace dj::view {

struct SidePanelTools
{
    using Maker = std::function<QWidget*(QWidget* parent, const QFont& font)>;
    Maker assistant;
    std::function<SongInfoTool*(QWidget* parent, const QFont& font)> songInfo;
    Maker prepPlaylist;

    // The makers in force; empty until the tools register.
    static SidePanelTools& registry();
};

} // namespace dj::view
