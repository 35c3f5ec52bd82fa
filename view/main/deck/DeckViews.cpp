#include "view/main/deck/DeckViews.h"

#include "view/main/deck/phrase_meter.h"
#include "view/main/skin/element_factory.h"

namespace dj::view {

wheel_deck::wheel_deck(QWidget* parent)
    : skin_visuals(parent, QStringLiteral(";up;1;rotation;rotation;1;;;#1f1f1f"))
{
}

void wheel_deck::enterEvent(QEnterEvent* event)
{
    emit showBend();
    QWidget::enterEvent(event);
}

void wheel_deck::leaveEvent(QEvent* event)
{
    emit hideBend();
    QWidget::leaveEvent(event);
}

QWidget* createAlbumArt(QWidget* parent)
{
    return makeVisual(parent, QStringLiteral("deck/top/cover;;1;custom;album_art;0;;;"));
}

QWidget* createPhraseMeter(QWidget* parent, int deck)
{
    return new phrase_meter(parent, deck);
}

QWidget* createOverview(QWidget* parent)
{
    return makeSongPos(parent, QStringLiteral("misc/d2_track_songpos;waveform_color;1;487;14;1000;"));
}

QWidget* createPitchFader(QWidget* parent)
{
    return makeSlider(parent, QStringLiteral("deck/pitch_slider;mixer/thumb;400;down;pitch;1;0;0;vertical;;0 temporary;reset;"));
}

QWidget* createLogo(QWidget* parent, const QString& image)
{
    return makeLogo(parent, image);
}

} // namespace dj::view
