#pragma once

// What the hub needs of the help overlay. The overlay of the main window derives from it;
// until one is installed (SkinServices::makeHelpOverlay) the hub keeps this plain, hidden
// one, which only remembers the map and whether it is shown.
#include <QMultiMap>
#include <QRect>
#include <QString>
#include <QWidget>

namespace dj::view {

class HelpOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit HelpOverlay(QWidget* parent);

    // helpMode: the general help text instead of notifications; the second flag is the
    // overlay's own (balloon at once).
    virtual void showHelp(bool helpMode, bool immediate);
    virtual void hideHelp();
    virtual void hideBalloon();
    virtual void updateHelp();
    virtual void setMap(const QMultiMap<QString, QRect>& map);

    const QMultiMap<QString, QRect>& map() const { return m_map; }
    // Whether the overlay is up now (it may close itself, on a click).
    virtual bool isShowingHelp() const { return m_showing; }

private:
    QMultiMap<QString, QRect> m_map;
    bool m_showing = false;
};

} // namespace dj::view
