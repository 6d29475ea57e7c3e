#pragma once

#include "WhisperDecoder.h"
#include "WhisperEncoder.h"
#include "WorkerTeam.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvel {

// What every transcription on one engine shares: the worker team sized to
// the machine, one encoder workspace (windows are encoded one at a time,
// each with every thread) and a fixed set of decoders that windows borrow in
// turn. So any number of concurrent transcriptions queue onto the same
// threads and memory, and none changes another's results.
class SpeechWorkers
{
public:
    // The most sequences (beams) a borrowed decoder takes at once.
    static constexpr int maxSequences = 8;

    SpeechWorkers(const WhisperWeights &weights, int threads, int decoders);

    int threads() const { return m_team.size(); }
    WorkerTeam &team() { return m_team; }

    // Runs encode(workspace) while no other window is being encoded.
    template<typename Encode>
    void encode(Encode &&encode)
    {
        std::lock_guard lock(m_encoderMutex);
        encode(m_encoderWorkspace);
    }

    // A borrowed decoder, returned when the lease ends.
    class Lease
    {
    public:
        Lease(SpeechWorkers &owner, std::unique_ptr<WhisperDecoder> decoder);
        ~Lease();
        Lease(Lease &&) = default;
        WhisperDecoder &decoder() { return *m_decoder; }

    private:
        SpeechWorkers *m_owner;
        std::unique_ptr<WhisperDecoder> m_decoder;
    };

    // Waits until a decoder is free.
    Lease borrowDecoder();

private:
    WorkerTeam m_team;
    std::mutex m_encoderMutex;
    WhisperEncoder::Workspace m_encoderWorkspace;
    std::mutex m_decoderMutex;
    std::condition_variable m_decoderReturned;
    std::vector<std::unique_ptr<WhisperDecoder>> m_freeDecoders;
};

} // namespace quorvel
