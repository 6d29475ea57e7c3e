#pragma once

#include "platform/speech/DecodingOptions.h"
#include "platform/speech/TranscriptionProgress.h"

namespace quorvel {

// Ends a window's decoding early when it runs on beyond `window` tokens and
// its latest tokens repeat themselves (their compression ratio is above the
// options' threshold) or its tokens are too improbable (average
// log-probability below the options' threshold). Shorter reports always go
// on: the engine's own fallback judges a window once it is complete.
class EarlyStopRule
{
public:
    static constexpr double defaultWindow = 60;

    // `window` is how many of the latest tokens the compression test
    // examines; both tests apply only to reports holding more than that. A window that is
    // not a number counts as the default; one below zero as zero; a
    // fraction is dropped.
    EarlyStopRule(double window, DecodingOptions options);

    int window() const { return m_window; }
    // Thread-safe: the engine asks from its worker threads.
    ProgressAnswer answer(const TranscriptionProgress &report) const;

private:
    int m_window;
    DecodingOptions m_options;
};

} // namespace quorvel
