#pragma once

namespace quorvel {

// Initializes libsodium once per process (thread-safe); aborts the program
// when the library cannot be initialized, since no secure randomness or
// hashing is possible without it.
void ensureSodiumInitialized();

} // namespace quorvel
