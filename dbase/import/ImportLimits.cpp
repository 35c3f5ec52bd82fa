/*
 * Holds one process-wide set of limits and restores its defaults.
 */
#include "dbase/import/ImportLimits.h"

namespace dj::dbase {

ImportLimits& ImportLimits::current()
{
    static ImportLimits limits;
    return limits;
}

void ImportLimits::reset()
{
    current() = ImportLimits();
}

} // namespace dj::dbase
