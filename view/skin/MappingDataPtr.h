#pragma once

// The controller-mapping record travels by pointer through skin slots; its type lives above.
#include <QMetaType>

namespace dj {
class MappingData;
}
Q_DECLARE_OPAQUE_POINTER(dj::MappingData*)
