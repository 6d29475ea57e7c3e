/*
 * Maps the fields of a person row to the roles that QML delegates read by name.
 */
#include "app/contacts/PersonListModel.h"

namespace quorvel {

QVariant PersonListRow::value(int role) const
{
    switch (role) {
    case PersonListModel::PersonIdRole:
        return personId;
    case PersonListModel::NameRole:
    // Views that ask for the standard display role get the name as well.
    case Qt::DisplayRole:
        return name;
    case PersonListModel::EmailRole:
        return email;
    // An unknown role gives an invalid QVariant.
    default:
        return {};
    }
}

PersonListModel::PersonListModel(QObject *parent)
    : SteppedListModel<PersonListRow>(PersonIdRole, EmailRole, parent)
{
}

QHash<int, QByteArray> PersonListModel::roleNames() const
{
    return {{PersonIdRole, "personId"}, {NameRole, "name"}, {EmailRole, "email"}};
}

} // namespace quorvel

#include "moc_PersonListModel.cpp"
