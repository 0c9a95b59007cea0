#pragma once

// A property's value as the one VB expression its assignment writes: what the tests compare
// the structure module's property lines against.

#include "structure/PropertyCode.h"

#include <QStringList>

#include <optional>

namespace velmor::test {

// The VB text of a property's value, or nullopt when the assignment is left out.
inline std::optional<QString> PropertyValueText(const dao::Property& property) {
    if (std::optional<QStringList> pieces = PropertyValuePieces(property))
        return pieces->join(QStringLiteral(" & "));
    return std::nullopt;
}

}  // namespace velmor::test
