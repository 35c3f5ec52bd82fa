/*
 * Covers the host window with a translucent black layer and keeps one popup centred on it. The
 * constructor makes the popup a child, so deleting the layer deletes the popup, and the popup's
 * destruction in turn schedules the layer's. Host resizes arrive through the event filter and lead
 * to fitToHost(), then centerPopup().
 */
#include "view/widgets/ModalScrim.h"

#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

ModalScrim::ModalScrim(QWidget* host, QWidget* popup)
    : QWidget(host)
    , m_host(host)
    , m_popup(popup)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    if (popup) {
        // setParent() also hides the popup, so it has to be shown after this.
        popup->setParent(this);
        popup->setAttribute(Qt::WA_NoMousePropagation);
        connect(popup, &QObject::destroyed, this, &QObject::deleteLater);
    }
    if (host) {
        host->installEventFilter(this);
        fitToHost();
    }
}

void ModalScrim::fitToHost()
{
    if (!m_host)
        return;
    setGeometry(0, 0, m_host->width(), m_host->height());
    raise();
    centerPopup();
}

void ModalScrim::centerPopup()
{
    if (!m_popup)
        return;
    if (QLayout* layout = m_popup->layout()) {
        // With wrapped text the height depends on the width, so the width is settled first.
        const int width = std::max(layout->sizeHint().width(), m_popup->minimumWidth());
        int height = layout->hasHeightForWidth() ? layout->heightForWidth(width) : layout->sizeHint().height();
        height = std::max(height, layout->minimumSize().height());
        m_popup->resize(width, height);
    } else {
        m_popup->adjustSize();
    }
    // A popup larger than the layer is pinned to the top left: 400 wide in a layer of 300 gives
    // -50, so 0.
    m_popup->move(std::max(0, (this->width() - m_popup->width()) / 2),
        std::max(0, (this->height() - m_popup->height()) / 2));
}

bool ModalScrim::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        fitToHost();
    return false;
}

void ModalScrim::mousePressEvent(QMouseEvent* event)
{
    event->accept(); // the dimmed area swallows clicks
}

void ModalScrim::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, kAlpha));
}

void ModalScrim::resizeEvent(QResizeEvent*)
{
    centerPopup();
}
