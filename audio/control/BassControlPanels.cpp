// The main window's panel switches: the engine keeps the shown flags and the layout row
// and answers each switch with the property the window follows.
#include "audio/control/BassControl.h"

namespace dj::audio {

bool BassControl::dispatchPanelAction(UIActionEnum action, const control_value& value)
{
    switch (action) {
    case toggle_fx_panel:
    case toggle_mixer_panel:
    case toggle_recording_panel: {
        const int panel = action == toggle_fx_panel ? 0 : (action == toggle_mixer_panel ? 1 : 2);
        bool& shown = m_panelsShown[size_t(panel)];
        shown = value.kind == CONTROL_AUTO ? !shown : value.number != 0.0;
        sendProperty(AUDIOEnum(int(AUDIO_PROPERTY_138) + panel), 0, shown);
        return true;
    }
    case show_layout_id: {
        // The row travels in the value's kind field.
        const int row = int(value.kind);
        if (row < 0 || row > 6)
            return true;
        m_layoutMode = row;
        sendProperty(AUDIO_PROPERTY_141, 0, row);
        return true;
    }
    case extend_browser:
        sendProperty(AUDIO_PROPERTY_92, 0, true);
        return true;
    default:
        return false;
    }
}

} // namespace dj::audio
