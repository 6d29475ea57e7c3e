#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

// What the engine reports after every decoded token of a window.
struct TranscriptionProgress
{
    QString text;                                // the window's text so far
    std::vector<int> tokens;                     // the window's tokens so far
    std::optional<double> averageLogProbability; // of those tokens
    int windowId = 0;                            // 0-based, in audio order
    double fallbacks = 0;                        // temperature fallbacks of this window so far
};

// The answer to a progress report: go on, or end this window's decoding early.
enum class ProgressAnswer { Continue, Stop };

// Called on the engine's worker threads; the engine waits for the answer.
using ProgressCallback = std::function<ProgressAnswer(const TranscriptionProgress &)>;

} // namespace quorvel
