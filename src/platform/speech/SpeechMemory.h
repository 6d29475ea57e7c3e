#pragma once

#include <QtGlobal>

namespace quorvel {

// The memory a transcription gives back between chunks. A chunk's audio,
// spectrogram, encoder output and decoding buffers are freed when it ends,
// but glibc keeps freed memory in the arena of the thread that used it: the
// engine's workers and the pool threads that load audio each hold an arena,
// so after other work (uploads, analyses, exports on other threads) every
// chunk left some tens of megabytes resident that the next chunk, landing in
// another arena, did not reuse. Trimming hands the free pages of every
// arena back to the system.
class SpeechMemory
{
public:
    // Returns the free pages of every malloc arena to the system.
    static void releaseFreed();
    // The process's resident memory now, and its peak since the last
    // resetPeak() (or its start), in bytes; 0 when unknown.
    static qint64 residentBytes();
    static qint64 peakResidentBytes();
    // Starts a new peak from the resident memory now (Linux 4.0 and later).
    static void resetPeak();
};

} // namespace quorvel
