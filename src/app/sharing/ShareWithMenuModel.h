#pragma once

#include "ShareContactListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

namespace quorvel {

class LibraryViewModel;

// The "Share with…" submenu of a library row (sharing/ShareWithMenu.qml):
// the signed-in user's contacts, read when the library's session starts and
// again each time a row's menu opens, and sharing one item's chat with one
// of them. Only an item with a chat room (a cloud recording or a study
// document) can be shared; a recording only on this computer cannot.
//
// A share that fails says why (`failureMessage`); the work of a share runs
// to its end also when the library goes. Main thread only.
class ShareWithMenuModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/library/LibraryViewModel.h")
    Q_PROPERTY(quorvel::LibraryViewModel *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(quorvel::ShareContactListModel *contacts READ contacts CONSTANT)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY failureChanged)
public:
    explicit ShareWithMenuModel(QObject *parent = nullptr);

    LibraryViewModel *library() const { return m_library; }
    void setLibrary(LibraryViewModel *library);
    ShareContactListModel *contacts() { return &m_contacts; }
    QString failureMessage() const { return m_failureMessage; }

    // The chat id of library item `recordingId`; empty when it has none.
    QString chatIdOf(const QString &recordingId) const;
    // Whether the row of `recordingId` offers "Share with…".
    Q_INVOKABLE bool canShare(const QString &recordingId) const { return !chatIdOf(recordingId).isEmpty(); }
    // Reads the contacts again (a row's menu opens).
    Q_INVOKABLE void refreshContacts();
    // Shares the chat of item `recordingId` with the contact `contactUid`.
    Q_INVOKABLE void share(const QString &recordingId, const QString &contactUid);
    Q_INVOKABLE void dismissFailure();

signals:
    void libraryChanged();
    void failureChanged();

private:
    void setFailureMessage(const QString &message);
    QCoro::Task<> shareChat(QString chatId, QString contactUid);

    QPointer<LibraryViewModel> m_library;
    ShareContactListModel m_contacts;
    QString m_failureMessage;
};

} // namespace quorvel
