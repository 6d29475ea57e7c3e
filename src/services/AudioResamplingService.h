#pragma once

#include <QString>

#include <qcorotask.h>

#include <stop_token>

namespace quorvel {

// Makes a recording's audio file smaller: re-encodes it into a new AAC file
// `resampled_<UUID>.m4a` in the private temporary folder (PrivateTemporaryFolder:
// 0600 in a 0700 folder of its own; what the caller leaves goes at exit) at
// the requested sample rate
// (the recording window asks for 16,000 Hz) with a bit rate that suits speech,
// keeping its pitch and length, and hands the new file back only when it is
// smaller than the input. Holds no state; the work runs on a worker thread.
class AudioResamplingService
{
public:
    // The new file's path; called on the main thread. Throws AppError:
    // domain "FileManager" when the input cannot be read (before any export
    // starts), "FileSystem" when no private file can be made, or
    // ResamplingError.
    // A stop request cancels the export ("Export cancelled"). Whatever the
    // outcome, no `resampled_` file is left behind unless it is returned, and
    // the input is never changed.
    static QCoro::Task<QString> resampleAudio(QString inputPath, double targetSampleRate, std::stop_token stop = {});
};

} // namespace quorvel
