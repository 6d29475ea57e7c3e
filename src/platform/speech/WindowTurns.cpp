#include "WindowTurns.h"

namespace quorvel {

namespace {

// Whisper stops reading on from text decoded above this temperature.
constexpr float maxContextTemperature = 0.5f;
// More than the decoder ever reads on from (half its context).
constexpr std::size_t maxContextTokens = 448;

// Thrown into windows that wait when another one failed; the first failure
// is the one reported.
struct Abandoned
{
};

} // namespace

void WindowTurns::wait(std::unique_lock<std::mutex> &lock, const int &turn, int window)
{
    m_changed.wait(lock, [&] { return m_error || turn >= window; });
    if (m_error)
        throw Abandoned();
}

void WindowTurns::waitUntilBorrowed(int window)
{
    std::unique_lock lock(m_mutex);
    wait(lock, m_borrowed, window);
}

void WindowTurns::borrowed(int window)
{
    {
        std::lock_guard lock(m_mutex);
        m_borrowed = window + 1;
    }
    m_changed.notify_all();
}

std::vector<int> WindowTurns::waitUntilDecoded(int window)
{
    std::unique_lock lock(m_mutex);
    wait(lock, m_decoded, window);
    return m_context;
}

void WindowTurns::decoded(int window, const TranscriptionResult *result)
{
    {
        std::lock_guard lock(m_mutex);
        if (result && result->temperature > maxContextTemperature)
            m_context.clear();
        else if (result)
            m_context.insert(m_context.end(), result->tokens.begin(), result->tokens.end());
        if (m_context.size() > maxContextTokens)
            m_context.erase(m_context.begin(), m_context.end() - std::ptrdiff_t(maxContextTokens));
        m_decoded = window + 1;
    }
    m_changed.notify_all();
}

void WindowTurns::fail(std::exception_ptr error)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_error)
            m_error = std::move(error);
    }
    m_changed.notify_all();
}

void WindowTurns::rethrow() const
{
    std::lock_guard lock(m_mutex);
    if (m_error)
        std::rethrow_exception(m_error);
}

} // namespace quorvel
