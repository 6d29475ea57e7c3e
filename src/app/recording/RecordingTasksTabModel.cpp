/*
 * Joins a recording's work with an action-item store to fill a tab's list and run its actions. The
 * work gives the chat id, the loading state and the failure; the store gives the items, which are
 * then narrowed to that chat and sorted. Either may be set first or be null, and replacing either
 * one emits itemsChanged. While a failure shows, offer may name another model, and
 * extractWithOfferedModel selects that model before it extracts again.
 */
#include "RecordingTasksTabModel.h"

#include "workflows/ModelOfSetUpService.h"
#include "workflows/RecordingWork.h"

#include "ai/ModelPreferenceManager.h"
#include "platform/system/Detached.h"
#include "services/ActionItemService.h"
#include "services/ChatRoomService.h"

#include <QLocale>
#include <QVariantMap>

#include <algorithm>

namespace quorvel {

RecordingTasksTabModel::RecordingTasksTabModel(QObject *parent)
    : QObject(parent)
{
}

QObject *RecordingTasksTabModel::viewModelObject() const
{
    return m_viewModel;
}

void RecordingTasksTabModel::setViewModel(QObject *viewModel)
{
    // An object of another class casts to null and so clears the work, just as null does.
    auto *model = qobject_cast<RecordingWork *>(viewModel);
    if (model == m_viewModel)
        return;
    if (m_viewModel)
        m_viewModel->disconnect(this);
    // This connection comes from the model preferences, not from the work, so disconnecting the
    // work above does not end it.
    disconnect(m_modelChoice);
    // Cleared so that a failure of the new work with the same words is not hidden.
    m_failureOfEarlierModel.clear();
    m_viewModel = model;
    if (model) {
        connect(model, &RecordingWork::loadingChanged, this, &RecordingTasksTabModel::isExtractingChanged);
        connect(model, &RecordingWork::actionItemsFailureChanged, this, [this] {
            // A changed failure belongs to the model chosen now; a text kept from before would
            // hide a new failure with the same words.
            m_failureOfEarlierModel.clear();
            emit failureChanged();
            emit offeredModelChanged();
        });
        connect(model, &RecordingWork::providerSettingsApplied, this, &RecordingTasksTabModel::offeredModelChanged);
        m_modelChoice = connect(&model->services().modelPreferences, &ModelPreferenceManager::selectedModelIdChanged,
                                this, &RecordingTasksTabModel::modelChosen);
        // The chat id that picks the items comes from this service, so the list changes with it
        // even when the store does not.
        connect(model, &RecordingWork::chatRoomServiceChanged, this, &RecordingTasksTabModel::itemsChanged);
    }
    emit viewModelChanged();
    emit isExtractingChanged();
    emit failureChanged();
    emit offeredModelChanged();
    emit itemsChanged();
}

QObject *RecordingTasksTabModel::serviceObject() const
{
    return m_service;
}

void RecordingTasksTabModel::setService(QObject *service)
{
    auto *store = qobject_cast<ActionItemService *>(service);
    if (store == m_service)
        return;
    if (m_service)
        m_service->disconnect(this);
    m_service = store;
    if (store)
        connect(store, &ActionItemService::actionItemsChanged, this, &RecordingTasksTabModel::itemsChanged);
    emit serviceChanged();
    emit itemsChanged();
}

int RecordingTasksTabModel::filterIndex() const
{
    return int(allActionItemFilters().indexOf(m_filter));
}

void RecordingTasksTabModel::setFilterIndex(int index)
{
    // The range is checked first because the same condition then reads the list at `index`.
    if (index < 0 || index >= allActionItemFilters().size() || allActionItemFilters()[index] == m_filter)
        return;
    m_filter = allActionItemFilters()[index];
    emit filterChanged();
    emit itemsChanged();
}

QStringList RecordingTasksTabModel::filterTitles() const
{
    QStringList titles;
    for (const ActionItemFilter filter : allActionItemFilters())
        titles.append(rawValue(filter));
    return titles;
}

bool RecordingTasksTabModel::isExtracting() const
{
    // Follows the work's loading flag, whatever set it; no run started here is tracked separately.
    return m_viewModel && m_viewModel->loading();
}

QString RecordingTasksTabModel::failure() const
{
    // The two texts are compared, so a failure stays hidden after a new model choice until the
    // work reports a change. With no failure the result is empty either way.
    if (!m_viewModel || m_viewModel->actionItemsFailure() == m_failureOfEarlierModel)
        return QString();
    return m_viewModel->actionItemsFailure();
}

// The failure shown is that of the model chosen when it happened ("no Groq
// key is set"): once another model is chosen it says nothing about the next
// extraction, and the tab no longer shows it.
void RecordingTasksTabModel::modelChosen()
{
    if (m_viewModel && !m_viewModel->actionItemsFailure().isEmpty())
        m_failureOfEarlierModel = m_viewModel->actionItemsFailure();
    emit failureChanged();
    emit offeredModelChanged();
}

// Offered only while a failure shows: a model that works needs no other.
std::optional<AIModelInfo> RecordingTasksTabModel::offer() const
{
    if (!m_viewModel || failure().isEmpty())
        return std::nullopt;
    // May still be empty, in which case the failure shows without an offer.
    return m_viewModel->modelOfSetUpService();
}

QString RecordingTasksTabModel::offeredModel() const
{
    const std::optional<AIModelInfo> model = offer();
    return model ? modelAndServiceTitle(*model) : QString();
}

QString RecordingTasksTabModel::chatId() const
{
    const ChatRoomService *chat = m_viewModel ? m_viewModel->chatRoomService() : nullptr;
    return chat ? chat->chatId() : QString();
}

QList<ActionItem> RecordingTasksTabModel::items() const
{
    QList<ActionItem> items;
    if (!m_service)
        return items;
    const QString chat = chatId();
    for (const ActionItem &item : m_service->filteredItems(m_filter)) {
        if (item.chatId == chat)
            items.append(item);
    }
    // The strict comparison keeps equals in the store's order: items created at 9:00, 11:00 and
    // 11:00 come out as the two of 11:00 in their old order, then 9:00.
    std::stable_sort(items.begin(), items.end(),
                     [](const ActionItem &a, const ActionItem &b) { return a.createdAt > b.createdAt; });
    return items;
}

QVariantList RecordingTasksTabModel::itemList() const
{
    QVariantList list;
    for (const ActionItem &item : items()) {
        // The due date is moved to local time before its time of day is dropped: 23:30 UTC on a
        // Monday shows as Tuesday at UTC+2.
        list.append(QVariantMap{
            {QStringLiteral("id"), item.id},
            {QStringLiteral("text"), item.text},
            {QStringLiteral("assignee"), item.assignee.value_or(QString())},
            {QStringLiteral("dueText"),
             item.dueDate ? QLocale().toString(item.dueDate->toLocalTime().date(), QLocale::ShortFormat) : QString()},
            {QStringLiteral("isCompleted"), item.isCompleted},
        });
    }
    return list;
}

void RecordingTasksTabModel::extract(const QVariant &transcript)
{
    // Undefined or null from QML stops here, while an empty string counts as a transcript and goes
    // on.
    if (!m_viewModel || !transcript.isValid() || transcript.isNull())
        return;
    detached(m_viewModel->runActionItemsAnalysis(transcript.toString(), {}), QStringLiteral("Extracting action items"));
}

void RecordingTasksTabModel::extractWithOfferedModel(const QVariant &transcript)
{
    const std::optional<AIModelInfo> model = offer();
    if (!model)
        return;
    // An offer exists only with a work, so m_viewModel is set here. Selecting the model can run
    // modelChosen, which hides the failure and so withdraws the offer; the copy in `model` keeps
    // the id usable.
    m_viewModel->services().modelPreferences.setSelectedModelId(model->id);
    extract(transcript);
}

std::optional<ActionItem> RecordingTasksTabModel::item(const QString &itemId) const
{
    if (!m_service)
        return std::nullopt;
    // Searches the unfiltered list, so an item is found even when it no longer passes the tab's
    // filter.
    for (const ActionItem &item : m_service->actionItems()) {
        if (item.id == itemId)
            return item;
    }
    return std::nullopt;
}

void RecordingTasksTabModel::toggle(const QString &itemId)
{
    // A found item implies a store, as item() finds nothing without one; an unknown id does
    // nothing.
    if (const std::optional<ActionItem> found = item(itemId))
        detached(m_service->toggleCompletion(*found), QStringLiteral("Checking off an action item"));
}

void RecordingTasksTabModel::remove(const QString &itemId)
{
    if (const std::optional<ActionItem> found = item(itemId))
        detached(m_service->deleteActionItem(*found), QStringLiteral("Deleting an action item"));
}

void RecordingTasksTabModel::startListening()
{
    // A call made before a store is set is not remembered, so it must be repeated afterwards.
    if (m_service)
        m_service->startListening();
}

} // namespace quorvel

#include "moc_RecordingTasksTabModel.cpp"
