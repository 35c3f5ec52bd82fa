#pragma once

// Hears the tracker channel and the analytics screens while it lives: each tracker event as
// "code deck beat label [value]", each screen by its name.
#include "core/UsageEvents.h"

#include <QStringList>

namespace quvara::test {

class UsageSpy
{
public:
    UsageSpy()
    {
        dj::setUsageEventSink(
            [this](unsigned code, unsigned char deck, unsigned beat, const QString& label, const QString& value) {
                tracked << QStringLiteral("%1 %2 %3 %4 [%5]").arg(code).arg(deck).arg(beat).arg(label, value);
            });
        dj::setUsageScreenSink([this](const QString& screen) { screens << screen; });
    }
    ~UsageSpy()
    {
        dj::setUsageEventSink({});
        dj::setUsageScreenSink({});
    }
    UsageSpy(const UsageSpy&) = delete;
    UsageSpy& operator=(const UsageSpy&) = delete;

    QStringList tracked;
    QStringList screens;
};

} // namespace quvara::test
