// Engine answers to the interface's panels and layout, the browser relays that controllers
// drive through the engine, the console conditions, and the actions that reach the engine
// only to be ignored.
#include "audio/control/BassControl.h"
#include "audio/control/ChannelResolver.h"

#include "audio/deck/BassStream.h"
#include "audio/deck/ITrackLibrary.h"
#include "core/ConsoleConditions.h"

namespace dj::audio {

namespace {
// Browser and assistant actions relayed to the views as a property with the same value.
AUDIOEnum relayedProperty(UIActionEnum action)
{
    switch (action) {
    case browser_up_down:
    case browser_step_up_down:
        return AUDIO_PROPERTY_71;
    case browser_folder_files:
        return AUDIO_PROPERTY_72;
    case browser_load_deck:
        return AUDIO_PROPERTY_73;
    case browser_load_deck_or_expand:
        return AUDIO_PROPERTY_108;
    case browser_toggle_folder_or_files:
        return AUDIO_PROPERTY_109;
    case browser_main_folders:
        return AUDIO_PROPERTY_110;
    case mix_best_song:
        return AUDIO_PROPERTY_125;
    case load_best_song:
        return AUDIO_PROPERTY_126;
    case show_assistant:
        return AUDIO_PROPERTY_147;
    case show_prep_playlist:
        return AUDIO_PROPERTY_148;
    case set_energy_target:
        return AUDIO_PROPERTY_149;
    default:
        return AUDIOEnum(0);
    }
}

// Answers true for actions that dispatchPanelAction reports as handled without doing anything.
// That check runs before its other branches, so a case added further down for an action listed
// here is not reached until the action is taken off this list.
bool ignoredOnPurpose(UIActionEnum action)
{
    switch (action) {
    case close:
    case minimize:
    case maximize:
    case full_screen:
    case about:
    case settings:
    case browser_updateview:
    case browser_additem:
    case browser_deleteitem:
    case browser_renameitem:
    case play_live:
    case level_left:
    case level_right:
    case start_time:
    case stop_time:
    case track_not_ready:
    case track_ready:
    case get_media_info:
    case database_error:
    case browser_error:
    case midi_status:
    case track_beat:
    case track_speed:
    case track_phase:
    case midi_signal:
    case arrow_pressed:
    case browser_displayTracks_number_duration:
    case update_all_tracks_tables:
    case loading_files:
    case led_jog:
    case led_pos:
    case song_end_time_alert:
    case shift:
    case Undo:
    case condition_five:
    case condition_six:
    case condition_seven:
    case condition_eight:
    case record_cut:
    case mic_start:
    case mic_stop:
    case mic_start_stop:
    case show_popup_sample_select:
    case show_popup_sample_load:
    case sample_edit:
        return true;
    default:
        return false;
    }
}
} // namespace

// Reads the track's record again from each matching deck's own library and hands it to that deck.
// The match is an exact comparison of paths, so a file loaded on two decks is refreshed on both,
// and a path spelled differently refreshes neither.
void BassControl::refreshDecksFromDatabase(const QString& path)
{
    // Without this an empty path would match a loaded track whose own path is empty.
    if (path.isEmpty())
        return;
    for (int d = 1; d <= kDecks; ++d) {
        BassStream* s = stream(d);
        if (!s || !s->isTrackLoaded() || s->loadedTrack().media.path != path || !s->trackLibrary())
            continue;
        dj::AUDIOTrackInfo info;
        if (s->trackLibrary()->GetMediaInfo(path, info)) {
            // The path is set after the lookup, so the record carries the one the deck was matched
            // on, whatever the library filled in.
            info.media.path = path;
            s->databaseTagChanged(info);
        }
    }
}

// True means the action belongs here, even when its value or channel was out of range and nothing
// happened; false is left for actions that no branch knows.
bool BassControl::dispatchPanelAction(UIActionEnum action, int channel, control_value& value)
{
    if (ignoredOnPurpose(action))
        return true;
    if (const AUDIOEnum relay = relayedProperty(action); relay != AUDIOEnum(0)) {
        // Channel 0 is the browser's own: controllers and the keyboard browse on it.
        if (channel >= 0 && channel <= kDecks)
            sendProperty(relay, channel, QVariant::fromValue(value));
        // A channel outside 0 to kDecks sends nothing but still counts as handled.
        return true;
    }
    switch (action) {
    // The library's import counts, for the status line: files found by the walk, the walk's
    // end, and files whose tags remain to be read (channel 0, the number as the value's text).
    case update_tracks_indexes:
        // Text that is not a number is sent as 0.
        sendProperty(AUDIO_PROPERTY_88, 0, value.text.toInt());
        return true;
    case scan_files_finished:
        sendProperty(AUDIO_PROPERTY_106, 0, true);
        return true;
    case tags_to_read_number:
        sendProperty(AUDIO_PROPERTY_107, 0, value.text.toInt());
        return true;
    case toggle_fx_panel:
    case toggle_mixer_panel:
    case toggle_recording_panel: {
        // The index picks both the stored flag and the property, so the properties for effects,
        // mixer and recording must stay consecutive: the recording panel is 2, giving m_panels[2]
        // and AUDIO_PROPERTY_138 + 2.
        const int panel = action == toggle_fx_panel ? 0 : action == toggle_mixer_panel ? 1 : 2;
        bool& flag = m_panels[size_t(panel)];
        // CONTROL_AUTO flips the stored flag; for other kinds the number decides, with 0 turning
        // it off.
        flag = value.kind == CONTROL_AUTO ? !flag : value.number != 0.0;
        sendProperty(AUDIOEnum(AUDIO_PROPERTY_138 + panel), 0, flag);
        return true;
    }
    case show_layout_id: {
        // The layout row travels in the value's kind, not in its number; rows outside 0 to 6
        // change nothing.
        const int row = int(value.kind);
        if (row < 0 || row > 6)
            return true;
        // Row 6 puts the decks in prepare and the other rows take them out. The property is sent
        // last, after the layout, the decks and the monitor volumes are updated.
        setLayoutMode(row);
        for (int d = 1; d <= kDecks; ++d)
            if (BassStream* s = stream(d))
                s->setPrepare(row == 6);
        UpdateMonitorVolumes();
        sendProperty(AUDIO_PROPERTY_141, 0, row);
        return true;
    }
    case extend_browser:
        sendProperty(AUDIO_PROPERTY_92, channel, 0);
        return true;
    case zoom: {
        // Channel 0 is the zoom buttons beside the waveforms (and the keyboard's + and -):
        // every deck's waveform zooms together.
        const ResolvedChannel target = resolveChannel(ChannelClass::DeckOrAll, channel, m_deckState);
        for (int d = 1; d <= kDecks; ++d)
            if (target.target == ResolvedChannel::AllDecks || (target.target == ResolvedChannel::Deck && target.deck == d))
                if (BassStream* s = stream(d))
                    s->setWaveformZoomLevel(value);
        return true;
    }
    case condition_one:
    case condition_two:
    case condition_three:
    case condition_four: {
        // Relies on the four condition actions being consecutive: condition_three gives n = 3,
        // slot index 2 and AUDIO_PROPERTY_73 + 3. AUDIO_PROPERTY_73 itself is the relay of
        // browser_load_deck, so n must start at 1.
        const int n = int(action) - int(condition_one) + 1;
        Console_conditions& conditions = consoleConditions();
        bool set = false;
        {
            // The lock covers only the change of the slot; the property is sent after its release.
            QMutexLocker lock(&conditions.mutex);
            int& slot = conditions.values[size_t(n - 1)];
            // A slot of -1 means off. Release turns it off, and a reset press switches between off
            // and 1. Another press stores its number or, if that number is already there, clears
            // it: 3 pressed on a slot holding 5 stores 3, and pressed again gives -1.
            if (!value.pressed)
                slot = -1;
            else if (value.kind == CONTROL_RESET)
                slot = slot < 0 ? 1 : -1;
            else
                slot = slot == int(value.number) ? -1 : int(value.number);
            // Zero is a valid condition value and counts as set.
            set = slot >= 0;
        }
        sendProperty(AUDIOEnum(AUDIO_PROPERTY_73 + n), 0, set);
        return true;
    }
    case AutoHotCue:
        refreshDecksFromDatabase(value.text);
        return true;
    default:
        return false;
    }
}

} // namespace dj::audio
