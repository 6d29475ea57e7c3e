/*
 * Maps a provider, a duration and an optional file size to one transcription path, working from
 * its arguments alone, with no state and no file access.
 */
#include "TranscriptionRoute.h"

namespace quorvel {

bool TranscriptionRoute::isLong(double durationSeconds)
{
    return durationSeconds > longRecordingSeconds; // false for NaN
}

bool TranscriptionRoute::isLarge(std::optional<qint64> fileBytes)
{
    return fileBytes && *fileBytes > largeFileBytes;
}

TranscriptionRoute::Path TranscriptionRoute::choose(const TranscriptionProvider &provider, double durationSeconds,
                                                    std::optional<qint64> fileBytes)
{
    const bool longRecording = isLong(durationSeconds);
    switch (provider.kind) {
    case TranscriptionProvider::Kind::OnDevice:
        return longRecording ? Path::OnDeviceInChunks : Path::OnDeviceWhole;
    case TranscriptionProvider::Kind::OpenAI:
        return longRecording || isLarge(fileBytes) ? Path::OpenAIInChunks : Path::OpenAIWhole;
    case TranscriptionProvider::Kind::Groq:
        // Size is tested before length, so it wins when both apply: 700 s in 25 MiB gives
        // GroqCompressedCopy, while 700 s in 10 MiB gives GroqLong.
        if (isLarge(fileBytes))
            return Path::GroqCompressedCopy;
        return longRecording ? Path::GroqLong : Path::GroqDirect;
    }
    return Path::OpenAIWhole;
}

} // namespace quorvel
