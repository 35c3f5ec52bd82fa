#pragma once

// One window shortcut per distinct key sequence of the keyboard map, holding every map
// entry bound to that sequence in map order.
#include "core/KeyboardShorcut.h"

#include <QList>
#include <QShortcut>

namespace dj::view {

class SkinShortcut : public QShortcut
{
public:
    SkinShortcut(const QKeySequence& key, QWidget* window);

    bool held = false;
    QList<KeyboardShorcut> entries;
};

} // namespace dj::view
