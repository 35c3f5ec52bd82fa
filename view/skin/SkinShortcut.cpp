/*
 * Fires only while its window is active, once per key press.
 */
#include "view/skin/SkinShortcut.h"

namespace dj::view {

SkinShortcut::SkinShortcut(const QKeySequence& key, QWidget* window)
    : QShortcut(key, window)
{
    setContext(Qt::WindowShortcut);
    setAutoRepeat(false);
}

} // namespace dj::view
