/*
 * Connects the action-items panel in QML to the signed-in session. Each session gets its own list
 * view model, which holds the filter and sort order and derives the groups; its `changed` signal
 * leads to `refresh`, which flattens the groups into the row model. QML picks filters and sort
 * orders by index, and names items by id. The search text is kept here as well, so it outlives a
 * change of session.
 */
#include "ActionItemsPanelModel.h"

#include "platform/system/AssignIfChanged.h"
#include "platform/system/Detached.h"
#include "platform/system/MainThread.h"
#include "services/ActionItemService.h"

#include <QVariantMap>

namespace quorvel {

namespace {

// The option at `index` of `options`; none when out of range (QML may hand
// any number).
template<typename Option>
std::optional<Option> optionAt(const QList<Option> &options, int index)
{
    if (index < 0 || index >= options.size())
        return std::nullopt;
    return options[index];
}

} // namespace

ActionItemsPanelModel::ActionItemsPanelModel(QObject *parent)
    : QObject(parent)
{
}

void ActionItemsPanelModel::setSession(AccountSession *session)
{
    assertMainThread();
    if (m_session == session)
        return;
    // Goes before the new one is made; its destruction also ends its connections to this panel, so
    // no late signal can refresh the rows from the old session.
    delete m_viewModel;
    m_session = session;
    if (session) {
        m_viewModel = new ActionItemsListViewModel(*session->actionItemService(), session->cloudRecordings(), this);
        // Set before the signals are connected, so the carried-over text causes no refresh of its
        // own; the one at the end covers it.
        m_viewModel->setSearchText(m_searchText);
        connect(m_viewModel, &ActionItemsListViewModel::changed, this, &ActionItemsPanelModel::refresh);
        connect(m_viewModel, &ActionItemsListViewModel::selectedFilterChanged, this,
                &ActionItemsPanelModel::filterChanged);
        connect(m_viewModel, &ActionItemsListViewModel::sortOptionChanged, this,
                &ActionItemsPanelModel::sortOptionChanged);
    }
    emit sessionChanged();
    // A new view model starts with its default filter and sort order, so both indexes may read
    // differently although no setter ran.
    emit filterChanged();
    emit sortOptionChanged();
    // Also needed when there is no session: it then sets an empty list and clears the old
    // account's rows.
    refresh();
}

void ActionItemsPanelModel::setSearchText(const QString &text)
{
    if (!assignIfChanged(m_searchText, text))
        return;
    // With a session, this already refreshes the rows through `changed`, before
    // `searchTextChanged` goes out. Without one, the text waits here until `setSession` passes it
    // on.
    if (m_viewModel)
        m_viewModel->setSearchText(text);
    emit searchTextChanged();
}

int ActionItemsPanelModel::filterIndex() const
{
    // Without a session the index is that of the pending filter, the same one a new view model
    // starts with, so signing in does not move the selection.
    return int(allActionItemFilters().indexOf(m_viewModel ? m_viewModel->selectedFilter() : ActionItemFilter::pending));
}

void ActionItemsPanelModel::setFilterIndex(int index)
{
    // An index out of range, or a choice made without a session, is ignored.
    if (const auto filter = optionAt(allActionItemFilters(), index); filter && m_viewModel)
        m_viewModel->setSelectedFilter(*filter);
}

QStringList ActionItemsPanelModel::filterTitles() const
{
    QStringList titles;
    for (const ActionItemFilter filter : allActionItemFilters())
        titles.append(rawValue(filter));
    return titles;
}

int ActionItemsPanelModel::sortIndex() const
{
    return int(
        allActionItemsSortOptions().indexOf(m_viewModel ? m_viewModel->sortOption() : ActionItemsSortOption::dateDesc));
}

void ActionItemsPanelModel::setSortIndex(int index)
{
    if (const auto option = optionAt(allActionItemsSortOptions(), index); option && m_viewModel)
        m_viewModel->setSortOption(*option);
}

QVariantList ActionItemsPanelModel::sortOptions() const
{
    QVariantList options;
    for (const ActionItemsSortOption option : allActionItemsSortOptions())
        options.append(
            QVariantMap{{QStringLiteral("title"), title(option)}, {QStringLiteral("symbol"), symbolName(option)}});
    return options;
}

QString ActionItemsPanelModel::emptyStateTitle() const
{
    return m_viewModel ? m_viewModel->emptyStateTitle() : QString();
}

QString ActionItemsPanelModel::emptyStateMessage() const
{
    return m_viewModel ? m_viewModel->emptyStateMessage() : QString();
}

// The sections in the view model's order, each with its items in theirs.
void ActionItemsPanelModel::refresh()
{
    QList<ActionItemListModel::Entry> entries;
    if (m_viewModel) {
        // Both calls derive from the same list within this one pass, so each key has its group
        // here. Keys B, A with items b1, b2 and a1 give the rows b1, b2, a1, which keeps each
        // section in one piece.
        const QHash<QString, QList<ActionItem>> groups = m_viewModel->itemsByRecording();
        for (const QString &key : m_viewModel->sortedGroupKeys()) {
            for (const ActionItem &item : groups.value(key))
                entries.append({key, item});
        }
    }
    m_rows.setEntries(entries);
    // Comes after the rows are set, so a listener that reads them finds the new list.
    emit listChanged();
}

void ActionItemsPanelModel::appear()
{
    if (!m_session)
        return;
    m_session->actionItemService()->startListening();
    // Has no effect when the view model already holds this text, since its setter ignores equal
    // values.
    m_viewModel->setSearchText(m_searchText);
}

void ActionItemsPanelModel::toggle(const QString &itemId)
{
    // The id is looked up among the shown rows, so one whose row has gone does nothing. The item
    // is passed as a copy, which lets the rows change while the detached task is still running.
    if (const std::optional<ActionItem> item = m_rows.item(itemId); item && m_viewModel)
        detached(m_viewModel->toggleCompletion(*item), QStringLiteral("Checking off an action item"));
}

void ActionItemsPanelModel::remove(const QString &itemId)
{
    // The row is not taken out here; it goes when the service's list changes and `refresh` runs.
    if (const std::optional<ActionItem> item = m_rows.item(itemId); item && m_viewModel)
        detached(m_viewModel->deleteItem(*item), QStringLiteral("Deleting an action item"));
}

} // namespace quorvel

#include "moc_ActionItemsPanelModel.cpp"
