#pragma once

#include <climits>
#include <type_traits>

#include "api/attributes/attribute.h"

// The usual ways in which a numeric or enumerated attribute maps to a field of a handle.

namespace zel::attributes {

template <auto Field>
Reading<int> getField(const Target& target) {
    return static_cast<int>(target[Field]);
}

template <auto Field>
int setField(const Target& target, int value) {
    target[Field] = static_cast<std::remove_reference_t<decltype(target[Field])>>(value);
    return ZEL_OK;
}

template <int... Allowed>
constexpr bool isOneOf(int value) {
    return ((value == Allowed) || ...);
}

/// Passes only the listed values on to a setter.
template <auto Set, int... Allowed>
int setOneOf(const Target& target, int value) {
    return isOneOf<Allowed...>(value) ? Set(target, value) : ZEL_ATTRIBUTE_INVALID_ENUMERATION;
}

/// A field that holds one of the listed values.
template <auto Field, int... Allowed>
constexpr IntAccessors choice{getField<Field>, setOneOf<setField<Field>, Allowed...>};

/// Every value but 0 switches it on.
template <auto Field>
constexpr IntAccessors flag{getField<Field>, setField<Field>};

template <auto Field>
constexpr IntAccessors strictFlag = choice<Field, ZEL_TRUE, ZEL_FALSE>;

/// A field that holds a number within the inclusive bounds.
template <auto Field, int Minimum = 0, int Maximum = INT_MAX>
constexpr IntAccessors number{
    getField<Field>,
    [](const Target& target, int value) -> int {
        if (value < Minimum || value > Maximum) return ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE;
        return setField<Field>(target, value);
    },
};

template <auto Field>
constexpr IntAccessors anyNumber = number<Field, INT_MIN>;

}  // namespace zel::attributes
