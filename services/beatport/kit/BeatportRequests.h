#pragma once

// Our requests to the service, one constant per operation. Paths lie below the API base
// ("https://" + "beatport-api-host" + "/v4"); "%1" is an id or page number in decimal.
namespace dj::beatport::kit::requests {

inline constexpr const char* kAuthorizePath = "/v4/auth/o/authorize";
inline constexpr const char* kApiPrefix = "/v4";
inline constexpr const char* kAccount = "/my/account/";
inline constexpr const char* kStreamLocation = "/catalog/tracks/%1/stream/";
inline constexpr const char* kTrack = "/catalog/tracks/%1/";
inline constexpr const char* kMyPlaylists = "/my/playlists/?page=%1";
inline constexpr const char* kMyPlaylistTracks = "/my/playlists/%1/tracks/?page=%2";
inline constexpr const char* kCreatePlaylist = "/my/playlists/";
inline constexpr const char* kPlaylist = "/my/playlists/%1/";
inline constexpr const char* kPlaylistTracksBulk = "/my/playlists/%1/tracks/bulk/";
inline constexpr const char* kCart = "/my/carts/default/";
inline constexpr const char* kCartTracks = "/my/carts/default/tracks/";
inline constexpr const char* kCartItem = "/my/carts/default/items/%1/";
inline constexpr const char* kQualities = "/my/streaming-quality/?available";
inline constexpr const char* kQuality = "/my/streaming-quality/";
// POST {"track_id", "deck", "position_ms"}: where a deck plays a streamed track.
inline constexpr const char* kPlaybackPosition = "/my/playback/position/";

} // namespace dj::beatport::kit::requests
