/*
 * Reads and writes the chosen model straight in the preferences, with no copy of its own.
 */
#include "TranscriptionSettings.h"

#include "platform/system/Environment.h"

namespace quorvel {

TranscriptionSettings::TranscriptionSettings(QObject *parent)
    : QObject(parent)
{
}

QString TranscriptionSettings::selectedModel() const
{
    return Environment::current()
        .preferences()
        .stringValue(QString::fromLatin1(preferenceKey))
        .value_or(QString::fromLatin1(defaultModel));
}

void TranscriptionSettings::setSelectedModel(const QString &model)
{
    // With nothing stored, choosing "OpenAI" equals the default, so nothing is written and no
    // signal goes out.
    if (model == selectedModel())
        return;
    Environment::current().preferences().setValue(QString::fromLatin1(preferenceKey), model);
    emit selectedModelChanged();
}

} // namespace quorvel

#include "moc_TranscriptionSettings.cpp"
