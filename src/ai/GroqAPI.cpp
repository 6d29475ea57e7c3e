/*
 * Sets up Groq's chat and transcription services from the same settings and runs transcriptions. A
 * transcription opens the audio file, uploads it and returns the text, with failures logged and
 * either translated or passed on.
 */
#include "GroqAPI.h"

#include "AudioUpload.h"
#include "ProviderRequests.h"

#include "platform/providers/HttpStatusError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/ErrorDomains.h"
#include "platform/system/Localization.h"

namespace quorvel {

namespace {

QCoro::Task<QString> transcribeWith(TranscriptionService service, QString audioFilePath, QString model)
{
    std::optional<QString> text;
    try {
        auto reading = AudioUpload::fromFile(audioFilePath, model);
        // Kept as a local of the coroutine, so the request and its open file last until the
        // transcription has finished.
        const TranscriptionRequest request = co_await std::move(reading);
        auto transcribing = service.transcribe(request, ProviderRequests::transcriptionTimeouts);
        text = co_await std::move(transcribing);
    } catch (const HttpStatusError &refusal) {
        // This handler has to stand before the AppError one, which would also catch a status error
        // and rethrow it untranslated.
        ConsoleLog::write(QStringLiteral("Groq transcription failed with status %1: %2")
                              .arg(refusal.status())
                              .arg(refusal.description()));
        // A refusal with status 413 becomes code 413; only the prefix is localized, the service's
        // description is appended as it came.
        throw AppError(errorDomain::groqAPI, refusal.status(),
                       localized(QStringLiteral("Transcription failed: ")) + refusal.description());
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Groq transcription error: ") + error.description());
        throw;
    }
    if (!text)
        throw AppError(errorDomain::groqAPI, -1, localized(QStringLiteral("No transcription text returned")));
    co_return *text;
}

} // namespace

GroqAPI::GroqAPI(const ProviderSettings &settings)
    : m_groqService(ChatCompletionsService::groq(settings))
    , m_groqTranscription(TranscriptionService::groq(settings))
{
}

QCoro::Task<QString> GroqAPI::transcribeAudio(const QString &audioFilePath, const QString &model) const
{
    return transcribeWith(m_groqTranscription, audioFilePath, model);
}

} // namespace quorvel
