#include "core/UIActionEnum.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dj {

namespace {

constexpr std::array<UIActionRow, UI_ACTION_COUNT> kActions = {{
    {UIActionEnum::nothing, 0, "nothing", ""},
    {UIActionEnum::close, 1, "close", ""},
    {UIActionEnum::minimize, 1, "minimize", ""},
    {UIActionEnum::maximize, 1, "maximize", ""},
    {UIActionEnum::full_screen, 1, "full_screen", ""},
    {UIActionEnum::about, 1, "about", ""},
    {UIActionEnum::browser_updateview, 2, "browser_updateview", ""},
    {UIActionEnum::browser_additem, 2, "browser_additem", ""},
    {UIActionEnum::browser_deleteitem, 2, "browser_deleteitem", "Delete favorite folder"},
    {UIActionEnum::browser_renameitem, 2, "browser_renameitem", ""},
    {UIActionEnum::play, 5, "play", ""},
    {UIActionEnum::pause, 5, "pause", ""},
    {UIActionEnum::stop, 5, "stop", ""},
    {UIActionEnum::sync, 4, "sync", ""},
    {UIActionEnum::sync_on, 4, "sync_on", ""},
    {UIActionEnum::play_pause, 5, "play_pause", ""},
    {UIActionEnum::play_live, 5, "play_live", ""},
    {UIActionEnum::cue_stop, 5, "cue_stop", ""},
    {UIActionEnum::cue_play, 5, "cue_play", ""},
    {UIActionEnum::mix, 2, "mix", ""},
    {UIActionEnum::mix_load, 2, "mix_load", ""},
    {UIActionEnum::select, 5, "select", ""},
    {UIActionEnum::master_volume, 3, "master_volume", ""},
    {UIActionEnum::headphone_volume, 3, "headphone_volume", ""},
    {UIActionEnum::headphone_mix, 3, "headphone_mix", ""},
    {UIActionEnum::headphone_cue, 3, "headphone_cue", ""},
    {UIActionEnum::mic_volume, 3, "mic_volume", ""},
    {UIActionEnum::mic_start, 3, "mic_start", ""},
    {UIActionEnum::mic_stop, 3, "mic_stop", ""},
    {UIActionEnum::mic_start_stop, 3, "mic_start_stop", ""},
    {UIActionEnum::pitch, 4, "pitch", ""},
    {UIActionEnum::pitch_reset, 4, "pitch_reset", ""},
    {UIActionEnum::pitch_bend, 4, "pitch_bend", ""},
    {UIActionEnum::pitch_bend_variable, 4, "pitch_bend_variable", ""},
    {UIActionEnum::pitch_range, 4, "pitch_range", ""},
    {UIActionEnum::crossfader, 3, "crossfader", ""},
    {UIActionEnum::level, 13, "level", ""},
    {UIActionEnum::level_left, 13, "level_left", ""},
    {UIActionEnum::level_right, 13, "level_right", ""},
    {UIActionEnum::gain, 3, "gain", ""},
    {UIActionEnum::bass, 3, "bass", ""},
    {UIActionEnum::kill_bass, 3, "kill_bass", ""},
    {UIActionEnum::bassfader, 3, "bassfader", ""},
    {UIActionEnum::medium, 3, "medium", ""},
    {UIActionEnum::kill_medium, 3, "kill_medium", ""},
    {UIActionEnum::mediumfader, 3, "mediumfader", ""},
    {UIActionEnum::high, 3, "high", ""},
    {UIActionEnum::kill_high, 3, "kill_high", ""},
    {UIActionEnum::highfader, 3, "highfader", ""},
    {UIActionEnum::action_49, 0, "action_49", ""},
    {UIActionEnum::action_50, 0, "action_50", ""},
    {UIActionEnum::settings, 1, "settings", ""},
    {UIActionEnum::effect_select, 7, "effect_select", ""},
    {UIActionEnum::loop, 9, "loop", ""},
    {UIActionEnum::loop_in, 9, "loop_in", ""},
    {UIActionEnum::loop_out, 9, "loop_out", ""},
    {UIActionEnum::loop_length, 9, "loop_length", ""},
    {UIActionEnum::loop_select, 9, "loop_select", ""},
    {UIActionEnum::loop_shift, 9, "loop_shift", ""},
    {UIActionEnum::loop_half, 9, "loop_half", ""},
    {UIActionEnum::loop_double, 9, "loop_double", ""},
    {UIActionEnum::loop_half_double, 9, "loop_half_double", ""},
    {UIActionEnum::set_cue, 5, "set_cue", ""},
    {UIActionEnum::goto_cue, 5, "goto_cue", ""},
    {UIActionEnum::delete_cue, 5, "delete_cue", ""},
    {UIActionEnum::song_pos, 5, "song_pos", ""},
    {UIActionEnum::scratch, 5, "scratch", ""},
    {UIActionEnum::scratch_touchwheel, 5, "scratch_touchwheel", ""},
    {UIActionEnum::round_bmp, 4, "round_bmp", ""},
    {UIActionEnum::in_use_dual, 5, "in_use_dual", ""},
    {UIActionEnum::spin_wheel, 5, "spin_wheel", ""},
    {UIActionEnum::stop_wheel, 5, "stop_wheel", ""},
    {UIActionEnum::play_wheel, 5, "play_wheel", ""},
    {UIActionEnum::start_time, 5, "start_time", ""},
    {UIActionEnum::stop_time, 5, "stop_time", ""},
    {UIActionEnum::skip_beat, 5, "skip_beat", ""},
    {UIActionEnum::zoom, 5, "zoom", ""},
    {UIActionEnum::seek, 5, "seek", ""},
    {UIActionEnum::seek_loop, 5, "seek_loop", ""},
    {UIActionEnum::edit_bpm, 4, "edit_bpm", ""},
    {UIActionEnum::automix, 2, "automix", ""},
    {UIActionEnum::automix_prepare_next, 2, "automix_prepare_next", ""},
    {UIActionEnum::record, 3, "record", ""},
    {UIActionEnum::record_cut, 3, "record_cut", ""},
    {UIActionEnum::loop_extract, 9, "loop_extract", ""},
    {UIActionEnum::loop_extract_single, 9, "loop_extract_single", ""},
    {UIActionEnum::toggle_effect, 7, "toggle_effect", ""},
    {UIActionEnum::toggle_effect_bank, 7, "toggle_effect_bank", ""},
    {UIActionEnum::action_88, 0, "action_88", ""},
    {UIActionEnum::sample_play, 11, "sample_play", ""},
    {UIActionEnum::sample_play_now, 11, "sample_play_now", ""},
    {UIActionEnum::sample_stop, 11, "sample_stop", ""},
    {UIActionEnum::sample_loop, 11, "sample_loop", ""},
    {UIActionEnum::sample_mode, 11, "sample_mode", ""},
    {UIActionEnum::sample_load, 11, "sample_load", ""},
    {UIActionEnum::sample_save, 11, "sample_save", ""},
    {UIActionEnum::sample_record, 11, "sample_record", ""},
    {UIActionEnum::sample_volume, 11, "sample_volume", ""},
    {UIActionEnum::sample_select, 11, "sample_select", ""},
    {UIActionEnum::sample_cell_config, 11, "sample_cell_config", ""},
    {UIActionEnum::sampler_default_type, 11, "sampler_default_type", ""},
    {UIActionEnum::show_popup_sample_select, 11, "show_popup_sample_select", ""},
    {UIActionEnum::show_popup_sample_load, 11, "show_popup_sample_load", ""},
    {UIActionEnum::load, 2, "load", "Load a file"},
    {UIActionEnum::track_not_ready, 5, "track_not_ready", ""},
    {UIActionEnum::track_ready, 5, "track_ready", ""},
    {UIActionEnum::key, 4, "key", ""},
    {UIActionEnum::key_shift, 4, "key_shift", ""},
    {UIActionEnum::toggle_keylock, 4, "toggle_keylock", ""},
    {UIActionEnum::refresh_ui, 1, "refresh_ui", ""},
    {UIActionEnum::get_media_info, 2, "get_media_info", ""},
    {UIActionEnum::hot_cue, 6, "hot_cue", ""},
    {UIActionEnum::set_cue_name, 6, "set_cue_name", ""},
    {UIActionEnum::set_cue_color, 6, "set_cue_color", ""},
    {UIActionEnum::set_effect_param1, 7, "set_effect_param1", ""},
    {UIActionEnum::set_effect_param2, 7, "set_effect_param2", ""},
    {UIActionEnum::set_effect_param3, 7, "set_effect_param3", ""},
    {UIActionEnum::set_effect_param4, 7, "set_effect_param4", ""},
    {UIActionEnum::set_effect_param5, 7, "set_effect_param5", ""},
    {UIActionEnum::set_limits_param1, 7, "set_limits_param1", ""},
    {UIActionEnum::set_limits_param2, 7, "set_limits_param2", ""},
    {UIActionEnum::set_wetness_lmits, 7, "set_wetness_lmits", ""},
    {UIActionEnum::reverse, 5, "reverse", ""},
    {UIActionEnum::set_crossfader_mode, 3, "set_crossfader_mode", ""},
    {UIActionEnum::set_crossfader_slope, 3, "set_crossfader_slope", ""},
    {UIActionEnum::pfl_select, 3, "pfl_select", ""},
    {UIActionEnum::crossfader_toggle_source_left, 3, "crossfader_toggle_source_left", ""},
    {UIActionEnum::crossfader_toggle_source_right, 3, "crossfader_toggle_source_right", ""},
    {UIActionEnum::crossfader_set_value_source_left, 3, "crossfader_set_value_source_left", ""},
    {UIActionEnum::crossfader_set_value_source_right, 3, "crossfader_set_value_source_right", ""},
    {UIActionEnum::database_error, 2, "database_error", ""},
    {UIActionEnum::browser_error, 2, "browser_error", "Sends errors from browser"},
    {UIActionEnum::drag2sample, 11, "drag2sample", ""},
    {UIActionEnum::resetBPM, 4, "resetBPM", ""},
    {UIActionEnum::moveGrid, 8, "moveGrid", ""},
    {UIActionEnum::midi_status, 1, "midi_status", ""},
    {UIActionEnum::scratch_mode, 5, "scratch_mode", ""},
    {UIActionEnum::browser_up_down, 2, "browser_up_down", ""},
    {UIActionEnum::browser_step_up_down, 2, "browser_step_up_down", ""},
    {UIActionEnum::browser_folder_files, 2, "browser_folder/files",
        "Toggles selection between tree and file view of the browser"},
    {UIActionEnum::browser_load_deck, 2, "browser_load_deck", ""},
    {UIActionEnum::set_crossfader_enabled, 3, "set_crossfader_enabled", ""},
    {UIActionEnum::action_142, 0, "action_142", ""},
    {UIActionEnum::double_bpm, 4, "double_bpm", ""},
    {UIActionEnum::divide_bpm, 4, "divide_bpm", ""},
    {UIActionEnum::modify_bpm, 4, "modify_bpm", ""},
    {UIActionEnum::track_beat, 13, "track_beat", ""},
    {UIActionEnum::track_speed, 13, "track_speed", ""},
    {UIActionEnum::track_phase, 13, "track_phase", ""},
    {UIActionEnum::condition_one, 10, "condition_one", ""},
    {UIActionEnum::condition_two, 10, "condition_two", ""},
    {UIActionEnum::condition_three, 10, "condition_three", ""},
    {UIActionEnum::condition_four, 10, "condition_four", ""},
    {UIActionEnum::condition_five, 10, "condition_five", ""},
    {UIActionEnum::condition_six, 10, "condition_six", ""},
    {UIActionEnum::condition_seven, 10, "condition_seven", ""},
    {UIActionEnum::condition_eight, 10, "condition_eight", ""},
    {UIActionEnum::midi_signal, 1, "midi_signal", ""},
    {UIActionEnum::snap_size, 5, "snap_size", ""},
    {UIActionEnum::arrow_pressed, 2, "arrow_pressed", ""},
    {UIActionEnum::database, 2, "database", "Track changed"},
    {UIActionEnum::action_161, 0, "action_161", ""},
    {UIActionEnum::action_162, 0, "action_162", ""},
    {UIActionEnum::action_163, 0, "action_163", ""},
    {UIActionEnum::action_164, 0, "action_164", ""},
    {UIActionEnum::action_165, 0, "action_165", ""},
    {UIActionEnum::browser_displayTracks_number_duration, 2, "browser_displayTracks_number_duration",
        "Displays the number of tracks in table and total duration"},
    {UIActionEnum::reset_first_beat_notPlaying, 8, "reset_first_beat_notPlaying", ""},
    {UIActionEnum::update_all_tracks_tables, 2, "update all tracks tables", "Update all tracks tables"},
    {UIActionEnum::update_tracks_indexes, 2, "update_tracks_indexes", ""},
    {UIActionEnum::extend_browser, 2, "extend_browser", ""},
    {UIActionEnum::bank_wetness, 7, "bank_wetness", ""},
    {UIActionEnum::shift_cue_panel, 5, "shift_cue_panel", ""},
    {UIActionEnum::set_recording_volume, 3, "set_recording_volume", ""},
    {UIActionEnum::action_174, 0, "action_174", ""},
    {UIActionEnum::enable_macro_fx_panel, 7, "enable_macro_fx_panel", ""},
    {UIActionEnum::disable_macro_fx_panel, 7, "disable_macro_fx_panel", ""},
    {UIActionEnum::toggle_macro_fx_panel, 7, "toggle_macro_fx_panel", ""},
    {UIActionEnum::set_macro_fx_amount, 7, "set_macro_fx_amount", ""},
    {UIActionEnum::set_pass_filter_amount, 7, "set_pass_filter_amount", ""},
    {UIActionEnum::toggle_pass_filter, 7, "toggle_pass_filter", ""},
    {UIActionEnum::loop_toggle, 9, "loop_toggle", ""},
    {UIActionEnum::loop_move_selection, 9, "loop_move_selection", ""},
    {UIActionEnum::toggle_key, 4, "toggle_key", ""},
    {UIActionEnum::loading_files, 2, "loading_files", "Loading files"},
    {UIActionEnum::scan_files_finished, 2, "scan_files_finished", ""},
    {UIActionEnum::tags_to_read_number, 2, "tags_to_read_number", "Tags To Read Number"},
    {UIActionEnum::browser_load_deck_or_expand, 2, "browser_load_deck_or_expand", ""},
    {UIActionEnum::browser_toggle_folder_or_files, 2, "browser_toggle_folder_or_files", ""},
    {UIActionEnum::browser_main_folders, 2, "browser_main_folders", ""},
    {UIActionEnum::BPM_tap_listen_toggle, 4, "BPM_tap_listen_toggle", ""},
    {UIActionEnum::BPM_tap, 4, "BPM_tap", ""},
    {UIActionEnum::slip_mode, 5, "slip_mode", ""},
    {UIActionEnum::deck_record, 5, "deck_record", ""},
    {UIActionEnum::automix_continue, 2, "automix_continue", ""},
    {UIActionEnum::file_prelisten, 2, "file_prelisten", "Prelisten track on master deck"},
    {UIActionEnum::sample_renamed, 2, "sample_renamed", "Not for mapping"},
    {UIActionEnum::action_197, 0, "action_197", ""},
    {UIActionEnum::encode_start, 1, "encode_start", ""},
    {UIActionEnum::led_jog, 13, "led_jog", ""},
    {UIActionEnum::led_pos, 13, "led_pos", ""},
    {UIActionEnum::magic_fade, 3, "magic_fade", ""},
    {UIActionEnum::song_end_time_alert, 13, "song_end_time_alert", ""},
    {UIActionEnum::mix_best_song, 2, "mix_best_song", ""},
    {UIActionEnum::load_best_song, 2, "load_best_song", ""},
    {UIActionEnum::toggle_deck_samplers, 11, "toggle_deck_samplers", ""},
    {UIActionEnum::toggle_quantization, 11, "toggle_quantization", ""},
    {UIActionEnum::sampler_quantization_size, 11, "sampler_quantization_size", ""},
    {UIActionEnum::toggle_sampler_quantization, 11, "toggle_sampler_quantization", ""},
    {UIActionEnum::toggle_slicer, 9, "toggle_slicer", ""},
    {UIActionEnum::toggle_fixed_slicer, 9, "toggle_fixed_slicer", ""},
    {UIActionEnum::loop_slice, 9, "loop_slice", ""},
    {UIActionEnum::slice_position, 9, "slice_position", ""},
    {UIActionEnum::cue_loop, 9, "cue_loop", ""},
    {UIActionEnum::toggle_auto_master, 3, "toggle_auto_master", ""},
    {UIActionEnum::toggle_snap, 5, "toggle_snap", ""},
    {UIActionEnum::sample_load_play, 11, "sample_load_play", ""},
    {UIActionEnum::save_sample_pack, 11, "save_sample_pack", ""},
    {UIActionEnum::sample_edit, 11, "sample_edit", ""},
    {UIActionEnum::smart_mix, 2, "smart_mix", ""},
    {UIActionEnum::show_track_tab, 1, "show_track_tab", ""},
    {UIActionEnum::show_macrofx_range, 7, "show_macrofx_range", ""},
    {UIActionEnum::toggle_fx_panel, 1, "toggle_fx_panel", ""},
    {UIActionEnum::toggle_mixer_panel, 1, "toggle_mixer_panel", ""},
    {UIActionEnum::toggle_recording_panel, 1, "toggle_recording_panel", ""},
    {UIActionEnum::show_layout_id, 1, "show_layout_id", ""},
    {UIActionEnum::set_deck_mode, 1, "set_deck_mode", ""},
    {UIActionEnum::show_grid_edit, 8, "show_grid_edit", ""},
    {UIActionEnum::autoloop, 9, "autoloop", ""},
    {UIActionEnum::set_number_of_sampler_pages, 11, "set_number_of_sampler_pages", ""},
    {UIActionEnum::set_current_sampler_page, 11, "set_current_sampler_page", ""},
    {UIActionEnum::set_next_sampler_page, 11, "set_next_sampler_page", ""},
    {UIActionEnum::action_232, 0, "action_232", ""},
    {UIActionEnum::loop_roll, 9, "loop_roll", ""},
    {UIActionEnum::toggle_autogain, 3, "toggle_autogain", ""},
    {UIActionEnum::set_autogain, 3, "set_autogain", ""},
    {UIActionEnum::undo_beatgrid, 8, "undo_beatgrid", ""},
    {UIActionEnum::toggle_ableton_link, 1, "toggle_ableton_link", ""},
    {UIActionEnum::show_assistant, 2, "show_assistant", ""},
    {UIActionEnum::show_prep_playlist, 2, "show_prep_playlist", ""},
    {UIActionEnum::set_energy_target, 2, "set_energy_target", ""},
    {UIActionEnum::send_energy, 2, "send_energy", ""},
    {UIActionEnum::send_energy_target, 2, "send_energy_target", ""},
    {UIActionEnum::action_243, 0, "action_243", ""},
    {UIActionEnum::action_244, 0, "action_244", ""},
    {UIActionEnum::action_245, 0, "action_245", ""},
    {UIActionEnum::action_246, 0, "action_246", ""},
    {UIActionEnum::action_247, 0, "action_247", ""},
    {UIActionEnum::browse_filter_fx, 7, "browse_filter_fx", ""},
    {UIActionEnum::toggle_filter_fx, 7, "toggle_filter_fx", ""},
    {UIActionEnum::link_mixers, 3, "link_mixers", ""},
    {UIActionEnum::loop_in_move, 9, "loop_in_move", ""},
    {UIActionEnum::loop_out_move, 9, "loop_out_move", ""},
    {UIActionEnum::toggle_saved_loop, 9, "toggle_saved_loop", ""},
    {UIActionEnum::toggle_stem, 5, "toggle_stem", ""},
    {UIActionEnum::stem_voice, 5, "stem_voice", ""},
    {UIActionEnum::stem_melody, 5, "stem_melody", ""},
    {UIActionEnum::stem_bass, 5, "stem_bass", ""},
    {UIActionEnum::stem_drum, 5, "stem_drum", ""},
    {UIActionEnum::stem_acapp, 5, "stem_acapp", ""},
    {UIActionEnum::stem_instru, 5, "stem_instru", ""},
    {UIActionEnum::action_261, 0, "action_261", ""},
    {UIActionEnum::shift, 1, "shift", ""},
    {UIActionEnum::action_263, 0, "action_263", ""},
    {UIActionEnum::action_264, 0, "action_264", ""},
    {UIActionEnum::active_slip, 5, "active_slip", ""},
    {UIActionEnum::slip_cooldown, 5, "slip_cooldown", ""},
    {UIActionEnum::slip_cooldown_value, 5, "slip_cooldown_value", ""},
    {UIActionEnum::action_268, 0, "action_268", ""},
    {UIActionEnum::BeatgridMode, 8, "BeatgridMode", ""},
    {UIActionEnum::MoveDownbeat, 8, "MoveDownbeat", ""},
    {UIActionEnum::Undo, 8, "Undo", ""},
    {UIActionEnum::AutoHotCue, 2, "AutoHotCue", "Auto Hot Cue"},
}};

constexpr std::array<const char*, UI_ACTION_GROUP_COUNT> kGroupNames = {
    "None",
    "Application",
    "Browser",
    "Mixer",
    "Pitch",
    "Decks",
    "Pads",
    "FX",
    "Beat grid edit",
    "Loop",
    "General",
    "Sampler",
    "Sequencer",
    "Output LED",
};

constexpr bool tableIsInOrder()
{
    for (size_t i = 0; i < kActions.size(); ++i) {
        if (static_cast<size_t>(kActions[i].id) != i)
            return false;
    }
    return true;
}
static_assert(tableIsInOrder(), "the action table is indexed by action number");

// Names are compared with blanks and double quotes dropped and case folded. Every table
// name is ASCII, so a text holding any other visible character cannot match; keys longer
// than any name cannot match either, and a fixed buffer holds the rest without allocating.
constexpr size_t kMaxKeyLength = 64;

struct FoldedKey
{
    std::array<char, kMaxKeyLength> chars {};
    size_t size = 0;
    bool matchable = true;

    std::string_view view() const { return {chars.data(), size}; }
};

FoldedKey foldKey(QStringView text)
{
    FoldedKey key;
    for (QChar qc : text) {
        char16_t c = qc.unicode();
        if (c < 0x80) {
            if (c == u' ' || c == u'"' || (c >= 0x09 && c <= 0x0d))
                continue;
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + (u'a' - u'A'));
            if (key.size == kMaxKeyLength) {
                key.matchable = false;
                break;
            }
            key.chars[key.size++] = static_cast<char>(c);
        } else if (!qc.isSpace()) {
            key.matchable = false;
            break;
        }
    }
    return key;
}

uint64_t hashKey(std::string_view key)
{
    uint64_t h = 14695981039346656037ull; // FNV-1a
    for (char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// Open-addressing index of the folded names, built once. Rows go in by number and a name
// that folds like an earlier one is skipped, so the lowest number wins.
class NameIndex
{
public:
    NameIndex()
    {
        m_slots.fill(-1);
        for (const UIActionRow& row : kActions) {
            const FoldedKey key = foldKey(QString::fromUtf8(row.name));
            const size_t id = static_cast<size_t>(row.id);
            m_keys[id].assign(key.view());
            size_t slot = hashKey(m_keys[id]) & kMask;
            bool duplicate = false;
            while (m_slots[slot] >= 0) {
                if (m_keys[static_cast<size_t>(m_slots[slot])] == m_keys[id]) {
                    duplicate = true;
                    break;
                }
                slot = (slot + 1) & kMask;
            }
            if (!duplicate)
                m_slots[slot] = static_cast<int16_t>(id);
        }
    }

    UIActionEnum find(std::string_view key) const
    {
        size_t slot = hashKey(key) & kMask;
        while (m_slots[slot] >= 0) {
            const size_t id = static_cast<size_t>(m_slots[slot]);
            if (m_keys[id] == key)
                return static_cast<UIActionEnum>(id);
            slot = (slot + 1) & kMask;
        }
        return UIActionEnum::nothing;
    }

private:
    static constexpr size_t kSlots = 1024; // a power of two, about a quarter full
    static constexpr size_t kMask = kSlots - 1;
    std::array<int16_t, kSlots> m_slots {};
    std::array<std::string, UI_ACTION_COUNT> m_keys;
};

const NameIndex& nameIndex()
{
    static const NameIndex index;
    return index;
}

} // namespace

std::span<const UIActionRow> actionTable()
{
    return kActions;
}

QString get_action_group_name(int group)
{
    if (group < 0 || group >= UI_ACTION_GROUP_COUNT)
        return {};
    return QString::fromUtf8(kGroupNames[static_cast<size_t>(group)]);
}

QString get_action_name(UIActionEnum action)
{
    if (!isValidAction(toInt(action)))
        return {};
    return QString::fromUtf8(kActions[static_cast<size_t>(action)].name);
}

QString get_action_help(UIActionEnum action)
{
    if (!isValidAction(toInt(action)))
        return {};
    return QString::fromUtf8(kActions[static_cast<size_t>(action)].help);
}

int get_action_group(UIActionEnum action)
{
    if (!isValidAction(toInt(action)))
        return ACTION_GROUP_NONE;
    return kActions[static_cast<size_t>(action)].group;
}

UIActionEnum get_action_id_by_name(const QString& name)
{
    const FoldedKey key = foldKey(name);
    if (!key.matchable || key.size == 0)
        return UIActionEnum::nothing;
    return nameIndex().find(key.view());
}

} // namespace dj
