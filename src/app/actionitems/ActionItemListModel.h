#pragma once

#include "app/components/SteppedListModel.h"

#include "models/ActionItem.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvel {

// One shown row of the action-items panel.
struct ActionItemListRow
{
    ActionItem item;
    QString section;
    QString dueText;

    QString id() const { return item.id; }
    QVariant value(int role) const;
};

// The rows of the action-items panel: one row per item, each under its
// section (the recording it came from), with what a row shows as roles.
// Every new list is applied row by row, matched by item id: rows that left
// are removed, new ones inserted, kept ones moved to their place and their
// changed values reported with dataChanged for exactly those roles. Never a
// reset for an ordinary change, so a view keeps its scroll position and its
// delegates. Main thread only.
class ActionItemListModel : public SteppedListModel<ActionItemListRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The action-items panel's state makes its rows")
public:
    enum Role {
        ItemIdRole = Qt::UserRole + 1,
        TextRole,
        IsCompletedRole,
        AssigneeRole,
        DueTextRole,
        PriorityTextRole,
        SectionRole,
    };
    Q_ENUM(Role)

    // One row to show: the item under the section headed `section`.
    struct Entry
    {
        QString section;
        ActionItem item;
    };

    explicit ActionItemListModel(QObject *parent = nullptr);

    // Shows `entries` in this order; a later entry with an id already shown
    // is left out, since rows are told apart by id.
    void setEntries(const QList<Entry> &entries);
    // The shown item with that id.
    std::optional<ActionItem> item(const QString &itemId) const;

    QHash<int, QByteArray> roleNames() const override;

    // "High", "Medium", "Low"; empty for none.
    static QString priorityText(const std::optional<ActionItemPriority> &priority);

private:
    static ActionItemListRow rowFor(const Entry &entry);
};

} // namespace quorvel
