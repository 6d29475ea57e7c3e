#pragma once

#include "app/components/SteppedListModel.h"

#include "models/User.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

namespace quorvel {

namespace store {
class DocumentStore;
}

// One contact a recording can be shared with: their uid, name and e-mail
// address as their profile gives them, and whether it is ticked.
struct ShareContactRow
{
    QString uid;
    QString fullName;
    QString email;
    bool selected = false;

    QString id() const { return uid; }
    QVariant value(int role) const;
};

// The signed-in user's contacts as a list model, by name, each with its
// tick; changed row by row (matched by uid), so reading the contacts again
// keeps the ticks of those still listed. A contact without a uid cannot be
// shared with and has no row. Main thread only.
class ShareContactListModel : public SteppedListModel<ShareContactRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sharing models own their contact lists.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
public:
    enum Role {
        UidRole = Qt::UserRole + 1,
        FullNameRole,
        EmailRole,
        SelectedRole,
    };
    Q_ENUM(Role)

    explicit ShareContactListModel(QObject *parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;
    const QList<ShareContactRow> &contactRows() const { return rows(); }
    int count() const { return int(rows().size()); }
    bool isLoading() const { return m_loading > 0; }
    bool hasSelection() const { return !selectedUids().isEmpty(); }
    // The ticked contacts' uids, in list order.
    QStringList selectedUids() const;

    void setContacts(const QList<User> &contacts);
    // Ticks an unticked contact and unticks a ticked one.
    Q_INVOKABLE void toggleSelection(const QString &uid);
    void clearSelection();
    // Reads the contacts of `uid` in `store` again. A failure is logged and
    // keeps the list as it was; a read that a newer one overtook is dropped.
    QCoro::Task<> load(store::DocumentStore &store, QString uid);

signals:
    void countChanged();
    void isLoadingChanged();
    void selectionChanged();

private:
    void setRows(QList<ShareContactRow> rows);

    int m_loading = 0;
    quint64 m_loads = 0;
};

} // namespace quorvel
