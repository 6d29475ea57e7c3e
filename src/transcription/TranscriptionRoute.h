#pragma once

#include "TranscriptionProvider.h"

#include <QtGlobal>

#include <optional>

namespace quorvel {

// Which path a transcription run takes, from the provider, the recording's
// length and its file's size.
//
// Long: a duration strictly above 600 s (600.0 s is not long; a duration
// that is not a number is not long). Large: strictly more than 20 MiB
// (20,971,520 bytes is not large; an unknown size is not large).
class TranscriptionRoute
{
public:
    enum class Path {
        OnDeviceInChunks,
        OnDeviceWhole,
        OpenAIInChunks,
        OpenAIWhole,
        GroqCompressedCopy, // a large file, re-encoded and sent whole
        GroqLong,           // a long recording's file sent whole
        GroqDirect,         // a short recording in a small file
    };

    static constexpr double longRecordingSeconds = 600.0;
    static constexpr qint64 largeFileBytes = 20 * 1024 * 1024;

    static bool isLong(double durationSeconds);
    static bool isLarge(std::optional<qint64> fileBytes);
    static Path choose(const TranscriptionProvider &provider, double durationSeconds, std::optional<qint64> fileBytes);
};

} // namespace quorvel
