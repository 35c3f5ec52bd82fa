#pragma once

// The three tools of the browser's side panel (track suggestions, song information,
// preparation list) and the preparation list's drop button come from the track-tools
// subsystem, which registers a maker for each here. A tool without a maker leaves its button
// disabled.
#include "browser/AssistantTool.h"
#include "browser/SongInfoTool.h"

#include <QFont>
#include <QWidget>
#include <functional>

namespace dj::view {

struct SidePanelTools
{
    std::function<AssistantTool*(QWidget* parent, const QFont& font)> assistant;
    std::function<SongInfoTool*(QWidget* parent, const QFont& font)> songInfo;
    std::function<PrepPlaylistTool*(QWidget* parent, const QFont& font)> prepPlaylist;
    // The "Prep. Playlist" button; without it the browser makes a plain one.
    std::function<PrepDropButton*(QWidget* parent)> prepButton;

    // The makers in force; empty until the tools register.
    static SidePanelTools& registry();
};

} // namespace dj::view
