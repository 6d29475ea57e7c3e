// Linked into the test programs that sign accounts up and in by the hundred
// (LIBRARIES quorvel_test_password_limits): their accounts' passwords are
// hashed with the least work libsodium accepts, which the hashes carry, so
// signing in checks them the same way. At the app's limits the hashing took
// two fifths of those programs' CPU time. The password hasher's own suite
// keeps the app's limits and checks them.

#include "platform/auth/PasswordHasher.h"

namespace {

const bool lowered = [] {
    quorvel::PasswordHasher::useLimits(quorvel::PasswordHasher::lowestLimits());
    return true;
}();

} // namespace
