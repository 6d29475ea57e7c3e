#pragma once

#include "models/ActionItem.h"
#include "models/ActionItemFilter.h"
#include "models/ActionItemsSortOption.h"
#include "services/ActionItemService.h"
#include "services/CloudRecordings.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <optional>
#include <utility>

namespace quorvel {

// What the action-items panel shows of the service's list: the user's
// choices (filter, recording, search text, sort order) and the lists derived
// from them. It keeps no items: every derived list is computed afresh from
// the service's list when read, and `changed` tells the panel to read again
// whenever that list changes. Main thread only.
class ActionItemsListViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString emptyStateTitle READ emptyStateTitle NOTIFY changed)
    Q_PROPERTY(QString emptyStateMessage READ emptyStateMessage NOTIFY changed)
public:
    // The group of items whose recording title is absent (an empty title is
    // a group of its own).
    static constexpr auto unknownRecordingKey = "Unknown Recording";

    // What a group's key says after the title of a recording the user
    // deleted: its items stay (the recording's room and messages stay too).
    static constexpr auto deletedRecordingSuffix = " (recording deleted)";

    // Binds to `service` (the signed-in account's session's) at once.
    // `recordings` (the same session's; may be null) tells which recordings
    // the user deleted.
    explicit ActionItemsListViewModel(ActionItemService &service, CloudRecordings *recordings = nullptr,
                                      QObject *parent = nullptr);

    ActionItemFilter selectedFilter() const { return m_selectedFilter; }
    void setSelectedFilter(ActionItemFilter filter);
    // When present, only the items of that chat show.
    const std::optional<QString> &selectedRecordingId() const { return m_selectedRecordingId; }
    void setSelectedRecordingId(const std::optional<QString> &chatId);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    ActionItemsSortOption sortOption() const { return m_sortOption; }
    void setSortOption(ActionItemsSortOption option);
    bool isLoading() const { return m_isLoading; }

    // The service's items the filter selects, of the selected chat, matching
    // the search text (case-insensitive, untrimmed) in the item's text,
    // assignee or recording title; in the service's order.
    QList<ActionItem> filteredItems() const;
    // `filteredItems` in the chosen order; equal items keep their order.
    QList<ActionItem> sortedItems() const;
    // `sortedItems` by recording title, each group in the sorted order.
    QHash<QString, QList<ActionItem>> itemsByRecording() const;
    // The groups, the one with the newest item first.
    QStringList sortedGroupKeys() const;
    // What the panel says when `sortedItems` is empty.
    QString emptyStateTitle() const;
    QString emptyStateMessage() const;

    // The row actions; a failure is only logged.
    QCoro::Task<> toggleCompletion(ActionItem item);
    QCoro::Task<> deleteItem(ActionItem item);

    // The recording title (absent: "Unknown Recording"), marked when the
    // user deleted the recording.
    QString groupKey(const ActionItem &item) const;

signals:
    // The service's list changed: every derived value may read differently.
    void changed();
    void selectedFilterChanged();
    void selectedRecordingIdChanged();
    void searchTextChanged();
    void sortOptionChanged();
    void isLoadingChanged();

private:
    bool matchesSearch(const ActionItem &item) const;
    void setIsLoading(bool loading);
    // The empty-state row that applies, as (title, message).
    std::pair<QString, QString> emptyState() const;

    QPointer<ActionItemService> m_service;
    QPointer<CloudRecordings> m_recordings;
    ActionItemFilter m_selectedFilter = ActionItemFilter::pending;
    std::optional<QString> m_selectedRecordingId;
    QString m_searchText;
    bool m_isLoading = false;
    ActionItemsSortOption m_sortOption = ActionItemsSortOption::dateDesc;
};

} // namespace quorvel
