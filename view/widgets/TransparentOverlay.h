#pragma once

// A translucent cover over the area of one or more of its parent's layouts, with a centred
// message (the mapping editor greys out its editor until a control is chosen). It follows
// the covered layouts as their widgets move and resize; painting only paints.
#include <QBrush>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QWidget>

class QLayout;

class TransparentOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit TransparentOverlay(QWidget* parent);

    void addCover(const QLayout* layout);
    void setBrush(const QBrush& brush) { m_brush = brush; }
    void setText(const QString& text) { m_text = text; }
    void setFont(const QFont& font) { m_font = font; }
    void setMargins(const QMargins& margins);
    void setMargin(int margin);

    QBrush brush() const { return m_brush; }
    QMargins margins() const { return m_margins; }
    // The area the overlay takes: the covered layouts' union, enlarged by the margins.
    QRect coverGeometry() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followCovers();
    void scheduleFollow();
    void watchLayout(const QLayout* layout);

    QList<const QLayout*> m_covers;
    bool m_lightTheme = false;
    QBrush m_brush;
    QString m_text;
    QFont m_font;
    QMargins m_margins {5, 5, 5, 5};
    bool m_followPending = false;
};
