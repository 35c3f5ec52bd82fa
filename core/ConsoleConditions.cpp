#include "core/ConsoleConditions.h"

namespace dj {

Console_conditions& consoleConditions()
{
    static Console_conditions conditions;
    return conditions;
}

} // namespace dj
