// Text zone: the deck and engine state its tokens show, kept from engine messages.
#include "view/skin/textzone_view.h"

#include "core/TextHelpers.h"
#include "view/skin/CueList.h"
#include "view/skin/VariantValue.h"

#include <QLineEdit>
#include <QTimer>
#include <cmath>

namespace dj::view {

namespace {
using T = TFStringId;
}

void textzone_view::update_time_timedout()
{
    // Expanding the clock re-arms this timer; a clock of minutes repaints once a minute. The
    // check runs every second without waking the window's tick, so the zone repaints itself.
    if (showsTextOtherThanPainted()) {
        m_dirty = true;
        update();
    }
}

// A brief zone shows its text for one second after each call: start() restarts a running timer, so
// calls in quick succession keep the text up until 1000 ms after the last one. Other zones start
// no timer here and stay shown.
void textzone_view::set_show_text()
{
    if (m_brief)
        m_showTextTimer->start(1000);
    m_textShown = true;
}

// Only hides the text. The dirty flag makes the next tick repaint, and paintEvent then draws the
// background and stops before the text.
void textzone_view::show_text_timer_timeout()
{
    m_textShown = false;
    m_dirty = true;
}

// deckIndex counts from 0 and m_channel from 1, so index 0 belongs to channel 1. No dirty flag is
// set: repaint_if_needed expands tempo text on every tick and notices a change by itself.
void textzone_view::beat_changed(int deckIndex, int segment)
{
    if (m_channel == deckIndex + 1)
        m_segment = segment;
}

void textzone_view::received_audio_position_changed(AUDIOEnum, int deck, QVariant value)
{
    // The message's deck is only range-checked; the position read below is the one for m_channel.
    // Sampler zones, whose channel is deck * 1000 + sampler, are turned away here, which also
    // keeps the index into m_positions within 0 to 3.
    if (deck < 1 || deck > 4 || !m_positionGroup || m_channel < 1 || m_channel > 4)
        return;
    const auto pos = variantValue<AudioSongPos>(value);
    if (!pos)
        return;
    const double d = pos->deckPosition(m_channel);
    // The negated comparison also catches NaN, which a plain d < 0.0 would let through; isfinite
    // then drops infinity.
    if (!(d >= 0.0) || !std::isfinite(d))
        return;
    double& stored = m_positions[size_t(m_channel - 1)];
    // Only a move to another whole number counts: going from 12.2 to 12.9 repaints nothing,
    // reaching 13.0 does. deckReset stores -1, so a first position of 0.4 has floor 0, differs by
    // 1 and is taken.
    if (std::abs(std::floor(d) - std::floor(stored)) >= 1.0) {
        stored = std::floor(d);
        m_dirty = true;
    }
}

void textzone_view::received_audio_visual_changed(AUDIOEnum, int, QVariant value)
{
    if (const auto source = variantValue<VisualsSource>(value)) {
        if (source->engineLoad != m_engineLoad) {
            m_engineLoad = source->engineLoad;
            m_dirty = true;
        }
    }
}

// A message passes three stages: deckMessage and tapMessage when it is for this zone's own
// channel, then the switch for messages that matter whatever their deck, and last alertTail, which
// gets every message.
void textzone_view::received_audio_property_changed(AUDIOEnum property, int deck, QVariant value)
{
    const auto has = [this](T id) { return m_has[size_t(id)]; };
    if (deck == m_channel) {
        deckMessage(property, value);
        if (property == AUDIO_BPM_TAP_LISTEN || property == AUDIO_BPM_TAP)
            tapMessage(property, value);
    }

    switch (property) {
    case AUDIO_KEY_RESULTS:
        // Key results are matched by track path, not by deck, so results for a track that is no
        // longer loaded are dropped. deckReset and trackInformation set the path compared here.
        if (m_keyGroup)
            if (const auto results = variantValue<AUDIOKeyResults>(value))
                if (results->path == m_loadedPath) {
                    m_key = results->key;
                    m_dirty = true;
                }
        break;
    case AUDIO_PITCH:
        if (m_channel >= 1 && m_channel <= 4) {
            if (const auto info = variantValue<FullPitchInfo>(value)) {
                const FullPitchInfo::Block& block = info->blocks[size_t(m_channel)];
                // A rate of zero, NaN or infinity is stored as 1.0, the same neutral value
                // deckReset uses.
                m_rate = block.rate == 0.0 || !std::isfinite(block.rate) ? 1.0 : block.rate;
                m_tempo = block.tempo;
                m_pitch = float(block.pitchPercent);
                // The three values are stored even if the current line shows none of them, so a
                // click to another alternative finds them up to date. The tokens decide only the
                // repaint and the brief display.
                if (m_rateGroup || m_pitchGroup || m_tempoGroup) {
                    m_dirty = true;
                    set_show_text();
                }
            }
        }
        break;
    case AUDIO_BPM_RESULTS:
        if (const auto results = variantValue<AUDIOBPMResults>(value))
            bpmResults(*results);
        break;
    case AUDIO_SAMPLES:
        // A sampler zone listens to its parent deck: channel 2003 gives 2003 / 1000 = 2 and takes
        // messages of deck 2. A message whose deck equals m_channel was already handled in
        // deckMessage.
        if (deck != m_channel && m_channel / 1000 == deck && has(T::sample)) {
            if (const auto info = variantValue<AUDIODeckSamplersInfo>(value)) {
                m_samplers = *info;
                m_hasSamplers = !info->entries.isEmpty();
                m_dirty = true;
            }
        }
        break;
    case AUDIO_PITCH_RANGE:
        if (const auto index = variantValue<int>(value)) {
            // Out-of-range indexes are held at the ends, so 12 is stored as 9 and -1 as 0.
            m_pitchRange = std::clamp(*index, 0, 9);
            if (m_pitchGroup)
                m_dirty = true;
        }
        break;
    case AUDIO_ABLETON_LINK_STATE:
        if (has(T::link))
            if (const auto peers = variantValue<int>(value)) {
                m_linkPeers = *peers;
                m_dirty = true;
            }
        break;
    default:
        break;
    }
    alertTail(property, deck, value);
}

// Called only for messages of the zone's own channel. Some cases skip storing when the line lacks
// the token; others store regardless and let the token decide only the repaint. Keep the second
// form for values that other code may read or that a later line may show.
void textzone_view::deckMessage(AUDIOEnum property, const QVariant& value)
{
    const auto has = [this](T id) { return m_has[size_t(id)]; };
    switch (property) {
    case AUDIO_PROPERTY_1:
        if (has(T::Ptime) || has(T::time) || has(T::Pleft) || has(T::left))
            if (const auto length = variantValue<AUDIOLength>(value)) {
                m_length = length->length;
                m_dirty = true;
            }
        break;
    case AUDIO_CUE:
        if (const auto cue = variantValue<AudioCue>(value)) {
            storeCue(m_cues, *cue);
            m_dirty = true;
        }
        break;
    case AUDIO_CUE_REMOVED:
        if (const auto number = variantValue<int>(value)) {
            removeCue(m_cues, *number);
            m_dirty = true;
        }
        break;
    case AUDIO_ALL_CUES_REMOVED:
        m_cues.clear();
        m_dirty = true;
        break;
    case AUDIO_PROPERTY_8:
    case AUDIO_PROPERTY_9:
    case AUDIO_DECK_CLOSED:
        deckReset(property, value);
        break;
    case AUDIO_TRACK_INFO:
        if (const auto media = variantValue<AudioMediaInfo>(value))
            trackInformation(*media);
        break;
    case AUDIO_KEY:
        if (m_keyGroup)
            if (const auto prop = variantValue<AudioProp>(value)) {
                m_keyShift = float(prop->value);
                m_dirty = true;
            }
        break;
    case AUDIO_GAIN:
        if (const auto prop = variantValue<AudioProp>(value)) {
            m_gain = float(prop->value);
            // Or-ing keeps a repaint that is already pending; assigning has(...) alone would
            // cancel one requested by an earlier message.
            m_dirty = m_dirty || has(T::level);
        }
        break;
    case AUDIO_PROPERTY_39:
        if (const auto effects = variantValue<AUDIOEffects>(value))
            effectsMessage(*effects);
        break;
    case AUDIO_DOUBLE_EFFECTS:
        if (has(T::current_double_effect))
            if (const auto doubles = variantValue<AUDIODoubleEffects>(value)) {
                // Names are appended below, so the list must be emptied first or it would grow
                // with each message.
                m_doubleEffects.clear();
                for (const QString& name : doubles->names)
                    m_doubleEffects << shortString(name, 4);
                m_doubleEffect = doubles->selected;
                m_dirty = true;
            }
        break;
    case AUDIO_SAMPLES:
        if (has(T::sample))
            if (const auto info = variantValue<AUDIODeckSamplersInfo>(value)) {
                m_samplers = *info;
                m_hasSamplers = !info->entries.isEmpty();
                m_dirty = true;
            }
        break;
    case AUDIO_LOOP_INFO:
        if (const auto loop = variantValue<AUDIOLoop>(value))
            if (float(loop->beats) != m_loopLength && has(T::loop)) {
                m_loopLength = float(loop->beats);
                m_dirty = true;
            }
        break;
    case AUDIO_PROPERTY_87:
        if (const auto bend = variantValue<double>(value)) {
            m_bend = *bend;
            m_dirty = m_dirty || m_pitchGroup;
        }
        break;
    case AUDIO_EFFECT_BANK_WETNESS:
        if (m_channel == 1 || m_channel == 2)
            if (const auto status = variantValue<AUDIOEffectBankActivationStatus>(value)) {
                // One message carries both values, so the zone picks by channel; channels other
                // than 1 and 2 have no value in it.
                m_wetness = m_channel == 1 ? status->wetness0 : status->wetness1;
                m_dirty = m_dirty || has(T::wetness);
            }
        break;
    case AUDIO_PROPERTY_98:
        if (const auto amount = variantValue<int>(value)) {
            // Scales the integer to a fraction, so 16383 becomes 0.5 and 32766 becomes 1.0.
            m_macro = float(*amount) / 32766.0f;
            m_dirty = m_dirty || has(T::macro_amount);
        }
        break;
    case AUDIO_DECK_MODE:
        if (const auto mode = variantValue<int>(value))
            m_deckMode = *mode;
        break;
    case AUDIO_SLIP_MODE:
        if (const auto on = variantValue<bool>(value)) {
            m_slip = *on;
            m_dirty = m_dirty || has(T::slip_mode);
        }
        break;
    case AUDIO_PROPERTY_127:
        if (const auto tempo = variantValue<double>(value)) {
            m_tempo = *tempo;
            if (m_tempoGroup) {
                m_dirty = true;
                // The editor is a separate widget that repainting the zone does not refresh, so
                // its text is set here, with two decimals: 127.996 shows as 128.00.
                if (m_editable && m_editor)
                    m_editor->setText(QString::number(m_tempo, 'f', 2));
            }
        }
        break;
    case AUDIO_SAMPLER_QUANTIZATION_SIZE:
        if (const auto size = variantValue<double>(value)) {
            m_quantization = *size;
            m_dirty = m_dirty || has(T::qsampler);
        }
        break;
    case AUDIO_SAMPLER_PAGE:
        if (has(T::samplers_per_page))
            if (const auto pages = variantValue<SamplerPageInfo>(value)) {
                m_pages = *pages;
                // The page count is kept at 1 or more, even when the message reports none.
                m_pages.pages = std::max(1, m_pages.pages);
                m_dirty = true;
            }
        break;
    case AUDIO_BPM_WITH_LOOP_SIZE:
        // Stored without a dirty flag, since a zone with a tempo token has its text compared on
        // every tick.
        if (m_tempoGroup)
            if (const auto tempo = variantValue<double>(value))
                m_loopTempo = *tempo;
        break;
    default:
        break;
    }
}

// Shared by three messages. Everything tied to the previous track is reset first, then the branch
// sets loaded state, path and media. Results that arrive later are accepted only if they carry the
// path stored here.
void textzone_view::deckReset(AUDIOEnum property, const QVariant& value)
{
    m_loopLength = 4;
    m_positions.fill(-1.0);
    m_cues.clear();
    m_rate = 1.0;
    m_pitch = 0.0f;
    m_timeSignature = QStringLiteral("-");
    if (m_key > 24)
        m_key = -1;
    // The exact type test matters because toString() would also turn a number into text, and that
    // text would then be stored as the loaded path.
    const QString path = value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
    // This branch leaves m_media alone, so track information that is already stored survives,
    // while the other two branches replace it.
    if (property == AUDIO_PROPERTY_8) {
        m_loaded = true;
        m_loadedPath = path;
        m_length = 0.0;
    } else if (property == AUDIO_PROPERTY_9) {
        m_loaded = true;
        m_media = AudioMediaInfo();
        m_media.title = tr("Loading...");
        m_loadedPath = path;
        m_length = 0.0;
    } else {
        m_loaded = false;
        m_media = AudioMediaInfo();
        m_loadedPath.clear();
        m_length = 0.0;
    }
    if (!m_editable) {
        for (T id : {T::pitch, T::level, T::loop, T::Pcue, T::Ptocue, T::Pfromcue, T::Ptime, T::Pspent, T::Pleft,
                 T::pitchrange, T::timesignature, T::Pbpm, T::key, T::pkey, T::title})
            if (m_has[size_t(id)])
                m_dirty = true;
    } else if (m_tempoGroup && m_editor && !m_lines.isEmpty()) {
        // The line is expanded after all the resets above, so the editor gets the text of the new
        // state.
        m_editor->setText(parse_text(m_lines[m_current].text));
    }
}

void textzone_view::trackInformation(const AudioMediaInfo& media)
{
    m_media = media;
    // Media without a tempo keeps the tempo already held, along with the path it belongs to.
    if (media.bpm > 0) {
        m_tempo = media.bpm;
        m_tempoPath = media.path;
    }
    m_key = media.key;
    m_length = media.length;
    // Information that arrives while no track counts as loaded also marks the deck loaded. The
    // path set here lets key and tempo results for the same track through. An already loaded deck
    // keeps its path.
    if (!m_loaded && !media.path.isEmpty()) {
        m_loaded = true;
        m_loadedPath = media.path;
    }
    m_dirty = true;
}

void textzone_view::bpmResults(const AUDIOBPMResults& results)
{
    if (m_tempoGroup && results.path == m_loadedPath) {
        m_tempo = results.bpm;
        // Runs of consecutive beats with one tempo are the grid's segments.
        m_segments.clear();
        // The first beat always opens a segment, then each change of tempo does: beats of 120,
        // 120, 128, 128, 120 give the segments 120, 128, 120.
        for (qsizetype i = 0; i < results.beats.size(); ++i)
            if (i == 0 || results.beats[i].bpm != results.beats[i - 1].bpm)
                m_segments << results.beats[i].bpm;
        m_tempoPath = results.path;
        // -1 means no signature and shows as a dash; a value of 4 gives "4/8".
        m_timeSignature = results.timeSignature == -1 ? QStringLiteral("-")
                                                      : QString::number(results.timeSignature) + QStringLiteral("/8");
        m_dirty = true;
    }
    if (m_editable && m_tempoGroup && m_editor)
        m_editor->setText(tempoText(m_tempo));
}

void textzone_view::effectsMessage(const AUDIOEffects& effects)
{
    m_effects = effects;
    if (effects.effects.isEmpty())
        return;
    // An index outside the list leaves the previous name in place.
    if (effects.current >= 0 && effects.current < effects.effects.size())
        m_effectName = effects.effects[effects.current].name;
    if (m_has[size_t(T::effect)] || m_effectNameGroup)
        m_dirty = true;
    // Each slot maps through order to an effect: with order 4, 0, 2, slot 0 shows the first
    // parameter of effects[4]. The three peffect parameter ids must stay consecutive in
    // TFStringId, because slot is added to the first of them.
    for (int slot = 0; slot < 3; ++slot) {
        if (!m_has[size_t(int(T::peffect1_param1) + slot)] || slot >= effects.order.size())
            continue;
        const int position = effects.order[slot];
        if (position < 0 || position >= effects.effects.size())
            continue;
        m_paramValues[size_t(slot)] = effects.effects[position].params[0].uiValue;
        m_paramTexts[size_t(slot)] = effects.effects[position].params[0].text;
        m_dirty = true;
    }
}

} // namespace dj::view
