#pragma once

// The engine's high-rate signals, gathered in one object on the GUI thread. The application
// attaches the engine once (one queued hop per message); every skin widget connects here,
// so no view links the engine and tests drive the widgets by emitting on the feed.
#include "core/AUDIOEnum.h"
#include "core/AudioRecords.h"

#include <QObject>
#include <QVariant>

namespace dj::view {

class EngineFeed : public QObject
{
    Q_OBJECT

public:
    // The process-wide feed, created on first use on the calling (GUI) thread.
    static EngineFeed* instance();

    // Connects the engine's signals of the same signatures to the feed, queued. Signals the
    // object does not have are skipped; the count of connections made is returned.
    int attach(QObject* engine);

    // Whether a position report differs from `last` (kept up to date): paused decks send the
    // same report at a steady rate, and a repeat has nothing new to draw. A report that is
    // no position record counts as new.
    static bool isNewPositionReport(const QVariant& value, AudioSongPos& last);

signals:
    void send_audio_position_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void send_audio_visuals_changed(dj::AUDIOEnum property, int channel, QVariant value);
    void beatChanged(int deckIndex, int segment);
    void reportDownloadProgress(int percent, int deck);

private:
    EngineFeed() = default;
};

} // namespace dj::view
