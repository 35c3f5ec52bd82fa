#pragma once

// The settings records held by dj::global_settings. Plain values, copied whole; the
// settings pages load and store them, the rest of the program reads the copies. Member
// initialisers are the defaults a missing key falls back to.
#include <QList>
#include <QMatrix4x4>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <limits>

namespace dj {

// Audio output parameters.
struct cfg_sound_params
{
    int32_t sampleRate = 44100; // "outputs-samplerate" (audio)
    int32_t reserved = 0; // copied and compared with the record, not interpreted
    int32_t latency = -1; // frames, "outputs-latency" (audio): 64 ... 1024; -1 not read yet
    bool flag = false; // cleared when the output parameters are read again

    friend bool operator==(const cfg_sound_params&, const cfg_sound_params&) = default;

    static constexpr std::array<int, 5> kLatencies {64, 128, 256, 512, 1024};
    // The latency step nearest to frames, the smaller one on a tie.
    static int snapLatency(int frames);
};

// General settings (category general unless noted).
struct cfg_gen
{
    enum BpmType : int32_t { BPM_LINEAR = 1, BPM_DYNAMIC = 2 }; // any value but 1 is dynamic

    int32_t maxFileSizeDecompression = 15; // "max-file-size-decompression", minutes; 30 always
    bool skinResizingFast = false; // "skin-resizing-fast"
    bool pitchReset = true; // "pitch-reset"
    bool eqReset = true; // "EQ-reset"
    bool fxReset = false; // "FX-reset"
    bool autoPitchMatching = false; // "auto-pitch-matching"
    bool autoHeadphones = true; // "auto-headphones"
    bool cpuOptimization = true; // "cpu-optimization"
    int32_t songEndAlert = 30; // "song-end-alert", seconds
    bool tonalityStandardNotation = false; // "tonality-standard-notation": false Open Key
    bool bpmHighPrecision = false; // "bpm-high-precision"
    bool autoCueFirstBeat = true; // "auto_cue_first_beat"
    bool stemsActivation = true; // "stems_activation"
    int32_t useControlToStems = 0; // "use_control_to_stems": 0 off, 1 slicer, 2 loop roll, 3 sampler
    bool analyzeStemsOnLoad = false; // "analyze_stems_on_load"
    bool instantStems = true; // "instant_stems"
    bool deckEqualizerEnabled = true; // no key
    bool loadDemoSongs = true; // "load_demo_songs"
    int32_t bpmRange = 3; // "bpm-range", row of the detection range table
    float snapSize = 1.0f; // "snap-size", beats; 0 off
    int32_t stemsIntraopThreads = 2; // "stems_intraop_threads"
    bool interfaceColorTheme = true; // "interface-color-theme": alternate palette
    bool lightColorTheme = false; // "light-color-theme"
    QMatrix4x4 waveformColors; // from "waveform-color-theme"; identity
    bool useIntroOutro = true; // "use_intro_outro"
    bool waveformsGain = true; // "waveforms-gain"
    bool segmentedVumeter = false; // "segmented-vumeter"
    bool showNotifications = true; // "show-notifications"
    bool recursivePlaylists = true; // "recursive-playlists"
    bool slipDisplay = true; // "slip-display"
    // Scratch algorithm parameters (no keys).
    float scratchFactor = 15.84f;
    int32_t minimumSamples = 3;
    int32_t maximumSamples = 3;
    int32_t idealTicks = 2109;
    float idealError = 0.01f;
    float scratchError = 0.21f;
    int32_t timeout = 5;
    float correctionError = 0.5f;
    int32_t correctionOffset = 50;
    QString partyUid; // "party-uid", filled by the store at start
    bool analytics = false; // "analytics": "1" only after the user opted in
    bool tracker = false; // "quvara-tracker": "1" only after the user opted in
    int32_t runCount = 0; // "run-count" (about), counted by the controller
    std::array<int32_t, 4> bpmType {BPM_LINEAR, BPM_LINEAR, BPM_LINEAR, BPM_LINEAR}; // decks 1-4
    bool halfGrid = true; // "half_grid"
    // "rating-email": marks the rating frame we write into tags; files carry it, so the
    // default never changes.
    static constexpr char kDefaultRatingEmail[] = "rating@quvara.app";
    QString ratingEmail = QString::fromLatin1(kDefaultRatingEmail);
    bool engineVariableTempo = false; // run-time flag of the engine

    friend bool operator==(const cfg_gen&, const cfg_gen&) = default;
};

// Mixer settings (category mixer; "magic_fade_pitch_reset" in general).
struct cfg_mixer
{
    enum crossfaderType_enum : int32_t { CROSSFADER_SLOPE = 0, CROSSFADER_CUT = 1 };

    bool crossfader_enabled = true;
    crossfaderType_enum crossfader_curve = CROSSFADER_SLOPE;
    bool hamster_enabled = false;
    int32_t eq_type = 0; // id of an equaliser profile
    int32_t master_headroom = 0; // dB: 0, -3, -6, -9, -12
    bool master_limiter = true;
    int32_t automix_fader_duration = 16; // beats: 0, 8, 16, 32, 64
    int32_t gain_lower_limit = 90;
    int32_t gain_upper_limit = 80;
    uint8_t unused1 = 5;
    uint8_t unused2 = 10;
    float crossfader_slope = 0.5f; // 0.006-0.594
    std::array<int32_t, 4> effects_slots {0, 0, 0, 0};
    bool magic_fade_pitch_reset = true;

    friend bool operator==(const cfg_mixer&, const cfg_mixer&) = default;
};

// Library browser settings (category browser).
struct cfg_browser
{
    bool globalSearch = false; // "global-search"
    bool showExplorer = true; // "show-explorer"
    bool showSoundLib = true; // "show-sound-lib"
    bool showPlaylists = true; // "show-playlists"
    bool showSampler = true; // "show-sampler"
    bool showRecordings = true; // "show-recordings"
    bool showItunes = true; // "show-itunes"
    bool showHistory = true; // "show-history"
    bool showDemos = true; // "show-demos"
    bool showSoundcloud = true; // "show-soundcloud"
    bool showTidal = true; // "show-tidal"
    bool showRb = true; // "show-rb"
    bool showSeratocrate = true; // "show-seratocrate"
    bool listCoverMode = false; // "list_cover_mode"
    // "demo-catalogue-endpoint": scheme, host and optional port of the demo catalogue
    // ("https://host:port"); empty sends no request.
    QString demoCatalogueEndpoint;
    int32_t trackCover = 2; // "track-cover": 0 local, 1 download, 2 nothing
    bool writeTags = true; // "write-tags"
    QString libraryPath; // "library-path"
    QString rbPath; // "rb-path", "/" separators
    QString seratocratePath; // "seratocrate-path"
    QString databasePath; // "database-path": the database FILE; see defaultDatabasePath
    QString selectionColor; // no key, set by the browser
    uint32_t preListenTime = 10; // "pre-listen-time", seconds: 2, 5, 10, 15
    bool showBeatport = true; // "show-beatport", mirrored to connect "BPT-enabled"
    // "cover-lookup-root", "cover-lookup-key": the album cover lookup service; empty sends
    // no lookup.
    QString coverLookupRoot;
    QString coverLookupKey;

    // User folder + "/Quvara.db".
    static QString defaultDatabasePath();

    friend bool operator==(const cfg_browser&, const cfg_browser&) = default;
};

// Deck settings; every key is stored in category general.
struct cfg_deck
{
    int32_t scratchSensitivity = 50; // "scratch-sensitivity"
    int32_t cueSensitivity = 50; // "cue-sensitivity"
    int32_t breakStartTime = 0; // "break-start-time", ms 0-8000
    int32_t breakStopTime = 640; // "break-stop-time", ms
    bool autoPitchRange = true; // "auto_pitch_range"
    bool lockCueOnScratch = false; // "lock-cue-on-scratch"
    bool softwareTakeoverEnabled = true; // "software_takeover_enabled"
    bool lockPlayingDeck = true; // "lock-playing-deck"
    bool deactivateSyncWhenLoaded = false; // "deactivate-SYNC-when-loaded"
    bool goToFirstCueOnLoad = true; // "go-to-to-first-cue-on-load"
    bool stopRewind = true; // "stop_rewind"
    bool beatSync = true; // "beat_sync"
    bool hotCueMode = true; // "hot_cue_mode" (gate)
    bool faderStart = false; // "fader_start"
    int32_t slipCooldown = 0; // "slip-cooldown", enum_SlipCoolDown

    friend bool operator==(const cfg_deck&, const cfg_deck&) = default;
};

// Recording and now-playing settings (recording keys in audio, now-playing keys in connect).
struct cfg_record
{
    double splitSizeKb = std::numeric_limits<double>::infinity(); // "record-file-size"
    QString directory; // "record-directory"; default records folder + "/Mix"
    bool directoryChanged = false; // "record-directory-changed"
    bool directMode = true; // "record-direct-mode" (the page's default is false)
    uint32_t bufferSizeMb = 200; // "record-buffer-size"
    QString encoderPath; // "record-encoder"
    uint32_t format = 1; // "record-format": 0 WAV, 1 MP3
    uint32_t bitrate = 320; // "record-bitrate"; 0 VBR
    uint32_t encodingQuality = 5; // "encoding-quality"
    bool outputEnabled = true; // "output-enabled"
    QString outputFormat = QStringLiteral("%TI% %DE% %AR% %AL%"); // "output-format"
    QString outputFile; // "output-file"; default user folder + "/playing.txt"

    // The record with the folder defaults filled in.
    static cfg_record withDefaults();
    // +inf is stored as this text.
    static constexpr const char* kUnlimitedSplitText = "9223372036854775808";

    friend bool operator==(const cfg_record&, const cfg_record&) = default;
};

// Streaming-service accounts (category connect). Tokens are not kept here in the clear on
// disk: the accounts page stores them through settings_manager's secret properties.
struct cfg_connect
{
    enum TidalQuality : int32_t { TIDAL_LOW = 0, TIDAL_HIGH = 1, TIDAL_LOSSLESS = 2 };

    QString scRefreshToken; // "SC-refresh"
    QString scUserId; // "SC-ID"
    QString scUserName; // "SC-userName"
    QString scAvatarUrl; // "SC-avatar-url"
    int32_t scConnected = 0; // no key
    int32_t defaultShareService = 0; // "default-share-service": 0 SoundCloud, 1 Mixcloud
    int32_t scGoPlus = 0; // no key
    TidalQuality tidalQuality = TIDAL_LOSSLESS; // "tidal-quality"
    QString tidalToken; // "tidal-token"

    friend bool operator==(const cfg_connect&, const cfg_connect&) = default;
};

// Visuals settings (category vjing).
struct cfg_vjing
{
    int32_t enable = 0; // non-zero on
    bool fxaa = false;
    bool vsync = true;
    int32_t mode = 0; // 1 lyrics, 2 video loops, 0 not chosen (read as animations)
    int32_t mix = 0; // 0 off, 1 faders, 2 crossfader
    int32_t background = 0;
    int32_t font = 0; // 0 "Baloo Paaji", 1 "Raleway"
    int32_t length = 16; // bars
    int32_t msaa = 1; // 1, 2, 4, 8, 16
    int32_t quality = 2; // 1 none, 2 low, 4 high
    // The defaults are built out of line: GCC's optimiser warns falsely about an inline
    // initialiser list of a QList in every constructor that copies this record.
    static QList<int> defaultEffects();
    static QList<int> defaultAnimations();
    QList<int> effects = defaultEffects(); // stored "," joined
    QList<int> animations = defaultAnimations();
    QStringList videos; // stored LF joined
    bool randomize = true;

    friend bool operator==(const cfg_vjing&, const cfg_vjing&) = default;
};

} // namespace dj

Q_DECLARE_METATYPE(dj::cfg_mixer)
Q_DECLARE_METATYPE(dj::cfg_mixer::crossfaderType_enum)
