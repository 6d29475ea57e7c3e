/*
 * Feeds a contact menu and shares the chat behind a library item with a chosen contact. A change
 * of the library, its session or its services reloads the contact list. A share first resolves the
 * item id to a chat id, then adds the contact to that chat in a coroutine that runs detached. A
 * failure comes back as a message that stays until it is dismissed or replaced.
 */
#include "ShareWithMenuModel.h"

#include "app/library/LibraryViewModel.h"
#include "app/shell/AppServices.h"
#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Detached.h"
#include "services/ChatRoomService.h"

#include <memory>

namespace quorvel {

ShareWithMenuModel::ShareWithMenuModel(QObject *parent)
    : QObject(parent)
{
}

void ShareWithMenuModel::setLibrary(LibraryViewModel *library)
{
    if (m_library == library)
        return;
    // Drops the connections to the old library, whose changes would otherwise still reload this
    // list; a library already destroyed reads as null here, since m_library is a QPointer.
    if (m_library)
        disconnect(m_library, nullptr, this, nullptr);
    m_library = library;
    if (m_library) {
        connect(m_library, &LibraryViewModel::sessionChanged, this, &ShareWithMenuModel::refreshContacts);
        connect(m_library, &LibraryViewModel::servicesChanged, this, &ShareWithMenuModel::refreshContacts);
    }
    emit libraryChanged();
    refreshContacts();
}

QString ShareWithMenuModel::chatIdOf(const QString &recordingId) const
{
    if (!m_library || !m_library->manager())
        return QString();
    for (const RecordingSource &item : m_library->manager()->recordingSources()) {
        if (item.id() != recordingId)
            continue;
        if (const RemoteRecording *remote = item.asRemote())
            return remote->chatId;
        if (const Document *document = item.asDocument())
            return document->chatId;
        // One's own recording is shared through the room it is discussed in.
        if (const Recording *local = item.asLocal())
            return local->chatId.value_or(QString());
        return QString();
    }
    return QString();
}

void ShareWithMenuModel::refreshContacts()
{
    if (!m_library || !m_library->session() || !m_library->services()) {
        // Without a session or services the list is emptied, so the contacts of a user who signed
        // out do not linger.
        m_contacts.setContacts({});
        return;
    }
    detached(m_contacts.load(m_library->services()->store(), m_library->session()->uid()),
             QStringLiteral("Loading the contacts"));
}

void ShareWithMenuModel::share(const QString &recordingId, const QString &contactUid)
{
    if (!m_library || !m_library->services())
        return;
    detached(shareChat(chatIdOf(recordingId), contactUid), QStringLiteral("Sharing the recording"));
}

// Both ids are taken by value because the coroutine can outlive the caller's strings.
QCoro::Task<> ShareWithMenuModel::shareChat(QString chatId, QString contactUid)
{
    // Taken before the first suspension: this object may be destroyed while the share waits, so
    // after the await members are touched only when self is still set.
    const QPointer<ShareWithMenuModel> self(this);
    // The room and the copies are read as stored, so the service needs no
    // listeners; it lives as long as the share.
    const auto chat = std::make_unique<ChatRoomService>(
        chatId, m_library->services()->users(), m_library->services()->store(), m_library->services()->objects());
    QString failure;
    try {
        auto adding = chat->addParticipants({contactUid});
        co_await std::move(adding);
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("Error sharing recording: ") + error.description());
        failure = error.description();
    }
    if (self && !failure.isEmpty())
        setFailureMessage(failure);
}

void ShareWithMenuModel::dismissFailure()
{
    setFailureMessage(QString());
}

void ShareWithMenuModel::setFailureMessage(const QString &message)
{
    if (m_failureMessage == message)
        return;
    m_failureMessage = message;
    emit failureChanged();
}

} // namespace quorvel

#include "moc_ShareWithMenuModel.cpp"
