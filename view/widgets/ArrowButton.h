#pragma once

// The first-run wizard's Back, Next and "Click to test" buttons: a dark framed button
// with a centred text and, for Back and Next, a small arrow picture.
#include <QImage>
#include <QPushButton>
#include <QSvgRenderer>

class ArrowButton : public QPushButton
{
    Q_OBJECT

public:
    ArrowButton(const QString& text, QWidget* parent);

    // Replaces the drawn text (QAbstractButton's own text stays empty); no repaint.
    void setText(const QString& text) { m_label = text; }
    QString labelText() const { return m_label; }
    void hideArrow() { m_arrowHidden = true; }
    QRect arrowRect() const { return m_arrowRect; }
    bool hasArrow() const { return !m_arrowHidden && m_renderer.isValid(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_arrow;
    QImage m_arrowInverted;
    QRect m_arrowRect;
    QString m_label;
    QSvgRenderer m_renderer;
    bool m_arrowHidden = false;
};
