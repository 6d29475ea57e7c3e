#pragma once

#include "app/components/SteppedListModel.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// One person of the contacts panel: a contact, or the sender of a request.
struct PersonListRow
{
    QString personId;
    QString name;
    QString email;

    QString id() const { return personId; }
    QVariant value(int role) const;
};

// The contacts panel's lists (its contacts, the requests it answers) as
// list models, changed row by row (matched by id), so that a row being
// answered stays where it is while others come and go.
class PersonListModel : public SteppedListModel<PersonListRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The contacts panel owns its lists.")
public:
    enum Role {
        PersonIdRole = Qt::UserRole + 1,
        NameRole,
        EmailRole,
    };
    Q_ENUM(Role)

    explicit PersonListModel(QObject *parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;
    const QList<PersonListRow> &people() const { return rows(); }
    void setPeople(QList<PersonListRow> people) { applyRows(std::move(people)); }
};

} // namespace quorvel
