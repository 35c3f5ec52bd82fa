// The browser panel's automix and smart mix: start, continue and stop, mixing or loading a
// chosen track, and the menus following the engine's automix state.
#include "browser/browser_view.h"

#include "browser/AssistantTool.h"

#include "browser/TrackListView.h"
#include "core/UsageEvents.h"
#include "core/global_settings.h"
#include "core/paths.h"
#include "dbase/FPlaylistDatabase.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>

namespace dj::view {

using namespace dj::dbase;

namespace {
// Above the library's progress and the automix count, below the alerts of devices.
constexpr int kLeftOutPriority = 90;
} // namespace

void browser_view::MixSong()
{
    MixSong(m_table->GetSongToMixIndex(m_channel, false), m_channel, true);
}

// The given channel only decides which row is picked. The action itself goes out on the panel's
// own m_channel.
void browser_view::MixSong(int channel)
{
    MixSong(m_table->GetSongToMixIndex(channel, false), m_channel, true);
}

// The other overloads and the engine's mix reports end here. The checks run in order and each ends
// the call: a path must be present, the file must exist, a running automix must accept the track,
// and learn mode takes the action instead of performing it. mix chooses between mixing the track
// and only loading it.
void browser_view::MixSong(const QModelIndex& row, int channel, bool mix)
{
    const QString path = row.isValid() ? row.data(kPathRole).toString() : QString();
    // An invalid row and a row without a path are treated alike; both give the message about an
    // empty playlist.
    if (path.isEmpty()) {
        sendBrowserError(tr("There are no tracks in the playlist."), true);
        return;
    }
    if (!QFile::exists(path)) {
        sendBrowserError(tr("File %1 does not exist. Please relocate.").arg(path), true);
        return;
    }
    auto* db = FPlaylistDatabase::getInstance();
    // While automix runs, the database has to take the track as its current one first. If it
    // refuses, no action is sent, so engine and automix list do not part ways.
    if (m_automixRunning && !db->SetCurrentAutomixTrack(path, channel))
        return;
    control_value value(CONTROL_AUTO);
    value.text = path;
    const UIActionEnum action = mix ? UIActionEnum::mix : UIActionEnum::mix_load;
    if (global_settings.isLearnMode(1)) {
        global_settings.learn_control(action, channel, value);
        return;
    }
    // Counted for mixing and loading alike, but after the learn mode exit, so teaching a control
    // does not raise the count. A path the library does not know gives a null track and is simply
    // not counted.
    if (const TrackPtr track = db->m_allTracksValue(path))
        track->incrementSessionPlayedCount();
    emit do_action(action, channel, value);
}

void browser_view::StartMixFromButton()
{
    if (m_useSmartMix)
        SmartMix();
    else
        StartAutomix();
}

// The action sent is the one that also starts a mix. Without the check, a stop while nothing runs
// would ask for a new mix.
void browser_view::StopMixFromButton()
{
    if (!m_automixRunning)
        return;
    emit do_action(m_useSmartMix ? UIActionEnum::smart_mix : UIActionEnum::automix, m_channel, control_value(CONTROL_AUTO));
}

// The order of the exits matters: learn mode first, so that a control can be taught even during a
// mix, then the stop of a running mix, and only then the search for a start track.
void browser_view::SmartMix()
{
    if (global_settings.isLearnMode(1)) {
        global_settings.learn_control(UIActionEnum::smart_mix, m_channel, control_value(CONTROL_AUTO));
        return;
    }
    // The entry reads "Stop Smart Mix" while a mix runs.
    if (m_automixRunning) {
        emit do_action(UIActionEnum::smart_mix, m_channel, control_value(CONTROL_AUTO));
        return;
    }
    // The mix starts from the current row; with no current row, from the first visible one. Only a
    // list that yields neither path ends in the error.
    QString start = m_table->currentIndex().data(kPathRole).toString();
    if (start.isEmpty()) {
        const QModelIndexList visible = m_table->GetVisibleIndexes();
        if (!visible.isEmpty())
            start = visible.first().data(kPathRole).toString();
    }
    if (start.isEmpty()) {
        sendBrowserError(tr("There are no tracks in the playlist."), false);
        return;
    }
    control_value value(CONTROL_AUTO);
    value.text = start;
    // Must come before the action. If the engine's answer arrives while the signal is still being
    // handled, answerMixStart has to find the request already noted, or it would stay silent.
    requestMixStart(true);
    emit do_action(UIActionEnum::smart_mix, m_channel, value);
    trackUsageEvent(dj::TrackingEvents::smart_mix, 0, 0, QString(), QString());
}

// The same action stops a running automix. The request is therefore noted only when a start is
// expected; noted on a stop, the change to not running would be answered with an error about a
// failed start.
void browser_view::StartAutomix()
{
    if (!m_automixRunning && !global_settings.isLearnMode(1))
        requestMixStart(false);
    emitAction(UIActionEnum::automix, m_channel, control_value(CONTROL_AUTO));
}

// Follows the rule of StartAutomix for noting the request; only the action differs.
void browser_view::ContinueAutomix()
{
    if (!m_automixRunning && !global_settings.isLearnMode(1))
        requestMixStart(false);
    emitAction(UIActionEnum::automix_continue, m_channel, control_value(CONTROL_AUTO));
}

// Holds one request at a time: a second one overwrites the first, and answerMixStart consumes it
// at the next state change. The smart flag matters only for the wording of a failure.
void browser_view::requestMixStart(bool smart)
{
    m_mixStartPending = true;
    m_mixStartSmart = smart;
}

// Compares the channel's tracks with the automix list and names those absent from it, each with a
// reason. The result reads like "b.mp3 (not analysed), c.mp3 (too short to mix)" and is empty when
// every track was taken.
QString browser_view::tracksLeftOutOfMix() const
{
    auto* db = FPlaylistDatabase::getInstance();
    const QList<QString> queued = db->GetAutomixTrackList();
    QStringList left;
    for (const TrackPtr& track : db->getChannelTracks(m_channel)) {
        if (!track)
            continue;
        const QString path = track->getTag(ColAbsolutePath);
        if (queued.contains(path))
            continue;
        const QString name = dj::isTrackOnline(path) ? track->getTag(ColTitle) : QFileInfo(path).fileName();
        // The reasons are tried in order and the last is reached by elimination: the file is there
        // or online, and the track is analysed. Online tracks skip the disk check, as their path
        // is no file name. A further cause for leaving a track out needs its own branch before the
        // last.
        if (!dj::isTrackOnline(path) && !QFileInfo::exists(path))
            left << tr("%1 (file missing)").arg(name);
        else if (!track->CheckIsAnalyzed())
            left << tr("%1 (not analysed)").arg(name);
        else
            left << tr("%1 (too short to mix)").arg(name);
    }
    return left.join(QStringLiteral(", "));
}

// Called on each automix state change, but speaks only when a start was requested, and then once.
// A mix that later ends by itself finds no request and gives no error.
void browser_view::answerMixStart(bool running)
{
    if (!m_mixStartPending)
        return;
    m_mixStartPending = false;
    const QString left = tracksLeftOutOfMix();
    if (running) {
        // Shown for a while over the mix's own count, which the status line then shows again.
        if (!left.isEmpty()) {
            const UIDJError error(DJERROR_FILE, tr("Left out of the mix: %1").arg(left), kLeftOutPriority, m_channel);
            emit send_error(DJERROR_FILE, m_channel, QVariant::fromValue(error));
        }
        return;
    }
    // The failure is explained from the general to the particular: an empty list, then an ordinary
    // automix without a playlist, then the tracks themselves. A smart mix skips the playlist test.
    auto* db = FPlaylistDatabase::getInstance();
    if (db->getChannelTracks(m_channel).isEmpty())
        sendBrowserError(tr("There are no tracks in the playlist."), false);
    else if (!m_mixStartSmart && !db->isCurrentPlaylist())
        sendBrowserError(tr("Automix plays a playlist: choose one in the browser."), false);
    else
        sendBrowserError(tr("No track of this list can be mixed: %1").arg(left), false);
}

void browser_view::automixStateChanged(bool running)
{
    // Set before anything else because updateAssistantMode, called further down, reads it.
    m_automixRunning = running;
    m_startAutomixAction->setText(running ? tr("Stop Automix") : tr("Start Automix"));
    m_continueAutomixAction->setVisible(!running);
    m_smartMixAction->setText(running ? tr("Stop Smart Mix") : tr("&Smart Mix"));
    auto* db = FPlaylistDatabase::getInstance();
    // A smart mix shows its plan in the Assistant; the end closes it only when the start
    // opened it.
    if (running && db->isSmartMix() && m_assistantButton && !m_assistantButton->isChecked()) {
        m_assistantButton->setChecked(true, true);
        m_assistantButton->update();
        m_assistantOpenedByMix = true;
    } else if (!running) {
        if (m_assistantOpenedByMix && m_assistantButton && m_assistantButton->isChecked()) {
            m_assistantButton->setChecked(false, true);
            m_assistantButton->update();
        }
        // Cleared at each end of a mix, even when the user has closed the Assistant meanwhile.
        // Otherwise a later end could close an Assistant that the user opened.
        m_assistantOpenedByMix = false;
    }
    updateAssistantMode();
    answerMixStart(running);
    if (running)
        return;
    // Runs at each stop. The target is reset in the database before the action goes out, so a
    // receiver that reads it during the signal sees -1 and not the old level.
    db->setTargetedEnergyLevel(-1);
    emit do_action(UIActionEnum::send_energy, 0, control_value(CONTROL_AUTO));
}

// The Assistant's target follows each step, mix or no mix. The plan is touched only while a smart
// mix runs.
void browser_view::energyTargetChanged(int step)
{
    if (m_assistantTool)
        m_assistantTool->adjustTargetEnergyLevel(step);
    auto* db = FPlaylistDatabase::getInstance();
    if (!m_automixRunning || !db->isSmartMix())
        return;
    // Several steps in a row rebuild the plan once.
    db->adjustSmartMixEnergyLevel(step);
    // Each step starts the 400 ms wait anew: steps at 0, 200 and 300 ms bring the first timeout at
    // 700 ms.
    m_smartMixTimer.start(400);
}

void browser_view::updateAssistantMode()
{
    if (!m_assistantTool)
        return;
    // A running smart mix takes precedence over the category. Once it ends, the mode is worked out
    // again from m_lastCategory, so no earlier mode has to be remembered.
    if (m_automixRunning && FPlaylistDatabase::getInstance()->isSmartMix())
        m_assistantTool->setWidgetMode(BEHAVIOR_SMART_MIX);
    else
        m_assistantTool->setWidgetMode(m_lastCategory == CAT_BEATPORT ? BEHAVIOR_SOURCE_FIXED : BEHAVIOR_ASSISTANT);
}

} // namespace dj::view
