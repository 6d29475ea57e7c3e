#pragma once

#include <vector>

namespace quorvel {

// How the engine decodes. The defaults are the fixed options the
// application uses for every on-device transcription: decoding at
// temperature 0 (a beam search; its width is the engine's setting) with up
// to five fallbacks in steps of 0.2 (sampling from the top 5 tokens), at
// most 224 tokens per window, the quality thresholds below, four concurrent
// workers asked for and windows cut by voice activity. The engine bounds
// concurrency itself (its pool and its two decoders, shared by all calls),
// so concurrentWorkerCount is accepted but changes nothing. The model is
// English-only, so there is no language or task to choose, and output text
// never carries timestamps.
struct DecodingOptions
{
    enum class Chunking { VoiceActivity, FixedWindows };

    float temperature = 0.0f;
    float temperatureIncrementOnFallback = 0.2f;
    int temperatureFallbackCount = 5;
    int sampleLength = 224;
    int topK = 5;
    bool suppressBlank = false;      // suppress a leading blank or end of text
    std::vector<int> suppressTokens; // never emitted (special tokens never are)
    double compressionRatioThreshold = 2.4;
    double logProbThreshold = -1.0;
    double firstTokenLogProbThreshold = -1.5;
    double noSpeechThreshold = 0.6;
    int concurrentWorkerCount = 4;
    Chunking chunkingStrategy = Chunking::VoiceActivity;
};

} // namespace quorvel
