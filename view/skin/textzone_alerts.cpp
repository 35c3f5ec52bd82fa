// Text zone: the alert bar (errors, status texts of long jobs, recording time) and the
// in-place tempo and cue-name editor.
#include "view/skin/textzone_view.h"

#include "core/PassingNotice.h"
#include "core/alert.h"
#include "core/global_settings.h"
#include "view/skin/VariantValue.h"

#include <QDoubleValidator>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QTimer>

namespace dj::view {

namespace {
// Whether an import's own progress (its walk's end, its tag counts) may take or clear a line
// that shows `priority`: the line's own progress and notices, never an alert nor the end of
// the import the progress belongs to.
bool walkProgressTakes(int priority)
{
    // Priorities rank downwards: a smaller number is the stronger message, so `>=` admits the
    // loading text and whatever is weaker. The import's end is excluded by its own value, whatever
    // its rank.
    return priority >= DJERROR_LOADING_PRIORITY && priority != DJERROR_IMPORT_END_PRIORITY;
}

// The priority a message takes the line with: the import's end as any notice, since it
// differs from one only in what clears it.
int takingPriority(int priority)
{
    // Only the comparison in received_error() uses this value. takeError() still stores the import
    // end's own priority in m_priority, and that is how walkProgressTakes() and the loading_files
    // branch recognise it later.
    return priority == DJERROR_IMPORT_END_PRIORITY ? DJERROR_LOADING_PRIORITY : priority;
}

using T = TFStringId;

bool isStreamPath(const QString& path)
{
    return path.startsWith(QLatin1String("TIDAL://")) || path.startsWith(QLatin1String("SOUNDCLOUD://"));
}

} // namespace

// Creates the three timers as children of the zone, then fills the alert line. m_has must be set
// before this runs, because it decides whether the zone has an alert line at all.
void textzone_view::setupAlerts()
{
    m_alertTimer = new QTimer(this);
    m_alertTimer->setSingleShot(true);
    m_alertTimer->setInterval(kAlertMs);
    connect(m_alertTimer, &QTimer::timeout, this, &textzone_view::alert_time_timedout);
    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setInterval(700);
    connect(m_blinkTimer, &QTimer::timeout, this, &textzone_view::blink_alert_time_timedout);
    m_recordingTimer = new QTimer(this);
    m_recordingTimer->setInterval(200);
    connect(m_recordingTimer, &QTimer::timeout, this, &textzone_view::repaintAndIncrementRecordingTimer);
    // The timers are created and connected before this return because a zone without an alert line
    // uses them too: one that shows only the recording time runs m_recordingTimer, whose slot also
    // asks m_alertTimer.
    if (!m_has[size_t(T::alert)])
        return;
    // An alert that is already pending when the zone is set up is shown at once, in the alert
    // colour, and it ends with the alert timer.
    const UIDJError pending = getAlert();
    if (!pending.text.isEmpty()) {
        takeError(pending);
        showAlertColour(true);
        m_blinkTimer->start();
        startAlertTimer(kAlertMs);
        m_dirty = true;
    } else {
        m_alertText = m_defaultText = tr("Ready...");
    }
}

// Gives the text on the line a limited life. A timer that is already running is restarted, so a
// new message gets its full time and not the rest of the previous one's.
void textzone_view::startAlertTimer(int ms)
{
    // The deadline is taken from now(), the same clock that alertRemainingMs() reads, so the two
    // can be subtracted. It means something only while m_alertTimer is active.
    m_alertDeadline = now() + ms;
    m_alertTimer->start(ms);
}

int textzone_view::alertRemainingMs() const
{
    // Gives -1 when no timer runs, which callers must tell apart from a short remainder, so they
    // check isActive() first. A late timer gives 0: with a deadline of 10000 and a clock at 12500
    // the difference of -2500 is raised to 0.
    return m_alertTimer->isActive() ? int(std::max<qint64>(0, m_alertDeadline - now())) : -1;
}

// Copies the message into the line without checking its rank. The caller compares priorities
// first, and also sets the timers, the colour and m_dirty.
void textzone_view::takeError(const UIDJError& error)
{
    m_priority = error.priority;
    m_code = error.code;
    m_alertDeck = error.deck;
    m_alertText = error.text;
}

void textzone_view::resetAlert()
{
    // The line falls back to m_defaultText, which is not always "Ready...": while automix runs it
    // holds the automix count, so the count comes back after a passing message. Timers and m_dirty
    // are left to the caller.
    m_alertText = m_defaultText;
    m_priority = DJERROR_NO_ALERT_PRIORITY;
    m_code = DJERROR_NONE;
    m_alertDeck = 0;
    if (m_has[size_t(T::alert)])
        setAutoFillBackground(false);
}

// Switches the background fill on for both colours, since the palette's background is painted only
// with it on. Passing false therefore paints the plain theme colour; the fill itself is switched
// off elsewhere, for instance by resetAlert().
void textzone_view::showAlertColour(bool alert)
{
    const bool light = global_settings.isLightTheme();
    setAutoFillBackground(true);
    setPalette(alert ? QPalette(light ? Qt::cyan : Qt::red) : QPalette(light ? Qt::white : Qt::black));
}

// The code selects how a message behaves, and its priority against m_priority decides whether it
// is shown. A value that holds no UIDJError, or a code outside 0 to 15, changes nothing.
void textzone_view::received_error(DJErrorEnum code, int, QVariant value)
{
    const auto error = variantValue<UIDJError>(value);
    if (!m_has[size_t(T::alert)] || !error || int(code) < 0 || int(code) > 15)
        return;
    switch (int(code)) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
    case 12:
    case 14:
    case 15:
        // With `<=` the newer of two equally ranked messages wins, so a progress text can replace
        // the one before it.
        if (takingPriority(error->priority) <= m_priority) {
            takeError(*error);
            // Most messages here clear themselves after kAlertMs. A recording text starts no timer
            // and leaves a running one alone; a notice gets a timer only if it has the passing
            // priority.
            if (code != DJERROR_RECORDING
                && (code != DJERROR_NOTICE || error->priority == DJERROR_PASSING_NOTICE_PRIORITY))
                startAlertTimer(kAlertMs);
            else if (code == DJERROR_NOTICE)
                m_alertTimer->stop(); // a notice that stands is not cleared by the time of the text it took over
            m_dirty = true;
        }
        break;
    case 13:
        if (error->priority <= m_priority) {
            takeError(*error);
            m_dirty = true;
            QTimer::singleShot(5000, this, &textzone_view::alert_time_timedout);
        }
        break;
    case 0:
        // An error that carries DJERROR_NONE withdraws the alert. It acts only if the blink timer
        // has been started and the line shows something other than the ready text.
        if (error->code == DJERROR_NONE) {
            if (m_blinkTimer->isActive() && m_alertText != tr("Ready..."))
                alert_time_timedout();
        } else if (error->priority < m_priority) {
            // These alerts need a strictly stronger priority, so a second alert of equal rank does
            // not replace the first.
            takeError(*error);
            showAlertColour(true);
            m_blinkTimer->start();
            // The timer of the text that was just replaced must not clear this alert, so it is
            // stopped first. The alert then stands until it is withdrawn or replaced, except at
            // priority 15, where it gets a timer of its own.
            m_alertTimer->stop();
            if (error->priority == 15)
                startAlertTimer(kAlertMs);
            m_dirty = true;
        }
        break;
    case 1:
        // This kind blinks and is always timed. No colour is set here; the next tick of the blink
        // timer sets it.
        if (error->priority < m_priority) {
            takeError(*error);
            startAlertTimer(kAlertMs);
            m_blinkTimer->start();
            m_dirty = true;
        }
        break;
    default:
        break;
    }
}

void textzone_view::alert_time_timedout()
{
    resetAlert();
    m_dirty = true;
}

void textzone_view::blink_alert_time_timedout()
{
    // The blink timer keeps ticking after an alert has ended. A tick has an effect only while the
    // alert timer runs or while the priority is 3 or lower.
    if (!m_alertTimer->isActive() && m_priority > 3)
        return;
    // The present state is shown first and flipped afterwards, so successive ticks alternate
    // between the alert colour and the plain theme colour.
    showAlertColour(m_blinkOn);
    m_blinkOn = !m_blinkOn;
    m_dirty = true;
}

void textzone_view::received_ui_action(UIActionEnum action, int, control_value value)
{
    const bool alert = m_has[size_t(T::alert)];
    switch (action) {
    case UIActionEnum::database_error:
    case UIActionEnum::browser_error:
        if (alert) {
            m_alertText = value.text;
            startAlertTimer(kAlertMs);
            m_dirty = true;
        }
        break;
    case UIActionEnum::browser_displayTracks_number_duration:
        if (m_has[size_t(T::totalinfo)]) {
            m_totalInfo = value.text;
            m_dirty = true;
        }
        break;
    case UIActionEnum::loading_files:
        if (!alert)
            break;
        // The tables refreshed at an import's end, before or after it is told, neither cover
        // nor clear it with their loading text.
        if (m_priority == DJERROR_IMPORT_END_PRIORITY)
            break;
        // A loading text goes through received_error() so that it obeys the same priority rules as
        // other notices and cannot cover a stronger alert. An empty text means that loading has
        // ended and brings back the default text.
        if (!value.text.isEmpty()) {
            received_error(DJERROR_NOTICE, 0,
                QVariant::fromValue(UIDJError(DJERROR_NOTICE, value.text, DJERROR_LOADING_PRIORITY, 0)));
        } else {
            resetAlert();
            m_dirty = true;
        }
        break;
    default:
        break;
    }
}

// Handles the engine's messages that concern the alert line. Each value is unpacked to the type
// its property needs, and one of another type leaves the line as it is.
void textzone_view::alertTail(AUDIOEnum property, int deck, const QVariant& value)
{
    const bool alert = m_has[size_t(T::alert)];
    // A notice about a deck ends when that deck reports a play state other than 0 or 3. The return
    // also covers the states that keep the notice, as the switch below has no case for this
    // property.
    if (alert && m_code == DJERROR_NOTICE && property == AUDIO_PLAY_STATE && deck == m_alertDeck) {
        const auto state = variantValue<int>(value);
        if (state && *state != 0 && *state != 3) {
            m_alertTimer->stop();
            resetAlert();
            m_dirty = true;
        }
        return;
    }
    switch (property) {
    case AUDIO_AUTOMIX:
        if (alert && m_priority >= DJERROR_LOADING_PRIORITY)
            if (const auto automix = variantValue<AutomixData>(value)) {
                // Both numbers at zero mean that no automix is running, so the default text goes
                // back to the ready text. Otherwise the count becomes the default as well: 12
                // tracks with 3 played give "Automix 3 of 12" when countPlayed is set.
                if (automix->currentTrack == 0 && automix->trackCount == 0) {
                    m_defaultText = tr("Ready...");
                    resetAlert();
                } else {
                    m_defaultText = tr("Automix %1 of %2")
                                        .arg(automix->countPlayed ? automix->playedCount : automix->currentTrack)
                                        .arg(automix->trackCount);
                    m_alertText = m_defaultText;
                }
                m_dirty = true;
            }
        break;
    case AUDIO_PROPERTY_88:
        // A new walk's count takes the line from the last import's end too.
        if (alert && m_priority >= DJERROR_LOADING_PRIORITY && holdsNumber(value)) {
            m_alertText = QStringLiteral("Scanning for audio files, please wait... ") + value.toString()
                + QStringLiteral(" files found");
            // A count that replaces an import's end must also replace its priority. If the end's
            // value stayed, walkProgressTakes() would refuse the later messages that update or
            // clear this count.
            m_priority = DJERROR_IMPORT_COUNT_PRIORITY;
            m_dirty = true;
        }
        break;
    case AUDIO_PROPERTY_106:
        // The end of a folder walk clears the walk's own count, never an alert about
        // something else (a deck's error) nor the import's end: on a busy machine the
        // engine relays the walk's last counts after the library has told the end.
        if (alert && walkProgressTakes(m_priority)) {
            resetAlert();
            m_dirty = true;
        }
        break;
    case AUDIO_PROPERTY_107:
        // Counts of tags still to read come from the import that is ending or ended; once
        // its end is told they are late and leave it standing.
        if (alert && walkProgressTakes(m_priority))
            if (const auto remaining = variantValue<int>(value)) {
                // A count of 12 shows "Reading Tags...12 remaining."; 0 or less means that nothing
                // is left to read and clears the line.
                if (*remaining < 1) {
                    resetAlert();
                } else {
                    m_alertText = QStringLiteral("Reading Tags...") + QString::number(*remaining)
                        + QStringLiteral(" remaining.");
                    m_priority = DJERROR_IMPORT_COUNT_PRIORITY;
                }
                m_dirty = true;
            }
        break;
    case AUDIO_PROPERTY_45:
        // A zone with a recording time follows each recording message, while one with only an
        // alert line follows them when its priority is above 96.
        if ((alert && m_priority > 96) || m_has[size_t(T::recording_time)])
            if (const auto record = variantValue<AudioRecord>(value)) {
                if (record->state == 1) {
                    m_recordingTimer->start(200);
                    // The start must be set before the call below, which subtracts it from now().
                    // That direct call shows the time at once instead of after the first 200 ms
                    // tick.
                    m_recordingStart = now();
                    repaintAndIncrementRecordingTimer();
                } else if (m_recordingTimer->isActive()) {
                    // A running timer is the sign that a recording was in progress. The first
                    // message that ends it keeps the last time in m_recordingText; a further one
                    // finds the timer stopped and clears that text.
                    m_recordingTimer->stop();
                    if (alert) {
                        m_alertText = QStringLiteral("Stopped Recording ")
                            + getElapsedTimeFromMs(int32_t(now() - m_recordingStart));
                        m_priority = DJERROR_NO_ALERT_PRIORITY;
                    }
                } else {
                    m_recordingText.clear();
                }
                m_dirty = true;
            }
        break;
    case AUDIO_ANALYZE_MESSAGE:
        if (alert)
            if (const auto data = variantValue<AudioAnalyzeData>(value))
                analysisMessage(*data);
        break;
    case AUDIO_PROPERTY_120:
        if (alert)
            if (const auto data = variantValue<AudioEncodeData>(value)) {
                // Progress is shown only on a line at priority 100 or above. It stores no priority
                // of its own, so an encoding or analysis error is still compared with the old
                // value and can take its place.
                if (data->state == 1 && m_priority >= 100) {
                    m_alertTimer->stop();
                    setAutoFillBackground(false);
                    m_alertText = tr("Encoding %1 ").arg(QFileInfo(data->path).fileName());
                    m_dirty = true;
                } else if (data->state == 3 && data->error.priority <= m_priority) {
                    m_priority = data->error.priority;
                    m_alertText = data->error.text;
                    startAlertTimer(kAlertMs);
                    m_dirty = true;
                } else if (data->state == 2 && !m_alertTimer->isActive() && m_priority >= 60) {
                    resetAlert();
                    m_dirty = true;
                }
            }
        break;
    default:
        break;
    }
}

// Follows several analyses at once. m_analyses holds the paths still being worked on, and the line
// is cleared only after the last of them has ended.
void textzone_view::analysisMessage(const AudioAnalyzeData& data)
{
    // A path is listed at its first message of whatever kind and only once, so the single
    // removeOne() at its end takes it out completely.
    if (!data.path.isEmpty() && !m_analyses.contains(data.path))
        m_analyses.append(data.path);
    if (data.kind == 1 && m_priority >= 100) {
        m_alertTimer->stop();
        setAutoFillBackground(false);
        // Streamed tracks are counted, so 3 done of 10 gives "Analyzing 3/10 songs". Other paths
        // show the bare word.
        m_alertText = isStreamPath(data.path)
            ? tr("Analyzing ") + QString::number(data.done) + QLatin1Char('/') + QString::number(data.total) + tr(" songs")
            : tr("Analyzing");
        m_dirty = true;
    } else if (data.kind == 3 && data.error.priority <= m_priority) {
        m_priority = data.error.priority;
        m_alertText = data.error.text;
        startAlertTimer(kAlertMs);
        m_dirty = true;
    } else if (data.kind == 2) {
        m_analyses.removeOne(data.path);
        // For a streamed path an empty list is not enough: with 3 of 10 done the next song is
        // still to come, so the text stays until done equals total.
        if (!m_alertTimer->isActive() && m_priority >= 60 && m_analyses.isEmpty()
            && !(isStreamPath(data.path) && data.done != data.total)) {
            resetAlert();
            m_dirty = true;
        }
        // Analyses of other tracks arrive here too, so the tempo is taken over only for the path
        // loaded in this zone, and only if it is above zero.
        if (data.bpm > 0 && data.path == m_media.path) {
            m_media.bpm = data.bpm;
            m_tempo = data.bpm;
            if (m_editable && m_tempoGroup && m_editor && !m_lines.isEmpty())
                m_editor->setText(parse_text(m_lines[m_current].text));
            m_dirty = true;
        }
    }
}

// Lets the recording time share the line with timed messages. A message with 7000 ms left stays;
// once it has 6000 ms or less it is dropped and the time takes its place. The activity test comes
// first because alertRemainingMs() gives -1 without a timer, which would also pass as 6000 or
// less.
void textzone_view::repaintAndIncrementRecordingTimer()
{
    if (m_alertTimer->isActive() && alertRemainingMs() <= 6000) {
        m_alertTimer->stop();
        resetAlert();
        m_dirty = true;
    }
    if (!m_alertTimer->isActive()) {
        m_recordingText = getElapsedTimeFromMs(int32_t(now() - m_recordingStart));
        m_alertText = QStringLiteral("Recording... ") + m_recordingText;
        m_dirty = true;
    }
}

// ---- editing ------------------------------------------------------------------------------

void textzone_view::setupEditor()
{
    // A zone that is not editable gets no line edit, which is why the other methods check m_editor
    // before they use it.
    if (!m_editable)
        return;
    m_editor = new QLineEdit(this);
    auto* layout = new QGridLayout(this);
    layout->setHorizontalSpacing(0);
    layout->setVerticalSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor, 0, 0);
    QString sheet = QStringLiteral(
        "QLineEdit {background-color: #191919;color: #b3b3b3;selection-color: #ffffff;selection-background-color: "
        "#333333;}QLineEdit QMenu::item {color:#ffffff;}QLineEdit QMenu::item:disabled {color:#a9a9a9;}");
    if (global_settings.isLightTheme())
        global_settings.convertStyleSheetToLightTheme(sheet);
    m_editor->setStyleSheet(sheet);
    // The zone edits a tempo only if a whole line is the tempo token. A line with other text
    // around the token gets the longer limit and no validator.
    const bool tempoEditor = std::any_of(m_lines.begin(), m_lines.end(),
        [](const Line& line) { return line.text.compare(QLatin1String("%Pbpm"), Qt::CaseInsensitive) == 0; });
    // Six characters are enough for the largest tempo with two decimals, "300.00".
    m_editor->setMaxLength(tempoEditor ? 6 : 30);
    if (!m_lines.isEmpty())
        m_editor->setFont(m_lines.first().font);
    m_editor->setFrame(false);
    if (tempoEditor) {
        auto* validator = new QDoubleValidator(40, 300, 6, this);
        validator->setLocale(QLocale::c());
        validator->setNotation(QDoubleValidator::StandardNotation);
        m_editor->setValidator(validator);
    }
    m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_editor->setAlignment(editorAlignment(m_lines.isEmpty() ? AlignLeftKw : m_lines[m_current].alignment));
    connect(m_editor, &QLineEdit::editingFinished, this, &textzone_view::editFinished);
    // The precision of a shown tempo is a user setting, so the field has to be rewritten when the
    // settings change.
    if (m_tempoGroup)
        connect(&global_settings, &app_settings::settings_changed, this, &textzone_view::app_settings_changed);
}

void textzone_view::editFinished()
{
    // Hiding the editor can take the focus from it, and a QLineEdit that loses focus may emit
    // editingFinished again. This check keeps that second signal from sending the cue name twice.
    if (!m_editor || m_editor->isHidden())
        return;
    if (m_tempoGroup) {
        bpmEdited();
    } else if (m_has[size_t(T::namecue)]) {
        emit sendEditFinished(m_editor->text());
        m_editor->hide();
    }
}

void textzone_view::bpmEdited()
{
    if (!m_editor)
        return;
    bool ok = false;
    const double tempo = m_editor->text().toDouble(&ok);
    // Only a real tempo goes out; anything else puts the deck's tempo back in the field.
    if (!ok || !(tempo >= 40.0 && tempo <= 300.0)) {
        m_editor->setText(tempoText(m_tempo));
        return;
    }
    // The track's path travels with the tempo, so the receiver knows which track was edited.
    // m_tempo is not changed here.
    control_value value(CONTROL_AUTO);
    value.text = m_media.path;
    value.extra = tempo;
    emit do_action(UIActionEnum::edit_bpm, m_channel, value);
}

void textzone_view::editorColours(const QColor& background, const QColor& text)
{
    if (!m_editor)
        return;
    QPalette palette = m_editor->palette();
    palette.setColor(m_editor->backgroundRole(), background);
    palette.setColor(QPalette::Text, text);
    m_editor->setPalette(palette);
}

QColor textzone_view::idleEditorText() const
{
    return global_settings.isLightTheme() ? QColor(QStringLiteral("#5f5f5b")) : QColor(Qt::gray);
}

// Takes two kinds of message: the switch that turns tap listening on or off, and otherwise a
// tapped tempo. Tempos are ignored unless listening has been switched on.
void textzone_view::tapMessage(AUDIOEnum property, const QVariant& value)
{
    if (!m_tempoGroup)
        return;
    if (property == AUDIO_BPM_TAP_LISTEN) {
        const auto on = variantValue<bool>(value);
        if (!on)
            return;
        m_tapListening = *on;
        if (m_editable && m_editor) {
            if (*on) {
                editorColours(Qt::transparent, idleEditorText());
            } else {
                // When listening ends, the field drops the last tapped number and shows m_tempo
                // again with two decimals.
                m_editor->setText(QString::number(m_tempo, 'f', 2));
                editorColours(Qt::transparent, global_settings.isLightTheme() ? Qt::black : Qt::white);
            }
        }
        return;
    }
    const auto tempo = variantValue<double>(value);
    if (!tempo || !m_tapListening)
        return;
    if (m_editable && m_editor) {
        // A tap that carries 0.0 still flashes the field but leaves the number in it alone.
        if (*tempo != 0.0)
            m_editor->setText(QString::number(*tempo, 'f', 2));
        if (!m_tapTimer) {
            m_tapTimer = new QTimer(this);
            m_tapTimer->setSingleShot(true);
            m_tapTimer->setInterval(100);
            connect(m_tapTimer, &QTimer::timeout, this, &textzone_view::editTimerTimeout);
        }
        // Restarting the single-shot timer at each tap keeps the flash on until 100 ms after the
        // last one, when editTimerTimeout() makes the background transparent again.
        m_tapTimer->start();
        QColor flash(QStringLiteral("#1EEAEC"));
        if (global_settings.isLightTheme())
            global_settings.convertColorToLightTheme(flash);
        editorColours(flash, idleEditorText());
    }
    m_dirty = true;
}

void textzone_view::editTimerTimeout()
{
    editorColours(Qt::transparent, idleEditorText());
}

void textzone_view::app_settings_changed(SettingsCategory_enum category)
{
    if (category == SETTINGS_GENERAL && m_editable && m_tempoGroup && m_editor)
        m_editor->setText(tempoText(m_tempo));
}

} // namespace dj::view
