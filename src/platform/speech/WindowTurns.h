#pragma once

#include "TranscriptionResult.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

namespace quorvel {

// The order in which one transcription's windows (numbered from 0 in audio
// order, each handled by one thread) take their turns: borrowing a decoder,
// then decoding after the window before, whose text they read on from. A
// failure of any window ends every wait with it.
class WindowTurns
{
public:
    // Waits until every earlier window has borrowed its decoder.
    void waitUntilBorrowed(int window);
    void borrowed(int window);

    // Waits until every earlier window is decoded; returns the text tokens
    // to read on from (empty after a window decoded at a high temperature,
    // whose text is not to be trusted as context).
    std::vector<int> waitUntilDecoded(int window);
    // `result` is null for a window without speech.
    void decoded(int window, const TranscriptionResult *result);

    // Records the first failure and wakes every waiting window.
    void fail(std::exception_ptr error);
    // Rethrows the first failure, if any.
    void rethrow() const;

private:
    void wait(std::unique_lock<std::mutex> &lock, const int &turn, int window);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_borrowed = 0;
    int m_decoded = 0;
    std::vector<int> m_context;
    std::exception_ptr m_error;
};

} // namespace quorvel
