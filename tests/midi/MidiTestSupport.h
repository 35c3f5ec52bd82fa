#pragma once

// Small helpers the controller tests share.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <vector>

namespace quvara::midi::test {

// Turns events until done() holds or `ms` pass; generous bounds for a busy machine.
template<typename F> bool waitFor(F&& done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// "F07E..." as bytes.
inline std::vector<uint8_t> bytesOf(const QString& hex)
{
    std::vector<uint8_t> bytes;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(hex.mid(i, 2).toUInt(nullptr, 16)));
    return bytes;
}

} // namespace quvara::midi::test
