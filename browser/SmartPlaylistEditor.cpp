/*
 * Keeps one shared maker, returned by reference so it can be assigned.
 */
#include "browser/SmartPlaylistEditor.h"

namespace dj::view {

SmartPlaylistEditor::Maker& SmartPlaylistEditor::maker()
{
    static Maker make;
    return make;
}

} // namespace dj::view
