#pragma once

#include "AIModelInfo.h"

#include <QHash>
#include <QObject>

#include <optional>

namespace quorvel {

// The catalogue of language models the user can choose for analyses and
// questions, and the user's choice, kept in the preferences. A retired id
// stored by an earlier version is read as its current id (the stored text
// itself stays until the user picks a model).
class ModelPreferenceManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<AIModelInfo> availableModels READ availableModels NOTIFY availableModelsChanged)
    Q_PROPERTY(QString selectedModelId READ selectedModelId WRITE setSelectedModelId NOTIFY selectedModelIdChanged)

public:
    static constexpr auto selectedModelKey = "com.velmont.lx.selectedModel";
    static constexpr auto defaultModelId = "openai/gpt-oss-120b";

    // Reads the choice from the current Environment's preferences and loads
    // the catalogue.
    ModelPreferenceManager();

    // The eleven catalogue entries, in menu order.
    static const QList<AIModelInfo> &catalogue();
    // The catalogue entry with exactly this id; none when there is none.
    static std::optional<AIModelInfo> catalogueEntry(const QString &modelId);
    // Retired ids and the current ids they stand for.
    static const QHash<QString, QString> &legacyModelIdMap();

    const QList<AIModelInfo> &availableModels() const { return m_availableModels; }
    QString selectedModelId() const { return m_selectedModelId; }
    // Stores the id in the preferences on every call, also when it is the
    // current one, and notifies only a change. Not checked against the catalogue.
    void setSelectedModelId(const QString &modelId);

    // The catalogue entry of the selected id; none when the id is not in it.
    std::optional<AIModelInfo> selectedModelInfo() const;

    // Publishes the catalogue as availableModels.
    void loadModels();

signals:
    void availableModelsChanged();
    void selectedModelIdChanged();

private:
    QList<AIModelInfo> m_availableModels;
    QString m_selectedModelId;
};

} // namespace quorvel
