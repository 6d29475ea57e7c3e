#pragma once

#include <QObject>
#include <QString>

namespace quorvel {

// The cloud transcription choice, kept in the preferences. `selectedModel`
// reads and writes the preference directly, so menus bound to the same key
// and this object never disagree. One shared instance.
class TranscriptionSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString selectedModel READ selectedModel WRITE setSelectedModel NOTIFY selectedModelChanged)

public:
    static constexpr auto preferenceKey = "com.velmont.quorvel.transcriptionModel";
    static constexpr auto defaultModel = "OpenAI";

    explicit TranscriptionSettings(QObject *parent = nullptr);

    // The stored choice, "OpenAI" when none is stored.
    QString selectedModel() const;
    // Stores the choice; emits selectedModelChanged only when it differs.
    void setSelectedModel(const QString &model);

signals:
    void selectedModelChanged();
};

} // namespace quorvel
