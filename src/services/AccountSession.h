#pragma once

#include "models/User.h"

#include <QObject>
#include <QString>

#include <memory>

namespace quorvel {

class ActionItemService;
class ContactService;
class CloudRecordings;
class RecordingManager;
class SummaryStore;
class TaskManager;
class TranscriptIndex;

namespace store {
class DocumentStore;
}

// Everything that belongs to one signed-in account, for as long as it stays
// signed in: its profile, its groups and terms, its action items, the
// recordings of its chat rooms and the summaries and transcripts read for its
// library. Made when the account's profile is loaded and destroyed at
// sign-out or when another account signs in, so no list, cache or listener
// of one account can outlive it into the next. Views are handed the session;
// they never look the account up themselves. Main thread only.
class AccountSession : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("services/ActionItemService.h")
    Q_PROPERTY(QString uid READ uid CONSTANT)
    Q_PROPERTY(QString userName READ userName NOTIFY profileChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY profileChanged)
    Q_PROPERTY(quorvel::ActionItemService *actionItemService READ actionItemService CONSTANT)
public:
    // `profile` must carry the account's uid; filings update the library in
    // `recordings`; the account's records are read and written in `store`.
    // Both outlive the session.
    AccountSession(User profile, RecordingManager &recordings, store::DocumentStore &store, QObject *parent = nullptr);
    ~AccountSession() override;

    const QString &uid() const { return m_uid; }
    const User &profile() const { return m_profile; }
    QString userName() const { return m_profile.fullName; }
    QString userEmail() const { return m_profile.email; }
    // A reloaded profile of the same account; another account's is refused
    // (that takes a new session).
    void setProfile(User profile);

    TaskManager *taskManager() const { return m_taskManager.get(); }
    ActionItemService *actionItemService() const { return m_actionItemService.get(); }
    SummaryStore *summaryStore() const { return m_summaryStore.get(); }
    TranscriptIndex *transcriptIndex() const { return m_transcriptIndex.get(); }
    CloudRecordings *cloudRecordings() const { return m_cloudRecordings.get(); }
    ContactService *contactService() const { return m_contactService.get(); }

signals:
    void profileChanged();

private:
    void publishAddress();

    const QString m_uid;
    User m_profile;
    store::DocumentStore &m_store;
    std::unique_ptr<TaskManager> m_taskManager;
    std::unique_ptr<ActionItemService> m_actionItemService;
    std::unique_ptr<SummaryStore> m_summaryStore;
    std::unique_ptr<TranscriptIndex> m_transcriptIndex;
    std::unique_ptr<CloudRecordings> m_cloudRecordings;
    std::unique_ptr<ContactService> m_contactService;
};

} // namespace quorvel
