#include "SnapshotListeners.h"

#include "SnapshotDiff.h"
#include "StoreWorker.h"

#include "platform/store/StoreError.h"
#include "platform/system/ClockTimer.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"

#include <algorithm>
#include <atomic>
#include <optional>

namespace quorvel::store {

struct SnapshotListeners::Listener
{
    quint64 id = 0;
    std::optional<Query> query;            // a query listener
    QString documentPath;                  // a document listener (checked on the worker)
    std::optional<DocumentPath> validPath; // its path, when valid
    QuerySnapshotHandler onQuery;
    DocumentSnapshotHandler onDocument;
    ListenErrorHandler onError;
    bool delivered = false;
    std::vector<DocumentSnapshot> lastDocuments;
    // While its reads fail: since when (application clock), the delay
    // before the next attempt and its timer, whether it has waited long
    // enough to make the store busy, and whether for a refused login.
    std::optional<Clock::TimePoint> failingSince;
    std::chrono::milliseconds retryDelay{0};
    std::unique_ptr<ClockTimer> retryTimer;
    bool waiting = false;
    bool refused = false;
    // Set while a refresh job waits in the worker's queue.
    std::shared_ptr<std::atomic_bool> refreshQueued = std::make_shared<std::atomic_bool>(false);

    bool isAffectedBy(const DocumentPath &path) const
    {
        return query ? query->collection() == path.collection() : validPath == path;
    }

    // An invalid path reads nothing and is told so by its first read.
    bool isAffectedBy(const ForeignChanges &changes) const
    {
        if (query)
            return changes.affectsQuery(*query);
        return validPath && changes.affectsDocument(*validPath);
    }

    QString target() const { return query ? query->collection().toString() : documentPath; }
};

struct SnapshotListeners::Result
{
    std::vector<DocumentSnapshot> documents;
    std::optional<AppError> error;
    // With an error: how long the backend had not heard from its server.
    std::chrono::milliseconds unheardFor{0};
    quint64 accessGeneration = 0;
};

namespace {

// An answer about the request or the data itself (an invalid path, a denied
// read, a damaged document), which reading again would not change.
bool isVerdict(const AppError &error)
{
    for (const StoreError::Code code : {StoreError::InvalidArgument, StoreError::PermissionDenied, StoreError::NotFound,
                                        StoreError::AlreadyExists, StoreError::DataLoss}) {
        if (StoreError::is(error, code))
            return true;
    }
    return false;
}

} // namespace

SnapshotListeners::SnapshotListeners(StoreWorker &worker, const AccessState &access, QObject *parent)
    : QObject(parent)
    , m_worker(worker)
    , m_access(access)
{
}

SnapshotListeners::~SnapshotListeners() = default;

ListenerRegistration SnapshotListeners::addDocumentListener(const QString &path, DocumentSnapshotHandler onSnapshot,
                                                            ListenErrorHandler onError, MetadataChanges)
{
    auto listener = std::make_shared<Listener>();
    listener->documentPath = path;
    try {
        listener->validPath = DocumentPath::fromString(path);
    } catch (const AppError &) {
        // The worker reports the invalid path through onError.
    }
    listener->onDocument = std::move(onSnapshot);
    listener->onError = std::move(onError);
    return add(std::move(listener));
}

ListenerRegistration SnapshotListeners::addQueryListener(const Query &query, QuerySnapshotHandler onSnapshot,
                                                         ListenErrorHandler onError, MetadataChanges)
{
    auto listener = std::make_shared<Listener>();
    listener->query = query;
    listener->onQuery = std::move(onSnapshot);
    listener->onError = std::move(onError);
    return add(std::move(listener));
}

ListenerRegistration SnapshotListeners::add(std::shared_ptr<Listener> listener)
{
    listener->id = m_nextId++;
    m_listeners.emplace(listener->id, listener);
    updateWatching();
    refresh(listener);
    return ListenerRegistration(this, listener->id);
}

void SnapshotListeners::remove(quint64 id)
{
    const auto it = m_listeners.find(id);
    if (it == m_listeners.end())
        return;
    setWaiting(*it->second, false);
    m_listeners.erase(it);
    updateWatching();
}

bool SnapshotListeners::contains(quint64 id) const
{
    return m_listeners.contains(id);
}

void SnapshotListeners::documentsChanged(const std::vector<DocumentPath> &paths)
{
    for (const auto &[id, listener] : m_listeners) {
        if (std::any_of(paths.begin(), paths.end(),
                        [&](const DocumentPath &path) { return listener->isAffectedBy(path); }))
            refresh(listener);
    }
}

void SnapshotListeners::foreignChanges(const ForeignChanges &changes)
{
    for (const auto &[id, listener] : m_listeners) {
        if (listener->isAffectedBy(changes))
            refresh(listener);
    }
}

void SnapshotListeners::refreshAll()
{
    for (const auto &[id, listener] : m_listeners)
        refresh(listener);
}

void SnapshotListeners::refresh(const std::shared_ptr<Listener> &listener)
{
    if (listener->refreshQueued->exchange(true))
        return;
    m_worker.post([this, id = listener->id, queued = listener->refreshQueued, query = listener->query,
                   path = listener->documentPath] {
        queued->store(false);
        const AccessState::Snapshot access = m_access.snapshot();
        Result result;
        result.accessGeneration = access.generation;
        try {
            if (query)
                result.documents = m_worker.backend().query(*query, access.context);
            else
                result.documents = {m_worker.backend().document(path, access.context)};
        } catch (const AppError &error) {
            result.error = error;
        } catch (const std::exception &error) {
            result.error = StoreError::internal(QString::fromUtf8(error.what()));
        }
        if (result.error)
            result.unheardFor = m_worker.backend().unheardFor();
        QMetaObject::invokeMethod(
            this, [this, id, result] { deliver(id, result); }, Qt::QueuedConnection);
    });
}

void SnapshotListeners::deliver(quint64 id, const Result &result)
{
    const auto it = m_listeners.find(id);
    if (it == m_listeners.end())
        return; // removed while the result was on its way
    if (result.accessGeneration != m_access.generation())
        return; // computed under rules or a uid that changed since; a fresh refresh follows
    // Keeps the listener alive while its handler runs, even if it removes itself.
    const std::shared_ptr<Listener> listener = it->second;
    if (result.error) {
        if (!isVerdict(*result.error)) {
            retryLater(*listener, result);
            return;
        }
        remove(id);
        if (listener->onError)
            listener->onError(*result.error);
        return;
    }
    listener->failingSince.reset();
    listener->retryDelay = {};
    if (listener->retryTimer)
        listener->retryTimer->stop();
    setWaiting(*listener, false);
    if (listener->query)
        deliverQuery(*listener, result.documents);
    else
        deliverDocument(*listener, result.documents.front());
}

void SnapshotListeners::retryLater(Listener &listener, const Result &result)
{
    const AppError &error = *result.error;
    Clock &clock = Environment::current().clock();
    const Clock::TimePoint now = clock.now();
    // The server may have gone silent well before this read found out.
    const Clock::TimePoint unheardSince = now - result.unheardFor;
    if (!listener.failingSince || unheardSince < *listener.failingSince)
        listener.failingSince = unheardSince;
    const std::chrono::milliseconds delay = listener.retryDelay == std::chrono::milliseconds(0)
        ? firstRetryDelay
        : std::min(listener.retryDelay * 2, maxRetryDelay);
    // Once the delay stops growing, the attempts go on without a line each.
    if (delay != listener.retryDelay) {
        ConsoleLog::write(QStringLiteral("The listener of %1 reads again in %2 ms: %3")
                              .arg(listener.target())
                              .arg(delay.count())
                              .arg(error.description()));
    }
    listener.retryDelay = delay;
    const Clock::Duration failingFor = std::chrono::ceil<Clock::Duration>(now - *listener.failingSince);
    // A refused login will not mend itself within seconds: said at once.
    const bool refused = StoreError::is(error, StoreError::Unauthenticated);
    const bool nowWaiting = failingFor >= busyNoticeAfter || refused;
    // The reason first: whoever hears that the store is busy reads it.
    if (nowWaiting || listener.waiting)
        setWaitReason(error);
    if (nowWaiting && (!listener.waiting || listener.refused != refused)) {
        ConsoleLog::write(
            QStringLiteral("The listener of %1 keeps waiting: %2").arg(listener.target(), error.description()));
        setWaiting(listener, true, refused);
    }
    if (!listener.retryTimer) {
        listener.retryTimer.reset(clock.createTimer(nullptr));
        listener.retryTimer->setSingleShot(true);
        connect(listener.retryTimer.get(), &ClockTimer::timeout, this, [this, id = listener.id] {
            if (const auto it = m_listeners.find(id); it != m_listeners.end())
                refresh(it->second);
        });
    }
    // The attempt that falls due when the notice does comes no later, so the
    // notice shows once the listener has failed for busyNoticeAfter, not at
    // the first doubled delay after it.
    listener.retryTimer->start(listener.waiting ? delay : std::min(delay, busyNoticeAfter - failingFor));
}

void SnapshotListeners::setWaiting(Listener &listener, bool waiting, bool refused)
{
    refused = waiting && refused;
    const bool wasBusy = isBusy();
    const bool wasRefused = isLoginRefused();
    m_waitingListeners += int(waiting) - int(listener.waiting);
    m_refusedListeners += int(refused) - int(listener.refused);
    listener.waiting = waiting;
    listener.refused = refused;
    if (isLoginRefused() != wasRefused)
        emit loginRefusedChanged(isLoginRefused());
    if (!isBusy())
        setWaitReason(std::nullopt);
    if (isBusy() != wasBusy)
        emit busyChanged(isBusy());
}

void SnapshotListeners::setWaitReason(std::optional<AppError> reason)
{
    const auto same = [](const std::optional<AppError> &one, const std::optional<AppError> &other) {
        return one.has_value() == other.has_value()
            && (!one || (one->code() == other->code() && one->description() == other->description()));
    };
    if (same(reason, m_waitReason))
        return;
    m_waitReason = std::move(reason);
    emit waitReasonChanged();
}

void SnapshotListeners::deliverQuery(Listener &listener, const std::vector<DocumentSnapshot> &documents)
{
    QuerySnapshot snapshot;
    if (!listener.delivered) {
        snapshot = QuerySnapshot::allAdded(documents, {});
    } else {
        std::vector<DocumentChange> changes = SnapshotDiff::changes(*listener.query, listener.lastDocuments, documents);
        if (changes.empty())
            return;
        snapshot = QuerySnapshot(documents, std::move(changes), {});
    }
    listener.delivered = true;
    listener.lastDocuments = documents;
    if (listener.onQuery)
        listener.onQuery(snapshot);
}

void SnapshotListeners::deliverDocument(Listener &listener, const DocumentSnapshot &document)
{
    if (listener.delivered && listener.lastDocuments.front().hasSameContent(document))
        return;
    listener.delivered = true;
    listener.lastDocuments = {document};
    if (listener.onDocument)
        listener.onDocument(document);
}

void SnapshotListeners::updateWatching()
{
    const bool watching = !m_listeners.empty();
    if (watching == m_watching)
        return;
    m_watching = watching;
    m_worker.setWatchingForeignChanges(watching);
}

} // namespace quorvel::store

#include "moc_SnapshotListeners.cpp"
