#pragma once

// Reading engine message values: a value of another type than expected is ignored.
// QVariant's own conversions are too lenient for that (the text "junk" converts to the
// int 0 and the bool true), so numbers are taken only from numeric values and records
// only from records of their own type.
#include <QMetaType>
#include <QVariant>
#include <optional>
#include <type_traits>

namespace dj::view {

inline bool holdsNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return value.metaType().flags().testFlag(QMetaType::IsEnumeration);
    }
}

template<typename T> std::optional<T> variantValue(const QVariant& value)
{
    if constexpr (std::is_arithmetic_v<T>) {
        if (!holdsNumber(value))
            return std::nullopt;
    } else if (value.metaType() != QMetaType::fromType<T>()) {
        return std::nullopt;
    }
    return value.value<T>();
}

} // namespace dj::view
