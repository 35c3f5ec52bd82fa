/*
 * Keeps one shared maker, built empty on the first call.
 */
#include "browser/MappingEditor.h"

namespace dj::view {

MappingEditor::Maker& MappingEditor::maker()
{
    static Maker make;
    return make;
}

} // namespace dj::view
