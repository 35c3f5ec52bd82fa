#pragma once

// The four condition slots a controller mapping switches and tests ("condition_one" ...
// "condition_four"): each holds a value or -1 when clear. The engine and the controller
// runtime share the one record under its mutex.
#include <QMutex>
#include <array>

namespace dj {

struct Console_conditions
{
    static constexpr int kSlots = 4;
    std::array<int, kSlots> values {-1, -1, -1, -1};
    QMutex mutex;
};

Console_conditions& consoleConditions();

} // namespace dj
