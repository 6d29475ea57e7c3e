#pragma once

#include <cstddef>

namespace quorvel {

// Where row `row` of a row-major matrix `width` values wide begins.
inline std::size_t rowOffset(std::ptrdiff_t row, int width)
{
    return std::size_t(row) * std::size_t(width);
}

} // namespace quorvel
