#pragma once

// Hands the browser and the skin the track tools: the sample-pack dialogs, the smart-playlist
// editor and the song-information panel. Installed before the main window is built.
void installTrackTools();
