#pragma once

#include <QString>

#include <vector>

namespace quorvel {

// The transcript of one audio window (or, merged, of several).
struct TranscriptionResult
{
    QString text;
    std::vector<int> tokens; // text tokens only
    double start = 0;        // seconds from the start of the audio
    double end = 0;
    double averageLogProbability = 0;
    double compressionRatio = 0;
    double noSpeechProbability = 0;
    float temperature = 0; // of the decoding that was kept
    int fallbacks = 0;
};

} // namespace quorvel
