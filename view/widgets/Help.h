#pragma once

// The help overlay: it shades its parent window except one highlighted area, the named
// help area under the pointer, frames that area in the accent colour and explains it in a
// balloon beside it. Help mode shades clearly; notification mode almost invisibly, and
// closes as soon as the pointer leaves the highlighted area.
#include <QCursor>
#include <QLabel>
#include <QMultiMap>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <array>
#include <functional>

class QGridLayout;

namespace dj::view {

// The balloon: rich text from outside, whose links open only for http, https and mailto.
class Balloon : public QLabel
{
    Q_OBJECT

public:
    explicit Balloon(QWidget* parent);
    void setText(const QRect& target, const QString& text);
    void setNotification(bool on) { m_notification = on; }
    void setLight(bool on);
    void setColour(const QString& colour) { m_colour = colour; restyle(); }
    QRect target() const { return m_target; }
    QRegion getRegion() const;
    // Opens a link of the text when its scheme is a safe one; returns whether it opened.
    static bool openLink(const QString& link, const std::function<bool(const QUrl&)>& open);

private:
    void restyle();

    QRect m_target;
    QString m_colour = QStringLiteral("#00a4ff");
    bool m_light = false;
    bool m_notification = false;
};

class Help : public QWidget
{
    Q_OBJECT

public:
    enum Side { Below, Above, Right, Left };

    explicit Help(QWidget* window);

    void setMap(const QMultiMap<QString, QRect>& map);
    void updateHelp();
    void showHelp(bool selectCurrent, bool notification);
    void hideBalloon();
    void computeHelp(const QPoint& pos, bool selectCurrent);
    void setColor(const QString& colour);
    void updateMode();
    // The general help text that a select-current pass looks for.
    void setGeneralHelp(const QString& text) { m_generalHelp = text; }

    bool isNotificationMode() const { return m_notification; }
    Balloon* balloon() const { return m_balloon; }
    QWidget* cell(int row, int column) const { return m_cells[size_t(row * 3 + column)]; }
    const QList<QWidget*>& hiddenCells() const { return m_hidden; }
    QRect highlighted() const { return m_highlight; }
    Side side() const { return m_side; }
    QRegion activeRegion() const { return m_active; }

public slots:
    void hideHelp();

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString shadeStyle() const;
    QString holeStyle() const;
    void place(const QRect& grown, const QString& text, bool selectCurrent);
    void hover(QPoint pos);

    QWidget* m_window;
    QWidget* m_central;
    QGridLayout* m_grid;
    Balloon* m_balloon;
    std::array<QWidget*, 9> m_cells {};
    QList<QWidget*> m_hidden;
    QMultiMap<QString, QRect> m_map;
    QString m_generalHelp;
    QString m_accent;
    QRegion m_all;
    QRegion m_balloonRegion;
    QRegion m_active;
    QRect m_highlight;
    Side m_side = Below;
    QPoint m_lastHover;
    bool m_busy = false;
    bool m_light = false;
    bool m_closing = false;
    bool m_selectCurrent = false;
    bool m_notification = false;
};

} // namespace dj::view
