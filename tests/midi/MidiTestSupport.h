#pragma once

// Small helpers the controller tests share.
#include "core/ConsoleMapping.h"
#include "midi/MidiDeviceFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QPair>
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

// An action on one input message of the given pattern.
inline dj::ConsoleAction mapped(dj::UIActionEnum action, int channel, const QString& pattern,
                                dj::ConsoleMessageType_enum type, int min = 0, int max = 0x7F)
{
    dj::ConsoleAction a;
    a.action = action;
    a.channel = channel;
    a.control.name = QStringLiteral("control %1").arg(int(action));
    dj::InputConsoleMessage input;
    input.type = type;
    input.min = min;
    input.max = max;
    input.message = dj::MidiMessageParser(pattern);
    a.control.input = {input};
    return a;
}

// "F07E..." as bytes.
inline std::vector<uint8_t> bytesOf(const QString& hex)
{
    std::vector<uint8_t> bytes;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(hex.mid(i, 2).toUInt(nullptr, 16)));
    return bytes;
}

// A factory mapping copied to the user's mapping folder as fileName, its root named after
// the port it maps, with further (from, to) edits of its text; false when a file fails.
inline bool writeUserMapping(const QString& factory, const QString& portName, const QString& fileName,
    const QList<QPair<QByteArray, QByteArray>>& edits = {})
{
    QFile in(factory);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = in.readAll();
    text.replace("<midi hw-in-mix-on", "<midi name=\"" + portName.toUtf8() + "\" hw-in-mix-on");
    for (const auto& [from, to] : edits)
        text.replace(from, to);
    QDir().mkpath(dj::userMidiFolder());
    QFile out(dj::userMidiFolder() + QLatin1Char('/') + fileName);
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size();
}

} // namespace quvara::midi::test
