// The engine's stored deck choices: the auto-master flag and the pitch range index live in
// the settings store between runs; the general and slip cool-down settings reach the decks.
#include "audio/control/BassControl.h"

#include "audio/deck/BassStream.h"
#include "core/ConstantsTables.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"

namespace dj::audio {

namespace {
constexpr const char* kAutoMasterKey = "auto-master";
constexpr const char* kPitchRangeKey = "pitch-range";
} // namespace

void BassControl::loadDeckSettings()
{
    const settings_manager* store = settings_manager::instance();
    bool ok = false;
    const int autoMaster = store->get_property(SETTINGS_GENERAL, kAutoMasterKey).toInt(&ok);
    m_autoMaster = !ok || autoMaster != 0;
    const int range = store->get_property(SETTINGS_AUDIO, kPitchRangeKey).toInt(&ok);
    if (ok)
        m_pitchRangeIndex = std::clamp(range, 0, int(pitchRanges.size()) - 1);
}

void BassControl::storeDeckSettings() const
{
    settings_manager* store = settings_manager::instance();
    store->set_property(SETTINGS_GENERAL, kAutoMasterKey, m_autoMaster ? QStringLiteral("1") : QStringLiteral("0"));
}

void BassControl::storePitchRange(int index)
{
    settings_manager::instance()->set_property(SETTINGS_AUDIO, kPitchRangeKey, QString::number(index));
}

void BassControl::applyPitchRangeToDecks()
{
    const double range = pitchRanges[size_t(m_pitchRangeIndex)];
    for (int d = 1; d <= kDecks; ++d) {
        if (BassStream* s = stream(d)) {
            AudioProperty& p = s->pitchProperty();
            p.minimum = -range;
            p.maximum = range;
        }
    }
}

void BassControl::applyDeckSettingsToNewDecks()
{
    applyPitchRangeToDecks();
    const int cooldown = global_settings.deck.get().slipCooldown;
    for (int d = 1; d <= kDecks; ++d)
        if (BassStream* s = stream(d))
            s->setSlipCoolDownValue(cooldown);
}

void BassControl::relayDeckSettings(SettingsCategory_enum category)
{
    switch (category) {
    case SETTINGS_GENERAL:
        // Automix lines its next decks up on their start cues again (loaded, stopped decks only).
        if (m_automix)
            for (int d = 1; d <= kDecks; ++d)
                if (BassStream* s = stream(d))
                    s->goToStartCue();
        return;
    case SETTINGS_SLIP_COOLDOWN_CHANGED: {
        const int cooldown = global_settings.deck.get().slipCooldown;
        for (int d = 1; d <= kDecks; ++d)
            if (BassStream* s = stream(d))
                s->setSlipCoolDownValue(cooldown);
        return;
    }
    default:
        return;
    }
}

} // namespace dj::audio
