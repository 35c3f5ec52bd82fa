#pragma once

namespace dj {

// Registers every core value type with Qt's meta-type system so it can travel through
// queued connections and QVariants, including the bare names "UIActionEnum" and
// "control_value" used by string-based connections. Safe to call more than once and from
// any thread; main calls it before the first queued connection.
void registerCoreMetaTypes();

} // namespace dj
