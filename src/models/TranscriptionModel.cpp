/*
 * Ties each transcription model to its stored text and its menu title in one compile-time table,
 * which the functions below search in either direction. A stored text must stay as it is, since
 * preferences already written hold it.
 */
#include "TranscriptionModel.h"

#include "platform/system/RawValueTable.h"

#include <QHashFunctions>

namespace quorvel {

namespace {

struct TranscriptionModelEntry
{
    TranscriptionModel value;
    const char *rawValue;
    const char *title;
};

// The Turbo case's stored text and its title differ: only the title is shown.
constexpr RawValueTable transcriptionModels(std::array<TranscriptionModelEntry, 3>{{
    {TranscriptionModel::openAI, "OpenAI", "OpenAI Transcribe"},
    {TranscriptionModel::groqWhisperV3Large, "Groq Whisper V3 Large", "Groq Whisper V3 Large"},
    {TranscriptionModel::groqWhisperV3Turbo, "Groq Whisper Large v3 Turbo", "Groq Whisper V3 Turbo"},
}});

} // namespace

QString rawValue(TranscriptionModel model)
{
    return transcriptionModels.rawValue(model);
}

QString title(TranscriptionModel model)
{
    const TranscriptionModelEntry *entry = transcriptionModels.find(model);
    // A value missing from the table gets an empty title.
    return entry ? QString::fromUtf8(entry->title) : QString();
}

std::optional<TranscriptionModel> transcriptionModelFromRawValue(const QString &text)
{
    return transcriptionModels.fromRawValue(text);
}

const QList<TranscriptionModel> &allTranscriptionModels()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QList<TranscriptionModel> models = transcriptionModels.allCases();
    return models;
}

size_t qHash(TranscriptionModel model, size_t seed)
{
    // The argument is a QString, so this calls Qt's overload and not itself.
    return qHash(rawValue(model), seed);
}

} // namespace quorvel
