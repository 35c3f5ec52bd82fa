/*
 * Builds the rich-text help for each help id and translates it on request. An entry is a list of
 * fragments, mixing markup with plain sentences, so that each sentence is looked up in the
 * translations on its own and the markup stays out of the translators' way. The fixed entries are
 * built once and kept; the help-mode entry is rebuilt on each call because its links come from the
 * settings. A lookup by id goes through the whole map, then joins the translated fragments in
 * order with nothing between them.
 */
#include "view/skin/HelpTexts.h"

#include "core/settings_manager.h"

#include <QCoreApplication>

namespace dj::view {

namespace {

// Only the opening tag: each entry that starts with it has to add its own closing fragment after
// the title. Both markup constants are built when the program starts, so a call to helpTexts()
// from another file's static initialiser could find them still empty and keep them that way in the
// fixed table.
const QString kH3 = QStringLiteral("<h3 align=\"center\">");
// Subheading inside an entry, with its own margins; the tip in hSetFirstBeat is the one place that
// uses it, and it closes the tag itself.
const QString kH4 = QStringLiteral("<h4 style=\"margin-top: 0.33em; margin-bottom: 0.33em;\">");

// The help-mode text: its links are settings, left out while empty.
QStringList helpModeFragments()
{
    // Six fragments are present whatever the settings hold. Each link that is set adds four more:
    // a line break, the opening anchor, the label and the closing anchor. With two of the three
    // links set the list therefore has 6 + 2 * 4 = 14 fragments.
    QStringList fragments {kH3, QStringLiteral("HELP MODE"), QStringLiteral("</h3>"),
        QStringLiteral("Enable or Disable Help Mode."), QStringLiteral("<br>"),
        QStringLiteral("Follow us to hear about new features and learning content.")};
    // Each row pairs a settings key with the label shown for it, and the row order is the order on
    // screen. The label is also the source text for its translation, so rewording it needs a
    // matching change in the translations.
    static const char* const kLinks[][2]
        = {{"help-social-url", "Social pages"}, {"help-website-url", "Web site"}, {"help-manual-url", "Online manual"}};
    for (const auto& link : kLinks) {
        // Read on every call rather than kept, so a link changed in the settings shows up the next
        // time the text is built.
        const QString url = settings_manager::instance()->get_property(SETTINGS_ABOUT, QString::fromLatin1(link[0]));
        // Skipping before anything is appended drops the line break together with the link, so an
        // unset link leaves no blank line behind.
        if (url.isEmpty())
            continue;
        // The address is escaped because it lands inside a quoted attribute: a raw quote would end
        // the attribute early, and an ampersand between query parameters has to become an entity.
        // It is filled in by a single arg() call, so percent signs within the address, as in an
        // encoded space, are not taken for further placeholders. The label stays a fragment of its
        // own because the anchor holds a run-time address, which would keep a combined fragment
        // from matching a fixed translation key.
        fragments << QStringLiteral("<br>")
                  << QStringLiteral("<a style=\"color: #ffffff; text-decoration: underline;\" href=\"%1\">")
                         .arg(url.toHtmlEscaped())
                  << QString::fromLatin1(link[1]) << QStringLiteral("</a>");
    }
    return fragments;
}

} // namespace

// Returns the source fragments, not yet translated, for every id including hHelpMode. The result
// is the caller's own copy, so changing it does not touch the kept table.
QMap<QString, QStringList> helpTexts()
{
    // Built on the first call and constant from then on. The fragments hold source texts, not
    // translations, so the table stays valid when the language changes. Each fragment is a lookup
    // key as a whole, spaces and punctuation included. Fragments are joined without separators, so
    // a sentence that continues after bold text carries its own leading space, as in hHotcue after
    // "Right click". Two literals in a row without a comma, as in hLoop, form one fragment and one
    // key; a comma between them would split the sentence into two keys.
    static const QMap<QString, QStringList> texts {
        {QStringLiteral("hNavigation"),
            {kH3, QStringLiteral("NAVIGATION"), QStringLiteral("</h3>"),
                QStringLiteral("Load next or previous track")}},
        {QStringLiteral("hFulltrack"),
            {kH3, QStringLiteral("GLOBAL WAVEFORM"), QStringLiteral("</h3>"),
                QStringLiteral("The whole track at a glance."), QStringLiteral("<br>"),
                QStringLiteral("Click anywhere to jump there.")}},
        {QStringLiteral("hHotcue"),
            {kH3, QStringLiteral("HOTCUE :"), QStringLiteral("</h3>"),
                QStringLiteral("Set a hot cue with a click on an empty pad, jump to it with a click on a set pad."),
                QStringLiteral("<br>"), QStringLiteral("<b>"), QStringLiteral("Right click"), QStringLiteral("</b>"),
                QStringLiteral(" opens the pad's menu to rename or delete the cue.")}},
        {QStringLiteral("hBeatgrid"),
            {kH3, QStringLiteral("BEAT GRID"), QStringLiteral("</h3>"),
                QStringLiteral("Shows the beats the analysis found."), QStringLiteral("<br>"),
                QStringLiteral("Use the grid tools to move, shrink or expand the grid until it sits on the music.")}},
        {QStringLiteral("hLoop"),
            {kH3, QStringLiteral("LOOPS"), QStringLiteral("</h3>"),
                QStringLiteral("Set a loop of the chosen length in beats, halve or double it, or set its start and end "
                               "by hand.")}},
        {QStringLiteral("hBeatjump"),
            {kH3, QStringLiteral("BEATJUMP"), QStringLiteral("</h3>"),
                QStringLiteral("Jump backward or forward by the chosen number of beats, staying on the beat.")}},
        {QStringLiteral("hLayoutSelection"),
            {kH3, QStringLiteral("LAYOUT SELECTION"), QStringLiteral("</h3>"),
                QStringLiteral("Choose how many decks are shown and where the waveforms sit.")}},
        {QStringLiteral("hFxPanelSwitch"),
            {kH3, QStringLiteral("FX PANEL SWITCH"), QStringLiteral("</h3>"),
                QStringLiteral("Show or hide the effects panel.")}},
        {QStringLiteral("hMixerPanelSwitch"),
            {kH3, QStringLiteral("MIXER PANEL SWITCH"), QStringLiteral("</h3>"),
                QStringLiteral("Show or hide the mixer panel.")}},
        {QStringLiteral("hRecordPanelSwitch"),
            {kH3, QStringLiteral("RECORD PANEL SWITCH"), QStringLiteral("</h3>"),
                QStringLiteral("Show or hide the recording panel.")}},
        {QStringLiteral("hAbletonLink"),
            {kH3, QStringLiteral("ABLETON LINK"), QStringLiteral("</h3>"),
                QStringLiteral("Share the tempo with other music programs on the local network."),
                QStringLiteral("<br>"), QStringLiteral("The number shows how many peers are connected.")}},
        {QStringLiteral("hMasterLevelOutput"),
            {kH3, QStringLiteral("MASTER LEVEL OUTPUT"), QStringLiteral("</h3>"),
                QStringLiteral("The level of the master output."), QStringLiteral("<br>"),
                QStringLiteral("Keep it out of the red to avoid distortion.")}},
        {QStringLiteral("hMidiControl"),
            {kH3, QStringLiteral("MIDI CONTROL"), QStringLiteral("</h3>"),
                QStringLiteral("Shows the connected controllers and opens their settings.")}},
        {QStringLiteral("hBatteryLevelStatus"),
            {kH3, QStringLiteral("BATTERY LEVEL STATUS"), QStringLiteral("</h3>"),
                QStringLiteral("The charge left in the computer's battery.")}},
        {QStringLiteral("hAudioCpuLoadMeter"),
            {kH3, QStringLiteral("AUDIO CPU LOAD METER"), QStringLiteral("</h3>"),
                QStringLiteral("How much of the available time the audio engine needs."), QStringLiteral("<br>"),
                QStringLiteral("When it runs high, the display slows down to leave time to the audio.")}},
        {QStringLiteral("hSettings"),
            {kH3, QStringLiteral("SETTINGS"), QStringLiteral("</h3>"),
                QStringLiteral("Open the settings: audio outputs, controllers, library, recording and more.")}},
        {QStringLiteral("hEffectsRack"),
            {kH3, QStringLiteral("EFFECTS RACK"), QStringLiteral("</h3>"),
                QStringLiteral("Choose an effect for each slot, switch it on and set how much of it is heard.")}},
        {QStringLiteral("hHHighResolutionWaveforms"),
            {kH3, QStringLiteral("HIGH RESOLUTION WAVEFORMS"), QStringLiteral("</h3>"),
                QStringLiteral("Zoomed waveforms of the decks, with beats, cues and loops."), QStringLiteral("<br>"),
                QStringLiteral("Drag to scratch, use the wheel to zoom.")}},
        {QStringLiteral("hVHighResolutionWaveforms"),
            {kH3, QStringLiteral("HIGH RESOLUTION WAVEFORMS"), QStringLiteral("</h3>"),
                QStringLiteral("Zoomed waveforms of the decks, with beats, cues and loops."), QStringLiteral("<br>"),
                QStringLiteral("Drag to scratch, use the wheel to zoom.")}},
        {QStringLiteral("hDeckSelection"),
            {kH3, QStringLiteral("DECK SELECTION"), QStringLiteral("</h3>"),
                QStringLiteral("Choose which decks the controls act on.")}},
        {QStringLiteral("hDeckHeading"),
            {kH3, QStringLiteral("DECK HEADING"), QStringLiteral("</h3>"),
                QStringLiteral("Title, artist, tempo and time of the loaded track.")}},
        {QStringLiteral("hMusicalKey"),
            {kH3, QStringLiteral("MUSICAL KEY"), QStringLiteral("</h3>"),
                QStringLiteral("The key of the track; shift it up or down, or match it to the other deck.")}},
        {QStringLiteral("hSynchronizationArea"),
            {kH3, QStringLiteral("SYNCHRONIZATION AREA"), QStringLiteral("</h3>"),
                QStringLiteral("Match the tempo and beats of this deck to the master deck.")}},
        {QStringLiteral("hGlobalWaveform"),
            {kH3, QStringLiteral("GLOBAL WAVEFORM"), QStringLiteral("</h3>"),
                QStringLiteral("The whole track; click to jump, the marks show the cues.")}},
        {QStringLiteral("hVirtualJog"),
            {kH3, QStringLiteral("VIRTUAL JOG"), QStringLiteral("</h3>"),
                QStringLiteral("Drag to scratch or nudge the track.")}},
        {QStringLiteral("hKeylockSlipQuantize"),
            {kH3, QStringLiteral("KEYLOCK - SLIP - QUANTIZE"), QStringLiteral("</h3>"), QStringLiteral("<b>"),
                QStringLiteral("Keylock"), QStringLiteral("</b>"),
                QStringLiteral(" keeps the key when the tempo changes. "), QStringLiteral("<b>"),
                QStringLiteral("Slip"), QStringLiteral("</b>"),
                QStringLiteral(" keeps the track running underneath while you scratch or loop. "),
                QStringLiteral("<b>"), QStringLiteral("Quantize"), QStringLiteral("</b>"),
                QStringLiteral(" lands cues and loops on the beat.")}},
        {QStringLiteral("hTempoFader"),
            {kH3, QStringLiteral("TEMPO FADER"), QStringLiteral("</h3>"),
                QStringLiteral("Changes the tempo of the deck within the chosen range.")}},
        {QStringLiteral("hTransport"),
            {kH3, QStringLiteral("TRANSPORT"), QStringLiteral("</h3>"),
                QStringLiteral("Play, pause and cue the track.")}},
        {QStringLiteral("hLoops"),
            {kH3, QStringLiteral("LOOPS"), QStringLiteral("</h3>"),
                QStringLiteral("Automatic and manual loops of the deck.")}},
        {QStringLiteral("hHCPerformanceModes"),
            {kH3, QStringLiteral("PERFORMANCE MODES"), QStringLiteral("</h3>"),
                QStringLiteral("Switch the pads between hot cues, loops, slicer and beat jumps.")}},
        {QStringLiteral("hLRPerformanceModes"),
            {kH3, QStringLiteral("PERFORMANCE MODES"), QStringLiteral("</h3>"),
                QStringLiteral("Switch the pads between hot cues, loops, slicer and beat jumps.")}},
        {QStringLiteral("hSPerformanceModes"),
            {kH3, QStringLiteral("PERFORMANCE MODES"), QStringLiteral("</h3>"),
                QStringLiteral("Switch the pads between hot cues, loops, slicer and beat jumps.")}},
        {QStringLiteral("hBJPerformanceModes"),
            {kH3, QStringLiteral("PERFORMANCE MODES"), QStringLiteral("</h3>"),
                QStringLiteral("Switch the pads between hot cues, loops, slicer and beat jumps.")}},
        {QStringLiteral("hGridMode"),
            {kH3, QStringLiteral("GRID MODE"), QStringLiteral("</h3>"),
                QStringLiteral("Linear grids keep one tempo; dynamic grids follow a changing tempo.")}},
        {QStringLiteral("hSetFirstBeat"),
            {kH3, QStringLiteral("SET FIRST BEAT"), QStringLiteral("</h3>"),
                QStringLiteral("Sets the first beatgrid at current playback position."), QStringLiteral("<br>"), kH4,
                QStringLiteral("Tip :"), QStringLiteral("</h4>"),
                QStringLiteral("Setting the first beatgrid is also useful to set the first beat counter to 1.1 Bars")}},
        {QStringLiteral("hMoveBeatgridLeft"),
            {kH3, QStringLiteral("MOVE BEATGRID LEFT"), QStringLiteral("</h3>"),
                QStringLiteral("Moves the whole beatgrid to the left side, with slow or fast steps.")}},
        {QStringLiteral("hMoveBeatgridRight"),
            {kH3, QStringLiteral("MOVE BEATGRID RIGHT"), QStringLiteral("</h3>"),
                QStringLiteral("Moves the whole beatgrid to the right side, with slow or fast steps.")}},
        {QStringLiteral("hShrinkExpandBeatgrid"),
            {kH3, QStringLiteral("SHRINK/EXPAND BEATGRID"), QStringLiteral("</h3>"),
                QStringLiteral("Makes the beats of the grid closer together or further apart.")}},
        {QStringLiteral("hTapBpmHalfDouble"),
            {kH3, QStringLiteral("TAP BPM - HALF/DOUBLE"), QStringLiteral("</h3>"),
                QStringLiteral("Tap the tempo along with the music, or halve or double the analysed tempo.")}},
        {QStringLiteral("hReanalyzeUndo"),
            {kH3, QStringLiteral("REANALYZE - UNDO"), QStringLiteral("</h3>"),
                QStringLiteral("Analyse the track again, or undo the last change to its grid.")}},
        {QStringLiteral("hMixer"),
            {kH3, QStringLiteral("MIXER"), QStringLiteral("</h3>"),
                QStringLiteral("Gain, equaliser, filter and volume of each deck, and the crossfader.")}},
        {QStringLiteral("hCrossfader"),
            {kH3, QStringLiteral("CROSSFADER"), QStringLiteral("</h3>"),
                QStringLiteral("Blends the decks assigned to its left and right sides.")}},
        {QStringLiteral("hHeadphoneControls"),
            {kH3, QStringLiteral("HEADPHONE CONTROLS"), QStringLiteral("</h3>"),
                QStringLiteral("Choose what you hear in the headphones and how loud.")}},
        {QStringLiteral("hRecordingPanel"),
            {kH3, QStringLiteral("RECORDING PANEL"), QStringLiteral("</h3>"),
                QStringLiteral("Record your mix to a file and share it.")}},
        {QStringLiteral("hMultilayerSampler"),
            {kH3, QStringLiteral("MULTILAYER SAMPLER"), QStringLiteral("</h3>"),
                QStringLiteral("Play samples on the pads, in several layers, in time with the music.")}},
    };
    // The help-mode links are read again each time: they are settings.
    QMap<QString, QStringList> all = texts;
    // The map shares its data with the static table until this insert, which detaches it, so the
    // kept table never holds the links. An entry with the same id added to the table above would
    // be replaced here.
    all.insert(QStringLiteral("hHelpMode"), helpModeFragments());
    return all;
}

// Fragments are translated one at a time and in the given order, so a translation can reword a
// sentence but not move it past the markup around it. An empty list gives an empty string.
QString translatedText(const QStringList& fragments)
{
    QString text;
    // A fragment with no translation comes back unchanged, which is how tags and link addresses
    // pass through the same call as the sentences. The source goes in as UTF-8, the encoding
    // translate() expects, so characters outside ASCII survive. The temporary byte array lives
    // until the end of the statement, long enough for the pointer taken from it.
    for (const QString& fragment : fragments)
        text += QCoreApplication::translate(kHelpContext, fragment.toUtf8().constData());
    return text;
}

// Translates at the time of the call, so the text follows the translators installed at that
// moment; a caller that keeps the result has to ask again after a language change.
QString helpText(const QString& id)
{
    // An unknown id yields an empty list and so an empty string, not an error. The full map is
    // assembled for each lookup, link settings included, so code that needs many texts at once can
    // call helpTexts() a single time and pass the entries to translatedText().
    return translatedText(helpTexts().value(id));
}

} // namespace dj::view
