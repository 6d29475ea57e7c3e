/*
 * Presents the available AI models as a menu sorted by name and passes the user's choice to the
 * preference manager. The titles, the checked index and the choice all go through menuOrder, so an
 * index means the same entry in each. The manager is either set from outside or taken on first
 * use, and its signals are passed on as menuChanged.
 */
#include "LLMModelPickerModel.h"

#include "ai/ModelPreferenceManager.h"
#include "platform/system/Localization.h"

#include <QCollator>

#include <algorithm>

namespace quorvel {

LLMModelPickerModel::LLMModelPickerModel(QObject *parent)
    : QObject(parent)
{
}

ModelPreferenceManager &LLMModelPickerModel::preferences()
{
    // The first read takes the shared manager; nothing was shown before, so
    // there is no change to announce (announcing it here, inside a binding's
    // read, would make QML see a binding loop).
    if (!m_preferences)
        follow(&ModelPreferenceManager::shared());
    return *m_preferences;
}

void LLMModelPickerModel::setPreferences(ModelPreferenceManager *preferences)
{
    if (m_preferences == preferences)
        return;
    follow(preferences);
    emit menuChanged();
}

void LLMModelPickerModel::follow(ModelPreferenceManager *preferences)
{
    // Otherwise the previous manager would go on announcing changes for a menu that no longer
    // shows its models.
    if (m_preferences)
        disconnect(m_preferences, nullptr, this, nullptr);
    m_preferences = preferences;
    connect(preferences, &ModelPreferenceManager::availableModelsChanged, this, &LLMModelPickerModel::menuChanged);
    connect(preferences, &ModelPreferenceManager::selectedModelIdChanged, this, &LLMModelPickerModel::menuChanged);
}

QString LLMModelPickerModel::label()
{
    const std::optional<AIModelInfo> selected = preferences().selectedModelInfo();
    return selected ? selected->name : localized(QStringLiteral("Model"));
}

QStringList LLMModelPickerModel::entryTitles()
{
    QStringList titles;
    for (const AIModelInfo &model : menuOrder(preferences().availableModels()))
        titles.append(model.name);
    return titles;
}

int LLMModelPickerModel::checkedIndex()
{
    const QList<AIModelInfo> entries = menuOrder(preferences().availableModels());
    const QString selectedId = preferences().selectedModelId();
    const auto checked = std::find_if(entries.cbegin(), entries.cend(),
                                      [&selectedId](const AIModelInfo &model) { return model.id == selectedId; });
    // -1 means that no entry is checked, because the selected id is not among the available
    // models.
    return checked == entries.cend() ? -1 : int(checked - entries.cbegin());
}

void LLMModelPickerModel::choose(int index)
{
    const QList<AIModelInfo> entries = menuOrder(preferences().availableModels());
    // The list is built afresh here, so an index from a longer menu shown earlier can lie outside
    // it and is ignored.
    if (index < 0 || index >= entries.size())
        return;
    // No signal is emitted here; the manager's selectedModelIdChanged already leads to
    // menuChanged.
    preferences().setSelectedModelId(entries.at(index).id);
}

// Sorts its own copy, so the manager's order is untouched. The sort is stable: models whose names
// compare equal regardless of case, such as "alpha" and "Alpha", keep the order they came in.
QList<AIModelInfo> LLMModelPickerModel::menuOrder(QList<AIModelInfo> models)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(models.begin(), models.end(), [&collator](const AIModelInfo &left, const AIModelInfo &right) {
        return collator.compare(left.name, right.name) < 0;
    });
    return models;
}

} // namespace quorvel

#include "moc_LLMModelPickerModel.cpp"
