#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace quorvel {

// Password hashing with Argon2id at libsodium's interactive limits. Both
// operations are slow on purpose (tens of milliseconds and tens of MiB):
// call them off the main thread.
class PasswordHasher
{
public:
    // Argon2id's work per hash: passes over the memory, and its size.
    struct Limits
    {
        unsigned long long operations = 0;
        std::size_t memoryBytes = 0;
    };

    // The encoded hash (algorithm, limits, salt and digest in one text).
    // Throws AppError (internal) when the memory for hashing is not available.
    static QByteArray hash(const QString &password);
    // Reads the limits from the encoded hash, whatever limits hash() now uses.
    static bool verify(const QByteArray &encodedHash, const QString &password);

    // libsodium's interactive limits: what the app hashes with.
    static Limits interactiveLimits();
    // The least work libsodium accepts.
    static Limits lowestLimits();
    // The limits of every later hash() of the process; call before any
    // hashing starts. Only the test programs that sign accounts up and in by
    // the hundred lower them (tests/support/LowestPasswordLimits.cpp): the
    // hashing took two fifths of their CPU time.
    static void useLimits(Limits limits);
};

} // namespace quorvel
