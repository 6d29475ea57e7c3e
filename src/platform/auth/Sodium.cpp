/*
 * Runs libsodium's initialization inside a function-local static, which C++ evaluates once even
 * under concurrent first calls.
 */
#include "Sodium.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>

namespace quorvel {

void ensureSodiumInitialized()
{
    static const bool initialized = [] {
        // A library that is already initialized returns 1, which is success too.
        if (sodium_init() < 0) {
            std::fputs("libsodium could not be initialized\n", stderr);
            std::abort();
        }
        return true;
    }();
    (void)initialized;
}

} // namespace quorvel
