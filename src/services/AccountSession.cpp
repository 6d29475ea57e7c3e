/*
 * Builds the services of one signed-in account around one uid and one store, and keeps the
 * account's profile current. The constructor makes the services, starts the action item listener
 * and publishes the account's address. A later setProfile() swaps the profile, publishes again
 * only if the address differs, and then signals the change.
 */
#include "AccountSession.h"

#include "ActionItemService.h"
#include "CloudRecordings.h"
#include "ContactService.h"
#include "EmailDirectory.h"
#include "SummaryStore.h"
#include "TaskManager.h"
#include "TranscriptIndex.h"

#include "platform/system/AppError.h"
#include "platform/system/Detached.h"

namespace quorvel {

AccountSession::AccountSession(User profile, RecordingManager &recordings, store::DocumentStore &store, QObject *parent)
    : QObject(parent)
    , m_uid(profile.uid.value_or(QString()))
    , m_profile(std::move(profile))
    , m_store(store)
{
    Q_ASSERT(!m_uid.isEmpty());
    m_taskManager = std::make_unique<TaskManager>(m_uid, recordings, store);
    m_actionItemService = std::make_unique<ActionItemService>(m_uid, store);
    m_actionItemService->startListening();
    m_summaryStore = std::make_unique<SummaryStore>(store);
    m_transcriptIndex = std::make_unique<TranscriptIndex>(m_uid, store);
    m_cloudRecordings = std::make_unique<CloudRecordings>(m_uid, store);
    // Takes the session itself while that is still being built, so it is made last, when uid,
    // profile and the other services are in place.
    m_contactService = std::make_unique<ContactService>(*this, store);
    publishAddress();
}

AccountSession::~AccountSession() = default;

void AccountSession::setProfile(User profile)
{
    Q_ASSERT(profile.uid == m_uid);
    if (profile.uid != m_uid || profile == m_profile)
        return;
    // Compared before the move below overwrites the old address.
    const bool newAddress = profile.email != m_profile.email;
    m_profile = std::move(profile);
    if (newAddress)
        publishAddress();
    emit profileChanged();
}

// Others find the account by its address (a contact request); every start
// publishes it again, which writes only when the entry is missing.
void AccountSession::publishAddress()
{
    detached(EmailDirectory::publish(m_store, m_uid, m_profile.email),
             QStringLiteral("Publishing the account's address"));
}

} // namespace quorvel

#include "moc_AccountSession.cpp"
