#pragma once

// The suggestion panel and the preparation list as the browser sees them; the track tools
// implement them. The browser feeds them deck events and relays what they ask for.
#include "core/control_value.h"
#include "core/UIActionEnum.h"
#include "view/widgets/SvgButton.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace dj {

// What the suggestion panel shows: 0 suggestions from the chosen source, 1 suggestions
// always from the current list, 2 the rest of the running smart mix's plan.
enum behavior_mode
{
    BEHAVIOR_ASSISTANT = 0,
    BEHAVIOR_SOURCE_FIXED = 1,
    BEHAVIOR_SMART_MIX = 2,
};

} // namespace dj

namespace dj::view {

class AssistantTool : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // A deck (index 0-3) has opened a track; other indexes are ignored.
    virtual void setLoadedTrack(QString path, int deck) = 0;
    virtual void analyzeDone(QString path) = 0;
    // Deck index 0-3; negative or above 3 is no master deck.
    virtual int getMasterDeck() const = 0;
    virtual void setMasterDeck(int deck) = 0;
    virtual void setWidgetMode(dj::behavior_mode mode) = 0;
    virtual dj::behavior_mode getWidgetMode() const = 0;
    // Steps the target energy while the panel is shown.
    virtual void adjustTargetEnergyLevel(int delta) = 0;
    virtual void navigateUp() = 0;
    virtual void navigateDown() = 0;
    virtual QString selectedItemPath() const = 0;
    virtual void refreshList() = 0;
    // Whether suggestions come from the whole library.
    virtual bool isAllLibraryUsed() const = 0;
    virtual void updateMode(bool lightTheme) = 0;

signals:
    void loadTrack(QString path);
    void vsyncUpdate();
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);
};

class PrepPlaylistTool : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Reads the kept list back; the browser calls it once, the first time it shows the list.
    virtual void restoreState() = 0;
    virtual bool getIsRestoredState() const = 0;
    virtual void setIsRestoredState(bool restored) = 0;
    virtual void onAddTracksToPrep(const QList<QString>& paths) = 0;
    virtual void onAddPlaylistToPrep(const QString& fullPath) = 0;

signals:
    void loadTrack(QString path);
    void vsyncUpdate();
};

// The "Prep. Playlist" button: it takes tracks and playlists dropped on it while the list is
// hidden and hands them on.
class PrepDropButton : public SvgButton
{
    Q_OBJECT

public:
    using SvgButton::SvgButton;

signals:
    void tracksDropped(const QList<QString>& paths);
    void playlistDropped(const QString& fullPath);
};

} // namespace dj::view
