/*
 * Turns the preference manager's catalogue and selected id into the label, rows and check mark of
 * a menu. The rows are not cached: entries() sorts the catalogue anew at each read, so a row
 * number means the same model in entryTitles, checkedIndex and choose only while the catalogue is
 * unchanged. The manager's two change signals are passed on as menuChanged.
 */
#include "LLMModelPickerModel.h"

#include "app/shell/AppServices.h"

#include "ai/ModelPreferenceManager.h"
#include "platform/system/Localization.h"
#include "workflows/ModelOfSetUpService.h"

#include <QCollator>

#include <algorithm>

namespace quorvel {

LLMModelPickerModel::LLMModelPickerModel(QObject *parent)
    : QObject(parent)
{
}

void LLMModelPickerModel::setServices(AppServices *services)
{
    if (m_services == services)
        return;
    m_services = services;
    // A manager set earlier through setPreferences stays, even when the services change later.
    if (m_services && !m_preferences)
        setPreferences(&m_services->modelPreferences());
    emit servicesChanged();
}

void LLMModelPickerModel::setPreferences(ModelPreferenceManager *preferences)
{
    if (m_preferences == preferences)
        return;
    if (m_preferences)
        disconnect(m_preferences, nullptr, this, nullptr);
    m_preferences = preferences;
    connect(preferences, &ModelPreferenceManager::availableModelsChanged, this, &LLMModelPickerModel::menuChanged);
    connect(preferences, &ModelPreferenceManager::selectedModelIdChanged, this, &LLMModelPickerModel::menuChanged);
    emit menuChanged();
}

QList<AIModelInfo> LLMModelPickerModel::entries() const
{
    return m_preferences ? menuOrder(m_preferences->availableModels()) : QList<AIModelInfo>();
}

QString LLMModelPickerModel::label()
{
    const std::optional<AIModelInfo> selected = m_preferences ? m_preferences->selectedModelInfo() : std::nullopt;
    return selected ? selected->name : localized(QStringLiteral("Model"));
}

// Each row names the service that answers the model, whose key it needs:
// "GPT OSS 120B — Groq" is not served by OpenAI, whatever its name says.
QStringList LLMModelPickerModel::entryTitles()
{
    QStringList titles;
    for (const AIModelInfo &model : entries())
        titles.append(modelAndServiceTitle(model));
    return titles;
}

int LLMModelPickerModel::checkedIndex()
{
    const QList<AIModelInfo> shown = entries();
    const QString selectedId = m_preferences ? m_preferences->selectedModelId() : QString();
    // Rows count from 0 in menu order: with the ids c, a, b and a selected, the result is 1.
    const auto checked = std::find_if(shown.cbegin(), shown.cend(),
                                      [&selectedId](const AIModelInfo &model) { return model.id == selectedId; });
    return checked == shown.cend() ? -1 : int(checked - shown.cbegin());
}

void LLMModelPickerModel::choose(int index)
{
    const QList<AIModelInfo> shown = entries();
    // Without a manager entries() is empty, so this check refuses index 0 too and the null pointer
    // below is not reached.
    if (index < 0 || index >= shown.size())
        return;
    m_preferences->setSelectedModelId(shown.at(index).id);
}

QList<AIModelInfo> LLMModelPickerModel::menuOrder(QList<AIModelInfo> models)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Names that differ only in case compare as equal, and the stable sort keeps their catalogue
    // order: beta, Alpha, alpha becomes Alpha, alpha, beta.
    std::stable_sort(models.begin(), models.end(), [&collator](const AIModelInfo &left, const AIModelInfo &right) {
        return collator.compare(left.name, right.name) < 0;
    });
    return models;
}

} // namespace quorvel

#include "moc_LLMModelPickerModel.cpp"
