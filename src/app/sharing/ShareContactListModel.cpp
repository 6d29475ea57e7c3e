/*
 * Keeps the contact rows and their ticks, and fills them from the user's stored contacts. Each
 * change builds a complete new list and passes it to setRows, which applies it and emits only the
 * signals whose values really changed. Loads may overlap; counters decide which result is used and
 * when loading is over.
 */
#include "ShareContactListModel.h"

#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "services/UserService.h"

#include <QPointer>

#include <optional>

namespace quorvel {

QVariant ShareContactRow::value(int role) const
{
    switch (role) {
    case ShareContactListModel::UidRole:
        return uid;
    case ShareContactListModel::FullNameRole:
    case Qt::DisplayRole:
        return fullName;
    case ShareContactListModel::EmailRole:
        return email;
    case ShareContactListModel::SelectedRole:
        return selected;
    default:
        return {};
    }
}

ShareContactListModel::ShareContactListModel(QObject *parent)
    : SteppedListModel<ShareContactRow>(UidRole, SelectedRole, parent)
{
}

QHash<int, QByteArray> ShareContactListModel::roleNames() const
{
    return {{UidRole, "uid"}, {FullNameRole, "fullName"}, {EmailRole, "email"}, {SelectedRole, "selected"}};
}

QStringList ShareContactListModel::selectedUids() const
{
    QStringList uids;
    for (const ShareContactRow &row : rows()) {
        if (row.selected)
            uids.append(row.uid);
    }
    return uids;
}

void ShareContactListModel::setContacts(const QList<User> &contacts)
{
    // Taken from the old rows before they are replaced, so a uid that is listed again keeps its
    // tick.
    const QStringList ticked = selectedUids();
    QList<ShareContactRow> shown;
    for (const User &contact : contacts) {
        if (contact.uid && !contact.uid->isEmpty())
            shown.append({*contact.uid, contact.fullName, contact.email, ticked.contains(*contact.uid)});
    }
    setRows(std::move(shown));
}

void ShareContactListModel::toggleSelection(const QString &uid)
{
    QList<ShareContactRow> toggled = rows();
    for (ShareContactRow &row : toggled) {
        if (row.uid == uid)
            row.selected = !row.selected;
    }
    setRows(std::move(toggled));
}

void ShareContactListModel::clearSelection()
{
    QList<ShareContactRow> cleared = rows();
    for (ShareContactRow &row : cleared)
        row.selected = false;
    setRows(std::move(cleared));
}

void ShareContactListModel::setRows(QList<ShareContactRow> newRows)
{
    // Both values must be read before applyRows, or there would be nothing to compare with.
    const int countBefore = count();
    const QStringList selectedBefore = selectedUids();
    applyRows(std::move(newRows));
    if (count() != countBefore)
        emit countChanged();
    if (selectedUids() != selectedBefore)
        emit selectionChanged();
}

QCoro::Task<> ShareContactListModel::load(store::DocumentStore &store, QString uid)
{
    // The model can be destroyed while the read is suspended; no member may be touched after the
    // wait until this is checked.
    const QPointer<ShareContactListModel> self(this);
    // Numbers this read. If reads 1 and 2 overlap, m_loads is 2, so read 1 is dropped whether it
    // ends first or last.
    const quint64 load = ++m_loads;
    if (++m_loading == 1)
        emit isLoadingChanged();
    // Stays unset when the read fails, which differs from a successful read of no contacts: that
    // one empties the list.
    std::optional<QList<User>> contacts;
    try {
        auto reading = UserService::fetchContacts(store, uid);
        contacts = co_await std::move(reading);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error fetching contacts: ") + error.description());
    }
    if (!self)
        co_return;
    if (contacts && load == m_loads)
        setContacts(*contacts);
    // Dropped and failed reads count down as well, so isLoading turns false only when the last
    // running one ends.
    if (--m_loading == 0)
        emit isLoadingChanged();
}

} // namespace quorvel

#include "moc_ShareContactListModel.cpp"
