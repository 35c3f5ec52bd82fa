#pragma once

// The preparation list: the DJ's scratch list of tracks to play next, its drop button, and
// the panel "PREP. PLAYLIST" that keeps it between runs and turns it into a playlist.
#include "browser/AssistantTool.h"
#include "tools/mix/MatchSongList.h"

#include <QMultiMap>

class QCheckBox;
class QLabel;
class QMenu;

namespace dj {

class PrepSongList : public MatchSongList
{
    Q_OBJECT

public:
    PrepSongList(QWidget* parent, QFont font, bool useColours);

    void updateEmptyState(bool empty);
    void removeTracksFromView(const QList<QString>& paths);
    bool emptyStateShown() const;
    // The row the drop line is drawn at (-1 for none) and whether it goes under it.
    int dropRow() const { return m_dropRow; }
    bool dropBelow() const { return m_dropBelow; }
    // The picture a drag of these rows carries.
    static QPixmap dragPixmap(const QList<QString>& paths);

signals:
    void addTracksToPrep(const QList<QString>& paths);
    void orderChanged();
    void removeTracks(const QList<QString>& paths);
    void addPlaylistToPrep(const QString& fullPath);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QList<QString> selectedPaths() const;

    int m_dropRow = -1;
    bool m_dropBelow = false;
    bool m_droppedOnItself = false;
    QWidget* m_emptyState = nullptr;
};

class PrepPlaylistButton : public dj::view::PrepDropButton
{
    Q_OBJECT

public:
    PrepPlaylistButton(const QString& svgPath, QWidget* parent);
    bool highlighted() const { return m_highlighted; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool m_highlighted = false;
};

class PrepPlaylistWidget : public dj::view::PrepPlaylistTool
{
    Q_OBJECT

public:
    // The most tracks the list holds.
    static constexpr int kMaxTracks = 100;

    PrepPlaylistWidget(QFont font, QWidget* parent);
    ~PrepPlaylistWidget() override;

    // Makes the browser's "Prep. Playlist" button a drop button that opens this panel.
    static void registerWithBrowser();

    void onAddTracksToPrep(const QList<QString>& paths) override;
    void onAddPlaylistToPrep(const QString& fullPath) override;
    void onRemoveTracksToPrep(const QList<QString>& paths);
    void onReorderPrepList();
    void saveState();
    void restoreState() override;
    bool getIsRestoredState() const override { return m_restored; }
    void setIsRestoredState(bool restored) override { m_restored = restored; }
    void createNewPlaylist(QString name);
    void appendToLastPlaylist();
    void buildPrepMenu();

    PrepSongList* list() const { return m_list; }
    QMenu* addToMenu() const { return m_addToMenu; }
    QMenu* rowMenu() const { return m_rowMenu; }

public slots:
    void showPrepMenu(const QPoint& position);
    void showSettings(bool checked);
    void receivedTracksRemain(bool on);
    void receivedClearOnClose(bool on);
    void onTrackLoaded(QString path);
    void showAddToMenu();
    void onNewPlaylistClicked();
    void onLastPlaylistClicked();
    void onClearPlaylistClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The content as the rows show it: the map handed to the list, the overlay following it.
    void showContent();
    void clearContent();

    PrepSongList* m_list = nullptr;
    QMenu* m_rowMenu = nullptr;
    QMenu* m_addToMenu = nullptr;
    QMultiMap<int, QString> m_prepared;
    bool m_restored = false;
    QWidget* m_settings = nullptr;
    QCheckBox* m_tracksRemain = nullptr;
    QCheckBox* m_clearOnClose = nullptr;
    SvgButton* m_addTo = nullptr;
    SvgButton* m_options = nullptr;
};

} // namespace dj
