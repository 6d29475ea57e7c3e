#pragma once

#include <utility>

namespace quorvel {

// Stores `value` in `field` unless they already compare equal, and says
// whether it did: the one shape of a setter that notifies only on a change,
// `if (assignIfChanged(m_x, x)) emit xChanged();`. Floating-point values
// compare exactly, as a published value's observers see them.
template<typename Field, typename Value>
bool assignIfChanged(Field &field, Value &&value)
{
    if (field == value)
        return false;
    field = std::forward<Value>(value);
    return true;
}

} // namespace quorvel
