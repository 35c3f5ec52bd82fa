/*
 * Keeps one shared set of makers, created on the first call.
 */
#include "browser/SidePanelTools.h"

namespace dj::view {

SidePanelTools& SidePanelTools::registry()
{
    static SidePanelTools tools;
    return tools;
}

} // namespace dj::view
