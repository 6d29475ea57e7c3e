/*
 * Derives the panel's lists from the action-item service and the user's choices. Reading runs as a
 * chain: the service applies the status filter, the chat and search conditions remove more, the
 * result is sorted, then grouped under recording titles, and the groups are ordered by their
 * newest item. Nothing along the way is cached, so each read repeats the chain. A changed choice
 * emits its own signal and then `changed`, the same signal that follows a change in the service's
 * list. Toggling and deleting go to the service, not to a local copy.
 */
#include "ActionItemsListViewModel.h"

#include "platform/system/AppError.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Localization.h"
#include "platform/system/MainThread.h"

#include <algorithm>

namespace quorvel {

namespace {

bool createdLater(const ActionItem &a, const ActionItem &b)
{
    // Equal times make neither item come first, which leaves their order to the stable sort in
    // `sortedItems`.
    return a.createdAt > b.createdAt;
}

// Undated items after all dated ones; equal dates newest-created first.
bool dueSooner(const ActionItem &a, const ActionItem &b)
{
    // Due dates of 3 May, none and 1 May come out as 1 May, 3 May, none.
    if (a.dueDate && b.dueDate) {
        if (*a.dueDate != *b.dueDate)
            return *a.dueDate < *b.dueDate;
        return createdLater(a, b);
    }
    // Here at most one item has a date. If one does, `a` goes first exactly when the date is its
    // own; answering true for both orders would break the strict ordering that sorting requires.
    if (a.dueDate || b.dueDate)
        return bool(a.dueDate);
    return createdLater(a, b);
}

int priorityRank(const std::optional<ActionItemPriority> &priority)
{
    // No priority ranks below low, so the descending order is high, medium, low, none.
    if (!priority)
        return 0;
    switch (*priority) {
    case ActionItemPriority::high:
        return 3;
    case ActionItemPriority::medium:
        return 2;
    case ActionItemPriority::low:
        return 1;
    }
    return 0;
}

bool morePressing(const ActionItem &a, const ActionItem &b)
{
    const int rankA = priorityRank(a.priority);
    const int rankB = priorityRank(b.priority);
    if (rankA != rankB)
        return rankA > rankB;
    return createdLater(a, b);
}

using ItemOrder = bool (*)(const ActionItem &, const ActionItem &);

ItemOrder orderFor(ActionItemsSortOption option)
{
    switch (option) {
    case ActionItemsSortOption::dateDesc:
        return createdLater;
    case ActionItemsSortOption::dueDateAsc:
        return dueSooner;
    case ActionItemsSortOption::priorityDesc:
        return morePressing;
    }
    return createdLater;
}

bool containsLowered(const std::optional<QString> &field, const QString &loweredSearch)
{
    // Only the field is lowered here; the caller must pass the search text already in lower case,
    // or capitals in it would never match. An absent field does not match.
    return field && field->toLower().contains(loweredSearch);
}

} // namespace

ActionItemsListViewModel::ActionItemsListViewModel(ActionItemService &service, CloudRecordings *recordings,
                                                   QObject *parent)
    : QObject(parent)
    , m_service(&service)
    , m_recordings(recordings)
{
    connect(&service, &ActionItemService::actionItemsChanged, this, &ActionItemsListViewModel::changed);
    // Deleting a recording changes no item, but it changes the group keys made by `groupKey`, so
    // the panel has to read again for this signal too.
    if (recordings)
        connect(recordings, &CloudRecordings::forgottenRecordingsChanged, this, &ActionItemsListViewModel::changed);
    setIsLoading(service.isLoading());
}

void ActionItemsListViewModel::setSelectedFilter(ActionItemFilter filter)
{
    assertMainThread();
    // Setting the value already held emits nothing, which spares the panel a full recomputation.
    // The other setters follow the same rule.
    if (!assignIfChanged(m_selectedFilter, filter))
        return;
    emit selectedFilterChanged();
    emit changed();
}

void ActionItemsListViewModel::setSelectedRecordingId(const std::optional<QString> &chatId)
{
    assertMainThread();
    if (!assignIfChanged(m_selectedRecordingId, chatId))
        return;
    emit selectedRecordingIdChanged();
    emit changed();
}

void ActionItemsListViewModel::setSearchText(const QString &text)
{
    assertMainThread();
    if (!assignIfChanged(m_searchText, text))
        return;
    emit searchTextChanged();
    emit changed();
}

void ActionItemsListViewModel::setSortOption(ActionItemsSortOption option)
{
    assertMainThread();
    if (!assignIfChanged(m_sortOption, option))
        return;
    emit sortOptionChanged();
    emit changed();
}

void ActionItemsListViewModel::setIsLoading(bool loading)
{
    assertMainThread();
    if (assignIfChanged(m_isLoading, loading))
        emit isLoadingChanged();
}

QList<ActionItem> ActionItemsListViewModel::filteredItems() const
{
    if (!m_service)
        return {};
    QList<ActionItem> items = m_service->filteredItems(m_selectedFilter);
    // Works on the local list, so the service's items are untouched, and removal keeps the rest in
    // the service's order.
    items.removeIf([this](const ActionItem &item) {
        // The chosen recording is compared with the item's `chatId`, not with its `recordingId`,
        // which `groupKey` uses to ask about deletion.
        return (m_selectedRecordingId && item.chatId != *m_selectedRecordingId) || !matchesSearch(item);
    });
    return items;
}

bool ActionItemsListViewModel::matchesSearch(const ActionItem &item) const
{
    if (m_searchText.isEmpty())
        return true;
    // The text is used untrimmed: "ana " with a trailing space finds "Ana called" but not "Ana".
    const QString search = m_searchText.toLower();
    return item.text.toLower().contains(search) || containsLowered(item.assignee, search)
        || containsLowered(item.recordingTitle, search);
}

QList<ActionItem> ActionItemsListViewModel::sortedItems() const
{
    QList<ActionItem> items = filteredItems();
    // A stable sort is needed because the comparison functions leave ties; a plain sort could
    // shuffle tied items from one read to the next.
    std::stable_sort(items.begin(), items.end(), orderFor(m_sortOption));
    return items;
}

QString ActionItemsListViewModel::groupKey(const ActionItem &item) const
{
    // Groups are told apart by title, not by id, so two recordings named "Standup" share one
    // group. If one of them was deleted, its items move to "Standup (recording deleted)". An
    // absent title falls in with recordings really titled "Unknown Recording".
    const QString title = item.recordingTitle.value_or(QString::fromLatin1(unknownRecordingKey));
    if (m_recordings && m_recordings->isForgotten(item.recordingId))
        return title + QString::fromLatin1(deletedRecordingSuffix);
    return title;
}

QHash<QString, QList<ActionItem>> ActionItemsListViewModel::itemsByRecording() const
{
    QHash<QString, QList<ActionItem>> groups;
    // Appending in sorted order is what keeps each group sorted. The hash itself has no useful
    // order, so whoever shows the groups must walk them by `sortedGroupKeys`.
    for (const ActionItem &item : sortedItems())
        groups[groupKey(item)].append(item);
    return groups;
}

QStringList ActionItemsListViewModel::sortedGroupKeys() const
{
    const QHash<QString, QList<ActionItem>> groups = itemsByRecording();
    QHash<QString, QDateTime> newest;
    for (auto group = groups.constBegin(); group != groups.constEnd(); ++group) {
        // The newest item has to be searched for, since the group follows the chosen sort order:
        // sorted by due date, its first item may well be its oldest.
        const auto latest =
            std::max_element(group->begin(), group->end(),
                             [](const ActionItem &a, const ActionItem &b) { return a.createdAt < b.createdAt; });
        if (latest != group->end())
            newest.insert(group.key(), latest->createdAt);
    }
    QStringList keys = groups.keys();
    // Sorted by name first, so groups with equal times come in a fixed order.
    std::sort(keys.begin(), keys.end());
    // This sort must be stable to keep the name order for ties: A and B both newest at 9:00 and C
    // at 10:00 come out as C, A, B.
    std::stable_sort(keys.begin(), keys.end(),
                     [&newest](const QString &a, const QString &b) { return newest.value(a) > newest.value(b); });
    return keys;
}

std::pair<QString, QString> ActionItemsListViewModel::emptyState() const
{
    // Looks at the service's unfiltered list, so this message appears only when there are no items
    // at all. Otherwise the text depends on the filter.
    if (!m_service || m_service->actionItems().isEmpty())
        return {QStringLiteral("No action items yet"),
                QStringLiteral("Action items will appear here when extracted from your recordings")};
    switch (m_selectedFilter) {
    case ActionItemFilter::all:
        return {m_selectedRecordingId ? QStringLiteral("No action items for this recording")
                                      : QStringLiteral("No action items"),
                QStringLiteral("Try adjusting your filters")};
    case ActionItemFilter::pending:
        return {QStringLiteral("No pending tasks"), QStringLiteral("All tasks have been completed!")};
    case ActionItemFilter::completed:
        return {QStringLiteral("No completed tasks"), QStringLiteral("Complete some tasks to see them here")};
    case ActionItemFilter::overdue:
        return {QStringLiteral("No overdue tasks"), QStringLiteral("Great job! You're on top of everything")};
    case ActionItemFilter::dueToday:
        return {QStringLiteral("No tasks due today"), QStringLiteral("No tasks are scheduled for today")};
    }
    return {};
}

QString ActionItemsListViewModel::emptyStateTitle() const
{
    // `emptyState` returns the English texts, which serve as the keys for the translation looked
    // up here.
    return localized(emptyState().first);
}

QString ActionItemsListViewModel::emptyStateMessage() const
{
    return localized(emptyState().second);
}

// Takes the item by value because the coroutine can suspend at `co_await` and go on after the
// caller's own item is gone. An `AppError` ends here in the log; any other exception passes on to
// whoever awaits the task.
QCoro::Task<> ActionItemsListViewModel::toggleCompletion(ActionItem item)
{
    if (!m_service)
        co_return;
    try {
        auto toggling = m_service->toggleCompletion(std::move(item));
        co_await std::move(toggling);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error toggling completion: ") + error.description());
    }
}

QCoro::Task<> ActionItemsListViewModel::deleteItem(ActionItem item)
{
    // The pointer is guarded, so once the service has been destroyed the call ends without doing
    // anything.
    if (!m_service)
        co_return;
    try {
        auto deleting = m_service->deleteActionItem(std::move(item));
        co_await std::move(deleting);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error deleting item: ") + error.description());
    }
}

} // namespace quorvel

#include "moc_ActionItemsListViewModel.cpp"
