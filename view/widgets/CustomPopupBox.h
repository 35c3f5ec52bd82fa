#pragma once

// A SuperBox shown as an SVG icon (normal, hover, selected) that opens its popup list
// beside itself: to the right, or right-aligned below for the quantisation sizes. Without
// an SVG it draws nothing and anchors a popup list, e.g. inside a table cell.
#include "view/widgets/SuperBox.h"

#include <QList>
#include <QMap>

class CustomPopupBox : public SuperBox
{
    Q_OBJECT

public:
    CustomPopupBox(const QString& path, QWidget* parent, dj::UIActionEnum action, bool checkMarks);

    void computeSize();
    void showPopup() override;
    void hidePopup() override;
    void updateMode() override;

    const QMap<int, QString>& deckModeNames() const { return m_deckModes; }
    const QList<QString>& quantizationSizes() const { return m_quantizations; }
    bool isOpen() const { return m_open; }
    bool isRightAligned() const { return m_rightAligned; }
    QSize popupSize() const { return {m_popupWidth, m_popupHeight}; }
    const QImage& currentImage() const { return m_current; }
    QRectF currentRect() const { return m_currentRect; }
    // Index 0-2 normal, hover, selected; light: the light-theme rendering.
    const QImage& lookImage(int look, bool light) const { return m_images[size_t(look + (light ? 3 : 0))]; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void takeLook(int look);

    QMap<int, QString> m_deckModes;
    QList<QString> m_quantizations;
    QSvgRenderer m_regular;
    QSvgRenderer m_lightRenderer;
    QRectF m_currentRect;
    std::array<QRectF, 3> m_rects;
    QImage m_current;
    std::array<QImage, 6> m_images;
    int m_popupHeight = 0;
    int m_popupWidth = 0;
    bool m_open = false;
    bool m_rightAligned = false;
};
