#include "AccountSession.h"

#include "ActionItemService.h"
#include "CloudRecordings.h"
#include "SummaryStore.h"
#include "TaskManager.h"

#include "platform/system/AppError.h"

namespace quorvel {

AccountSession::AccountSession(User profile, RecordingManager &recordings, store::DocumentStore &store, QObject *parent)
    : QObject(parent)
    , m_uid(profile.uid.value_or(QString()))
    , m_profile(std::move(profile))
{
    Q_ASSERT(!m_uid.isEmpty());
    m_taskManager = std::make_unique<TaskManager>(m_uid, recordings, store);
    m_actionItemService = std::make_unique<ActionItemService>(m_uid, store);
    m_actionItemService->startListening();
    m_summaryStore = std::make_unique<SummaryStore>(store);
    m_cloudRecordings = std::make_unique<CloudRecordings>(m_uid, store);
}

AccountSession::~AccountSession() = default;

void AccountSession::setProfile(User profile)
{
    Q_ASSERT(profile.uid == m_uid);
    if (profile.uid != m_uid || profile == m_profile)
        return;
    m_profile = std::move(profile);
    emit profileChanged();
}

} // namespace quorvel

#include "moc_AccountSession.cpp"
