#pragma once

#include "app/components/SteppedListModel.h"

#include "models/JobTask.h"
#include "models/RecordingSource.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// One group of the library's sidebar: its id, its name and how many
// library items are filed under it.
struct GroupListRow
{
    QString groupId;
    QString name;
    int count = 0;

    QString id() const { return groupId; }
    QVariant value(int role) const;
};

// The groups of the library's sidebar as a list model, in the account's
// order; a group without an id has no row. Changes are applied row by row
// (matched by group id), so a row's menu stays open while counts change.
class GroupListModel : public SteppedListModel<GroupListRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The library view model owns the group list.")
public:
    enum Role {
        GroupIdRole = Qt::UserRole + 1,
        NameRole,
        CountRole,
    };
    Q_ENUM(Role)

    explicit GroupListModel(QObject *parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;
    const QList<GroupListRow> &groupRows() const { return rows(); }

    // Shows `groups`, each counting the `items` whose own group it is.
    void setGroups(const QList<JobTask> &groups, const QList<RecordingSource> &items);
};

} // namespace quorvel
