#include "TranscriptionModel.h"

#include "RawValueTable.h"

#include <QHashFunctions>

namespace quorvel {

namespace {

constexpr RawValueTable transcriptionModels(std::array<RawValueEntry<TranscriptionModel>, 3>{{
    {TranscriptionModel::openAI, "OpenAI"},
    {TranscriptionModel::groqWhisperV3Large, "Groq Whisper V3 Large"},
    {TranscriptionModel::groqWhisperV3Turbo, "Groq Whisper Large v3 Turbo"},
}});

} // namespace

QString rawValue(TranscriptionModel model)
{
    return transcriptionModels.rawValue(model);
}

std::optional<TranscriptionModel> transcriptionModelFromRawValue(const QString &text)
{
    return transcriptionModels.fromRawValue(text);
}

const QList<TranscriptionModel> &allTranscriptionModels()
{
    static const QList<TranscriptionModel> models = transcriptionModels.allCases();
    return models;
}

size_t qHash(TranscriptionModel model, size_t seed)
{
    return qHash(rawValue(model), seed);
}

} // namespace quorvel
