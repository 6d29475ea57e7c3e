#pragma once

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <atomic>

namespace quorvel {

// Ends a transcription between two steps once its caller cancelled it
// (`cancelled` may be null: not cancellable).
inline void throwIfCancelled(const std::atomic_bool *cancelled)
{
    if (cancelled && cancelled->load())
        throw AppError(errorDomain::speechEngine, -1, QStringLiteral("Transcription was cancelled"));
}

} // namespace quorvel
