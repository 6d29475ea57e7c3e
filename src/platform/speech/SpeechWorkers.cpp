/*
 * Keeps the idle decoders in a list: borrowDecoder() takes one out under the mutex, waiting while
 * there is none, and the lease puts it back and wakes one waiter. Leases must end before the
 * SpeechWorkers they point to.
 */
#include "SpeechWorkers.h"

namespace quorvel {

SpeechWorkers::SpeechWorkers(const WhisperWeights &weights, int threads, int decoders)
    : m_team(threads)
{
    for (int i = 0; i < decoders; ++i)
        m_freeDecoders.push_back(std::make_unique<WhisperDecoder>(weights, m_team, maxSequences));
}

SpeechWorkers::Lease::Lease(SpeechWorkers &owner, std::unique_ptr<WhisperDecoder> decoder)
    : m_owner(&owner)
    , m_decoder(std::move(decoder))
{
}

SpeechWorkers::Lease::~Lease()
{
    // A moved-from lease holds null, so the decoder goes back once, from the lease that owns it
    // last.
    if (!m_decoder)
        return;
    {
        std::lock_guard lock(m_owner->m_decoderMutex);
        m_owner->m_freeDecoders.push_back(std::move(m_decoder));
    }
    m_owner->m_decoderReturned.notify_one();
}

SpeechWorkers::Lease SpeechWorkers::borrowDecoder()
{
    std::unique_lock lock(m_decoderMutex);
    m_decoderReturned.wait(lock, [this] { return !m_freeDecoders.empty(); });
    auto decoder = std::move(m_freeDecoders.back());
    m_freeDecoders.pop_back();
    return Lease(*this, std::move(decoder));
}

} // namespace quorvel
