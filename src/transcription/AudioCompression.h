#pragma once

#include <QString>

#include <qcorotask.h>

#include <stop_token>

namespace quorvel {

// Re-encodes a whole audio file into a smaller copy for an upload:
// `<UUID>.m4a` in a folder of its own in the application's private
// temporary folder (PrivateTemporaryFolder: 0700, the file 0600), AAC at
// 16 kHz (what speech recognition uses), keeping its length and pitch. The
// caller removes the copy when done with it (PrivateTemporaryFolder::remove
// takes its folder too); what is left goes at exit. Called on the main thread.
class AudioCompression
{
public:
    static constexpr double sampleRate = 16000.0;

    // Throws AppError (domain "AudioCompression", code -1, "Failed to
    // compress audio") when no copy can be made; nothing is left behind then.
    static QCoro::Task<QString> compress(QString audioPath, std::stop_token stop = {});
};

} // namespace quorvel
