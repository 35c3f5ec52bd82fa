#include "platform/midi/PortChangeTest.h"

#include <QCryptographicHash>

namespace quvara::platform::midi {

std::vector<SequencerPort> PortChangeTest::takeBaseline()
{
    m_taken = true;
    m_announced = 0;
    std::vector<SequencerPort> ports;
    if (m_sequencer.open()) {
        // Announcements first: a port that comes between the two is in the walk and counted
        // once more, never lost from both.
        m_sequencer.takeAnnouncements();
        ports = m_sequencer.ports();
    }
    m_baseline = digestOf(ports);
    return ports;
}

bool PortChangeTest::changed()
{
    if (!m_taken)
        return true;
    if (!m_sequencer.open())
        return m_baseline != digestOf({});
    m_announced += m_sequencer.takeAnnouncements();
    return m_announced > 0 || digestOf(m_sequencer.ports()) != m_baseline;
}

std::string PortChangeTest::digestOf(const std::vector<SequencerPort>& ports)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (const SequencerPort& p : ports) {
        hash.addData(QByteArrayView(p.name.data(), qsizetype(p.name.size())));
        const char address[] = {char(p.client), char(p.client >> 8), char(p.port), char(p.port >> 8),
                                char((p.input ? 1 : 0) | (p.output ? 2 : 0))};
        hash.addData(QByteArrayView(address, sizeof address));
    }
    return hash.result().toStdString();
}

} // namespace quvara::platform::midi
