#pragma once

#include <span>

namespace quorvel {

// How well a token sequence compresses: its size as 32-bit integers divided
// by the size of its zlib compression. Repetitive output (a decoding stuck
// in a loop) compresses well and scores high. An empty sequence scores 0.
double compressionRatio(std::span<const int> tokens);

} // namespace quorvel
