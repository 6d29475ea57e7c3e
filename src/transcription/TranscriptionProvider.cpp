/*
 * Picks who transcribes a run: the local switch wins without a look at the cloud choice, and a
 * choice that names no known model falls back to OpenAI.
 */
#include "TranscriptionProvider.h"

#include "models/TranscriptionModel.h"

namespace quorvel {

TranscriptionProvider TranscriptionProvider::choose(bool defaultLocalModel, const QString &cloudChoice)
{
    if (defaultLocalModel)
        return {Kind::OnDevice, {}};
    switch (transcriptionModelFromRawValue(cloudChoice).value_or(TranscriptionModel::openAI)) {
    case TranscriptionModel::groqWhisperV3Large:
        return {Kind::Groq, QStringLiteral("whisper-large-v3")};
    case TranscriptionModel::groqWhisperV3Turbo:
        return {Kind::Groq, QStringLiteral("whisper-large-v3-turbo")};
    case TranscriptionModel::openAI:
        break;
    }
    return {Kind::OpenAI, {}};
}

ProviderId TranscriptionProvider::service() const
{
    // OnDevice also yields OpenAI here, so check kind first.
    return kind == Kind::Groq ? ProviderId::Groq : ProviderId::OpenAI;
}

} // namespace quorvel
