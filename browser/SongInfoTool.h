#pragma once

// The song-information panel as the browser sees it; the track tools implement it.
#include "core/control_value.h"
#include "dbase/Track.h"

#include <QWidget>

namespace dj::view {

class SongInfoTool : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Shows the track (a null track is ignored; the same unchanged track keeps the edits).
    virtual void setCurrentTrack(dj::dbase::TrackPtr track) = 0;
    // Refills the panel from the shown track.
    virtual void updateTables() = 0;
    // The shown track's path; empty before the first track.
    virtual QString getCurrentTrackPath() const = 0;

signals:
    // The edits were written into the track; the browser closes the panel and tells the engine.
    void applyChanges(dj::control_value value);
    void cancelChanges();
};

} // namespace dj::view
