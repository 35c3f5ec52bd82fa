#pragma once

// The dimming layer under an in-window popup: a child of the host covering all of it,
// painted black at alpha 160, holding the popup centred. Clicks on it go nowhere; it
// follows the host's size and goes away with its popup.
#include <QPointer>
#include <QWidget>

class ModalScrim : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAlpha = 160;

    ModalScrim(QWidget* host, QWidget* popup);

    void fitToHost();
    void centerPopup();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_popup;
};
