#pragma once

// The deck's top information bar as a drag source: a left press and a move beyond the
// start-drag distance drag the loaded track away (to a playlist, another deck, the library).
#include "view/skin/DJWidget.h"

#include <QPoint>
#include <QString>
#include <functional>

class SongInfoDragzone : public dj::view::DJWidget
{
    Q_OBJECT

public:
    SongInfoDragzone(int deck, QWidget* parent);
    ~SongInfoDragzone() override;

    void initConnections(dj::view::GUIView* hub) override;
    void setChannel(int deck) override;
    void setTrackID(const QString& id) { m_trackId = id; }
    QString trackID() const { return m_trackId; }
    int deck() const { return m_deck; }
    bool isDragArmed() const { return m_armed; }

    // Runs a prepared drag; returns when it ends. Replaceable so the drag can be checked
    // without a windowing system's drag loop.
    static std::function<void(class QDrag* drag)>& dragRunner();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_trackId;
    int m_deck = 0;
    bool m_armed = false;
    QPoint m_pressPosition;
};

namespace dj::view {

// The deck panel's top bar.
class deckSongInfoDragzone : public SongInfoDragzone
{
    Q_OBJECT

public:
    explicit deckSongInfoDragzone(QWidget* parent)
        : SongInfoDragzone(1, parent)
    { }
};

} // namespace dj::view
