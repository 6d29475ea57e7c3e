#pragma once

#include "platform/providers/ChatCompletionsService.h"
#include "platform/providers/TranscriptionService.h"

namespace quorvel {

// The Groq client: transcription with a Whisper model, and the chat service
// that the message service sends its Groq requests to.
class GroqAPI
{
public:
    explicit GroqAPI(const ProviderSettings &settings);

    const ChatCompletionsService &groqService() const { return m_groqService; }

    // The transcript of the audio file with the Groq model ("whisper-large-v3"
    // or "whisper-large-v3-turbo"), unchanged. Failures: domain "GroqAPI" with
    // the HTTP status as code and "Transcription failed: " + the body (as the
    // provider layer cleaned it) when Groq refuses; code -1 "No transcription text returned" when the reply
    // has no text; any other failure unchanged. Each failure is also logged.
    QCoro::Task<QString> transcribeAudio(const QString &audioFilePath, const QString &model) const;

private:
    ChatCompletionsService m_groqService;
    TranscriptionService m_groqTranscription;
};

} // namespace quorvel
