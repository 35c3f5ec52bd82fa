// Readers of the widget dump that several journeys share: a widget by its object name, the
// track table's rows and their titles, and the line a journey prints a measured value on.
#pragma once

#include "JourneyProgram.h"

#include <QString>
#include <cstdio>

namespace quvara::test {

// A deck number no widget has: findIn() takes it as "on any deck".
inline constexpr int kAny = -100;

// The first widget of that object name that has an area on screen, on `deck` unless kAny.
inline const JourneyWidget* findIn(const JourneyWidgets& list, const QString& name, int deck = kAny)
{
    for (const JourneyWidget& w : list)
        if (w.name == name && (deck == kAny || w.deck == deck) && !w.rect.isEmpty())
            return &w;
    return nullptr;
}

inline const JourneyWidget* named(const JourneyWidgets& list, const QString& name)
{
    return findIn(list, name);
}

// A track-table row: several columns, the first of them the title. A row scrolled out of
// the view counts as well.
inline bool isTrackRow(const JourneyWidget& w)
{
    return w.className == "row" && w.text.count(" | ") >= 2;
}

// A track-table row with an area on screen.
inline bool isShownTrackRow(const JourneyWidget& w)
{
    return isTrackRow(w) && !w.rect.isEmpty();
}

inline QString titleOf(const JourneyWidget& row)
{
    return row.text.section(" | ", 0, 0).trimmed();
}

// The browser tree's All Songs row.
inline bool isAllSongsRow(const JourneyWidget& w)
{
    return w.className == "row" && w.text.trimmed() == "All Songs";
}

// A measured value beside its bound, printed as it comes, so that a busy run shows it.
inline void report(const char* journey, const QString& what, double value, const QString& bound)
{
    std::printf("[journey %s] %s = %.3f (bound %s)\n", journey, qPrintable(what), value, qPrintable(bound));
    std::fflush(stdout);
}

// A value read off the screen or the disk beside what it should be.
inline void report(const char* journey, const QString& what, const QString& value, const QString& bound)
{
    std::printf("[journey %s] %s = %s (bound %s)\n", journey, qPrintable(what), qPrintable(value), qPrintable(bound));
    std::fflush(stdout);
}

} // namespace quvara::test
