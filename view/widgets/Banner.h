#pragma once

// The about page's banner: one SVG drawn sharp at the display's pixel ratio, inverted
// while the light theme is in force.
#include <QImage>
#include <QRect>
#include <QWidget>

class Banner : public QWidget
{
public:
    static constexpr const char* kImage = ":/settings/res/settings/banner.svg";

    // The number is accepted for the callers' sake and not used.
    Banner(QWidget* parent, int unused = 0, const QString& svgPath = QString::fromLatin1(kImage));

    const QImage& image() const { return m_image; }
    QRect targetRect() const { return m_target; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QImage m_inverted;
    QRect m_target;
};
