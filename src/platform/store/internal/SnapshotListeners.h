#pragma once

#include "StoreInternals.h"

#include "ForeignChanges.h"

#include "platform/store/AccessState.h"
#include "platform/store/DocumentPath.h"
#include "platform/store/ListenerRegistration.h"
#include "platform/store/Query.h"
#include "platform/store/SnapshotHandlers.h"

#include <QObject>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel::store {

class StoreWorker;

// The snapshot listeners of one store, on the main thread. A listener's
// result is (re)computed by a job on the worker: once when it is added, then
// after every commit that touches its document or collection (this store's,
// or another connection's as far as its notice tells), and when the rules
// or the signed-in uid change. The
// job reads the rules and uid in force when it runs; a result computed under
// rules or a uid that changed meanwhile is dropped (a fresh one follows). A
// result is delivered when it differs from the last one delivered; the first
// is always delivered, never before add...() has returned.
//
// At most one job per listener waits in the worker's queue: that job reads
// the file after every commit that asked for it, so bursts of commits
// collapse into one delivery.
//
// A failure of the connection (the file busy or locked by another connection
// beyond the busy timeout, the server out of reach or silent, its login
// refused, a server's fault) never ends a listener: it reads again after a
// delay on the application clock, doubling from firstRetryDelay up to
// maxRetryDelay, for as long as it takes. A listener that has failed so for
// busyNoticeAfter, counted from when the backend last heard from its server
// when it says so, makes the store busy (isBusy) until it reads again or is
// removed, so that a window can say what it waits for; one whose login was
// refused makes it so at once, and loginRefused too. A verdict on the
// request or the data itself (an invalid path, a denied read, a damaged
// document) is delivered at once and ends the listener.
class SnapshotListeners : public QObject
{
    Q_OBJECT
public:
    SnapshotListeners(StoreWorker &worker, const AccessState &access, QObject *parent);
    ~SnapshotListeners() override;

    ListenerRegistration addDocumentListener(const QString &path, DocumentSnapshotHandler onSnapshot,
                                             ListenErrorHandler onError, MetadataChanges metadataChanges);
    ListenerRegistration addQueryListener(const Query &query, QuerySnapshotHandler onSnapshot,
                                          ListenErrorHandler onError, MetadataChanges metadataChanges);
    void remove(quint64 id);
    bool contains(quint64 id) const;

    // After a commit of this store.
    void documentsChanged(const std::vector<DocumentPath> &paths);
    // After commits by other connections: the listeners they may affect.
    void foreignChanges(const ForeignChanges &changes);
    // After a change of rules or uid.
    void refreshAll();

    // True while a listener has been waiting for the file or the server for
    // busyNoticeAfter.
    bool isBusy() const { return m_waitingListeners > 0; }
    // True while a listener waits because the server refused the login.
    bool isLoginRefused() const { return m_refusedListeners > 0; }
    // While busy: the failure that keeps the store waiting, the latest of a
    // waiting listener's (the server out of reach, the file held by another
    // program, the disk full ...), so that a window can name the real cause.
    const std::optional<AppError> &waitReason() const { return m_waitReason; }

    static constexpr std::chrono::milliseconds firstRetryDelay{250};
    static constexpr std::chrono::milliseconds maxRetryDelay{4000};
    static constexpr std::chrono::milliseconds busyNoticeAfter{10000};

signals:
    void busyChanged(bool busy);
    void loginRefusedChanged(bool refused);
    void waitReasonChanged();

private:
    struct Listener;
    struct Result;

    ListenerRegistration add(std::shared_ptr<Listener> listener);
    void refresh(const std::shared_ptr<Listener> &listener);
    void deliver(quint64 id, const Result &result);
    void retryLater(Listener &listener, const Result &result);
    void setWaiting(Listener &listener, bool waiting, bool refused = false);
    void setWaitReason(std::optional<AppError> reason);
    void deliverQuery(Listener &listener, const std::vector<DocumentSnapshot> &documents);
    void deliverDocument(Listener &listener, const DocumentSnapshot &document);
    void updateWatching();

    StoreWorker &m_worker;
    const AccessState &m_access;
    std::map<quint64, std::shared_ptr<Listener>> m_listeners;
    quint64 m_nextId = 1;
    bool m_watching = false;
    int m_waitingListeners = 0;
    int m_refusedListeners = 0;
    std::optional<AppError> m_waitReason;
};

} // namespace quorvel::store
