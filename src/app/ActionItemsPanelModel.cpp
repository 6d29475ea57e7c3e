/*
 * Connects the action items panel to the view model of the current session. Each change the view
 * model signals leads to refresh, which flattens the grouped items into rows for the list model.
 * User actions go the other way, from an item id to the shown item and on to the view model. The
 * search text is kept here as well, so it carries over when the session is replaced. Without a
 * view model, the filter and sort indexes fall back to fixed defaults.
 */
#include "ActionItemsPanelModel.h"

#include "platform/system/AssignIfChanged.h"
#include "platform/system/Detached.h"
#include "platform/system/MainThread.h"
#include "services/ActionItemService.h"

#include <QVariantMap>

namespace quorvel {

ActionItemsPanelModel::ActionItemsPanelModel(QObject *parent)
    : QObject(parent)
{
}

void ActionItemsPanelModel::setSession(AccountSession *session)
{
    assertMainThread();
    if (m_session == session)
        return;
    // The view model works on the old session's service, so it is replaced together with the
    // session. Deleting it also ends its connections to this object.
    delete m_viewModel;
    m_session = session;
    if (session) {
        m_viewModel = new ActionItemsListViewModel(*session->actionItemService(), this);
        // Set before the signals are connected, so it causes no refresh of its own; the one at the
        // end of this method covers it.
        m_viewModel->setSearchText(m_searchText);
        connect(m_viewModel, &ActionItemsListViewModel::changed, this, &ActionItemsPanelModel::refresh);
        connect(m_viewModel, &ActionItemsListViewModel::selectedFilterChanged, this,
                &ActionItemsPanelModel::filterChanged);
        connect(m_viewModel, &ActionItemsListViewModel::sortOptionChanged, this,
                &ActionItemsPanelModel::sortOptionChanged);
    }
    // Filter and sort order are read through the view model, so they can change with the session
    // and are announced too.
    emit sessionChanged();
    emit filterChanged();
    emit sortOptionChanged();
    refresh();
}

void ActionItemsPanelModel::setSearchText(const QString &text)
{
    if (!assignIfChanged(m_searchText, text))
        return;
    if (m_viewModel)
        m_viewModel->setSearchText(text);
    emit searchTextChanged();
}

int ActionItemsPanelModel::filterIndex() const
{
    // The index is a position in allActionItemFilters, which filterTitles and setFilterIndex use
    // too, so all three agree on what an index means.
    const ActionItemFilter filter = m_viewModel ? m_viewModel->selectedFilter() : ActionItemFilter::pending;
    return int(allActionItemFilters().indexOf(filter));
}

void ActionItemsPanelModel::setFilterIndex(int index)
{
    if (m_viewModel && index >= 0 && index < allActionItemFilters().size())
        m_viewModel->setSelectedFilter(allActionItemFilters()[index]);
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
    const ActionItemsSortOption option = m_viewModel ? m_viewModel->sortOption() : ActionItemsSortOption::dateDesc;
    return int(allActionItemsSortOptions().indexOf(option));
}

void ActionItemsPanelModel::setSortIndex(int index)
{
    // An index outside the list, such as -1 for no selection, is ignored, as is any choice made
    // without a view model.
    if (m_viewModel && index >= 0 && index < allActionItemsSortOptions().size())
        m_viewModel->setSortOption(allActionItemsSortOptions()[index]);
}

QVariantList ActionItemsPanelModel::sortOptions() const
{
    QVariantList options;
    for (const ActionItemsSortOption option : allActionItemsSortOptions())
        options.append(QVariantMap{{QStringLiteral("title"), title(option)},
                                   {QStringLiteral("symbol"), symbolName(option)}});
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
        const QHash<QString, QList<ActionItem>> groups = m_viewModel->itemsByRecording();
        for (const QString &key : m_viewModel->sortedGroupKeys()) {
            // A key without a group gives an empty list and so adds no rows.
            for (const ActionItem &item : groups.value(key))
                entries.append({key, item});
        }
    }
    m_rows.setEntries(entries);
    // Sent after the rows are in place, so whoever reacts to it reads the new list.
    emit listChanged();
}

void ActionItemsPanelModel::appear()
{
    // setSession creates a view model for each session it is given, so this test covers the use of
    // m_viewModel below.
    if (!m_session)
        return;
    m_session->actionItemService()->startListening();
    m_viewModel->setSearchText(m_searchText);
}

void ActionItemsPanelModel::toggle(const QString &itemId)
{
    // The view passes only an id; if its row has gone in the meantime, no item is found and
    // nothing happens.
    if (const std::optional<ActionItem> item = m_rows.item(itemId); item && m_viewModel)
        detached(m_viewModel->toggleCompletion(*item), QStringLiteral("Checking off an action item"));
}

void ActionItemsPanelModel::remove(const QString &itemId)
{
    if (const std::optional<ActionItem> item = m_rows.item(itemId); item && m_viewModel)
        detached(m_viewModel->deleteItem(*item), QStringLiteral("Deleting an action item"));
}

} // namespace quorvel
