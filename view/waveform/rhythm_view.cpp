#include "view/waveform/rhythm_view.h"

#include <QStringList>

namespace dj::view {

rhythm_view::rhythm_view(QWidget* parent, const QString& descriptor, void*)
    : DJWidget(parent)
{
    const QStringList fields = descriptor.split(QLatin1Char(';'));
    if (fields.size() > 1)
        m_channel = get_channel_id_by_name(fields.at(1));
    if (fields.size() > 2)
        m_font.fromString(fields.at(2));
}

rhythm_view::~rhythm_view() = default;

void rhythm_view::initConnections(GUIView*) { }

void rhythm_view::setChannel(int channel)
{
    m_channel = channel;
}

void rhythm_view::setVerticalWaveform(bool vertical)
{
    m_vertical = vertical;
}

void rhythm_view::updateStems(bool, bool) { }

void rhythm_view::updateMode()
{
    update();
}

void rhythm_view::hideIDs() { }

} // namespace dj::view
