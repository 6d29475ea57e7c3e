/*
 * Describes the model behind a transcript and keeps that description as compact JSON in the
 * preferences, one entry per message id. rememberFor() and recalled() share keyFor() and the same
 * three field names, so these must change together or stored entries are no longer found.
 */
#include "TranscriptOrigin.h"

#include "models/TranscriptionModel.h"
#include "platform/system/Environment.h"
#include "platform/system/Preferences.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel {

namespace {

QString keyFor(const QString &messageId)
{
    return QStringLiteral("transcriptModels/") + messageId;
}

} // namespace

// This text is also stored with each on-device transcript and compared by isOnDevice(), so
// changing it would stop older entries from counting as on-device.
const QString TranscriptOrigin::onDeviceProvider = QStringLiteral("On-device");

TranscriptOrigin TranscriptOrigin::onDevice(const QString &modelFolder)
{
    const QString prefix = QStringLiteral("openai_whisper-");
    const QString name =
        modelFolder.startsWith(prefix) ? QStringLiteral("Whisper ") + modelFolder.mid(prefix.size()) : modelFolder;
    return {modelFolder, name, onDeviceProvider};
}

TranscriptOrigin TranscriptOrigin::cloud(const QString &cloudChoice)
{
    const TranscriptionModel model = transcriptionModelFromRawValue(cloudChoice).value_or(TranscriptionModel::openAI);
    // Any model other than openAI is credited to Groq; a model from a third service needs its own
    // case here.
    const QString provider = model == TranscriptionModel::openAI ? QStringLiteral("OpenAI") : QStringLiteral("Groq");
    return {rawValue(model), title(model), provider};
}

void TranscriptOrigin::rememberFor(const QString &messageId) const
{
    const QJsonObject stored{{QStringLiteral("modelId"), modelId},
                             {QStringLiteral("modelName"), modelName},
                             {QStringLiteral("modelProvider"), provider}};
    Environment::current().preferences().setValue(
        keyFor(messageId), QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
}

std::optional<TranscriptOrigin> TranscriptOrigin::recalled(const QString &messageId)
{
    const std::optional<QString> text = Environment::current().preferences().stringValue(keyFor(messageId));
    if (!text)
        return std::nullopt;
    const QJsonObject stored = QJsonDocument::fromJson(text->toUtf8()).object();
    const QString name = stored.value(QStringLiteral("modelName")).toString();
    // Text that is not a JSON object also ends here, since it parses to an empty object without a
    // name.
    if (name.isEmpty())
        return std::nullopt;
    return TranscriptOrigin{stored.value(QStringLiteral("modelId")).toString(), name,
                            stored.value(QStringLiteral("modelProvider")).toString()};
}

} // namespace quorvel
