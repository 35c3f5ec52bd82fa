#pragma once

// One SVG picture, at its own size or centred on a dark framed background.
#include <QImage>
#include <QWidget>

class QSvgRenderer;

class EasyImage : public QWidget
{
    Q_OBJECT

public:
    explicit EasyImage(QWidget* parent);

    // A missing or invalid file keeps the previous picture and visibility.
    void load(const QString& path, bool framed);
    void computeImage(QSvgRenderer& renderer);
    QRect imageRect() const { return m_imageRect; }
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QImage m_inverted;
    bool m_framed = false;
    QRect m_imageRect;
};
