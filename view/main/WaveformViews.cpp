#include "view/main/WaveformViews.h"

#include "view/main/skin/channel_walk.h"

#include <QPainter>
#include <QWidget>

namespace dj::view {

namespace {

// Stands in for the scrolling waveform: its background and the deck badge.
class WaveformStandIn : public QWidget
{
public:
    WaveformStandIn(QWidget* parent, int deck)
        : QWidget(parent)
        , m_deck(deck)
    {
        setObjectName(QStringLiteral("rhythm_view%1").arg(deck));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    bool vertical = false;
    bool idsHidden = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), themed("#0d0d0d"));
        painter.setPen(themed("#262626"));
        if (vertical)
            painter.drawLine(width() / 2, 0, width() / 2, height());
        else
            painter.drawLine(0, height() / 2, width(), height() / 2);
        if (idsHidden)
            return;
        const QRect badge(4, 4, 18, 14);
        painter.fillRect(badge, themed("#262626"));
        painter.setPen(themed("#b3b3b3"));
        QFont font(QStringLiteral("Open Sans"));
        font.setPixelSize(11);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(badge, Qt::AlignCenter, QString::number(m_deck));
    }

private:
    int m_deck;
};

} // namespace

QWidget* createDeckWaveformView(QWidget* parent, int deck)
{
    return new WaveformStandIn(parent, deck);
}

void setWaveformVertical(QWidget* view, bool vertical)
{
    if (auto* standIn = dynamic_cast<WaveformStandIn*>(view)) {
        standIn->vertical = vertical;
        if (vertical)
            standIn->setMinimumWidth(48), standIn->setMaximumWidth(96);
        else
            standIn->setMinimumWidth(0), standIn->setMaximumWidth(QWIDGETSIZE_MAX);
        standIn->update();
    }
}

void updateWaveformStems(QWidget*, bool, bool) { }

void updateWaveformMode(QWidget* view)
{
    if (view)
        view->update();
}

void hideWaveformIDs(QWidget* view)
{
    if (auto* standIn = dynamic_cast<WaveformStandIn*>(view)) {
        standIn->idsHidden = true;
        standIn->update();
    }
}

} // namespace dj::view
