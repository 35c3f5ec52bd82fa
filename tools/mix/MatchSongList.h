#pragma once

// A list of library tracks, one row widget each: the suggestion panel's suggestions or
// smart-mix plan, and the base of the preparation list.
#include "dbase/Track.h"

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QListWidget>
#include <QMultiMap>
#include <QPoint>
#include <QSize>
#include <QVariant>
#include <functional>

class QDrag;
class QDropEvent;
class QLabel;
class QMimeData;

namespace dj::dbase {
class FPlaylistDatabase;
}

namespace dj {

// Runs a drag and answers the action it ended with; tests replace it to drop where they want.
using DragExecutor = std::function<Qt::DropAction(QDrag&)>;

// The bar colour of an energy level; levels outside 1-6 share the grey of index 0.
QString energyColor(int level);

// One row: cover, title, artist, BPM and key between two energy bars. The row paints itself
// instead of holding a label per text: a tree of child widgets per row cost most of a refresh.
class SongItem : public QWidget
{
    Q_OBJECT

public:
    SongItem(QWidget* parent, dj::dbase::TrackPtr track, QFont font, bool useColours);

    QString getPath() const { return m_path; }
    int getEnergy() const;
    dj::dbase::TrackPtr track() const { return m_track; }
    // The colour of the row's two bars (before any theme rewrite).
    QString barColor() const { return m_barColor; }
    QString titleText() const { return m_title; }
    QString artistText() const { return m_artist; }
    QString bpmText() const { return m_bpm; }
    QString keyText() const { return m_key; }
    void updateMode(bool lightTheme);

public slots:
    void receiveUpdateCoverForTrack(QString path, QSize size, QVariant data);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
    bool m_useColours = false;
    dj::dbase::TrackPtr m_track;
    QFont m_plainFont;
    QFont m_boldFont;
    QString m_title;
    QString m_artist;
    QString m_bpm;
    QString m_key;
    QPixmap m_cover;
    QImage m_placeholder;
    QImage m_invertedPlaceholder;
    QMetaObject::Connection m_coverConnection;
    QString m_barColor;
};

class MatchSongList : public QListWidget
{
    Q_OBJECT

public:
    MatchSongList(QWidget* parent, QFont font, bool useColours);

    void setMatchList(QMultiMap<int, QString> matches);
    void setPlan(const QList<QString>& paths);
    void setNumberOfItemsToDisplay(int count) { m_numberOfItems = count; }
    int numberOfItemsToDisplay() const { return m_numberOfItems; }
    void setUseColors(bool on) { m_useColours = on; }
    bool useColors() const { return m_useColours; }
    virtual void setRemoveOnDrag(bool on) { m_removeOnDrag = on; }
    bool removeOnDrag() const { return m_removeOnDrag; }
    void updateMode(bool lightTheme);
    QString selectedItemPath() const;
    void navigateUp();
    void navigateDown();
    void init();
    void addNewItem(dj::dbase::TrackPtr track);
    void setColor(SongItem* item);
    SongItem* rowWidget(int row) const;
    QList<QString> rowPaths() const;
    static void makeCloudSongDraggable(QMimeData* mime, const QString& path, const QString& prefix);

    DragExecutor& dragExecutor() { return m_dragExecutor; }

    virtual void setSelectionStyle(const QString& colour);

signals:
    void loadTrack(QString path);
    void removeTrack(QString path);

public slots:
    void onItemDoubleClicked(QListWidgetItem* item);
    void onItemSelectionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // The rows the list shows, in order, at most the number to display, library tracks only.
    void showPaths(const QList<QString>& paths);
    void addIfKnown(dj::dbase::FPlaylistDatabase* db, const QString& path);
    Qt::DropAction runDrag(QDrag& drag);
    // A drag this list started (its own rows); Qt names the source only for a drag it runs.
    bool isOwnDrag(const QDropEvent* event) const;

    QPoint m_pressPosition;
    bool m_removeOnDrag = false;
    QDrag* m_currentDrag = nullptr;

private:
    int m_numberOfItems = 5;
    bool m_useColours = false;
    QMultiMap<int, QString> m_matchList;
    DragExecutor m_dragExecutor;
};

} // namespace dj
