/*
 * Runs one-shot reads and commits as jobs on the store's worker and resumes the calling coroutine
 * with the result. A call takes the access context on the main thread, gives the job its own
 * copies of the arguments, and checks on return that the store still exists before going on. Set,
 * update, add and delete all end in commit, which passes the touched paths to the snapshot
 * listeners. Changes that the worker reports by itself reach the same listeners through a queued
 * call, and new access rules or a different uid make them refresh.
 */
#include "DocumentStore.h"

#include "StoreError.h"

#include "internal/ServerBackend.h"
#include "internal/SnapshotListeners.h"
#include "internal/SqliteBackend.h"
#include "internal/StoreCall.h"
#include "internal/StoreWorker.h"

#include "platform/system/Environment.h"
#include "platform/system/MainThread.h"

#include <QPointer>
#include <QRandomGenerator>

namespace quorvel::store {

namespace {

SnapshotMetadata metadataFor(Source source)
{
    return SnapshotMetadata{false, source == Source::Cache};
}

// A call that outlived its store ends here with an error, so that the
// coroutine awaiting it goes no further with a store that is gone.
void throwIfClosed(const QPointer<DocumentStore> &store)
{
    // QPointer turns null when the QObject it watches is destroyed, so a resumed coroutine can
    // find out without touching a member of the store.
    if (!store)
        throw StoreError::unavailable(QStringLiteral("The store was closed before the call returned."));
}

} // namespace

DocumentStore::DocumentStore()
    : DocumentStore(Environment::current().paths().storeDatabaseFile())
{
}

DocumentStore::DocumentStore(const QString &databasePath, QObject *parent)
    : DocumentStore(databasePath, SqliteConnection::defaultBusyTimeout, parent)
{
}

DocumentStore::DocumentStore(const QString &databasePath, std::chrono::milliseconds busyTimeout, QObject *parent)
    : DocumentStore(databasePath, embeddedBackend(databasePath, busyTimeout), parent)
{
}

// The worker is made before m_listeners is set, so its callback must not use that pointer
// directly. It only posts a queued call, which reads the pointer later, on the thread this object
// lives on. The changes are captured by copy because the reference need not last until then. Qt
// drops calls still queued for an object that is destroyed, so none runs on a store that is gone.
DocumentStore::DocumentStore(const QString &databasePath, BackendFactory backend, QObject *parent)
    : QObject(parent)
    , m_databasePath(databasePath)
    , m_worker(std::make_unique<StoreWorker>(std::move(backend),
                                             [this](const ForeignChanges &changes) {
                                                 // On the worker: hand the news to the main thread.
                                                 QMetaObject::invokeMethod(
                                                     this, [this, changes] { m_listeners->foreignChanges(changes); },
                                                     Qt::QueuedConnection);
                                             }))
    , m_listeners(new SnapshotListeners(*m_worker, m_access, this))
{
    // The listeners keep the busy, login and wait state. The store only forwards their signals,
    // and its getters read the values from them.
    connect(m_listeners, &SnapshotListeners::busyChanged, this, &DocumentStore::busyChanged);
    connect(m_listeners, &SnapshotListeners::loginRefusedChanged, this, &DocumentStore::loginRefusedChanged);
    connect(m_listeners, &SnapshotListeners::waitReasonChanged, this, &DocumentStore::waitReasonChanged);
}

// Defined here because the header only forward-declares StoreWorker, and unique_ptr needs the
// complete type to delete it.
DocumentStore::~DocumentStore() = default;

DocumentStore::BackendFactory DocumentStore::embeddedBackend(const QString &databasePath,
                                                             std::chrono::milliseconds busyTimeout)
{
    // The backend is made when the factory is called, not here, so the factory keeps its own
    // copies of the arguments.
    return [databasePath, busyTimeout] { return std::make_unique<SqliteBackend>(databasePath, busyTimeout); };
}

DocumentStore::BackendFactory DocumentStore::serverBackend(ServerLogin login, ServerWaits waits)
{
    return [login, waits] { return std::make_unique<ServerBackend>(login, waits); };
}

void DocumentStore::setAccessRules(std::shared_ptr<const AccessRules> rules)
{
    assertMainThread();
    // The rules go in before the refresh, so that the listeners do not read again under the old
    // ones. This refresh is unconditional, while setSignedInUid refreshes only when setUid returns
    // true.
    m_access.setRules(std::move(rules));
    m_listeners->refreshAll();
}

void DocumentStore::setSignedInUid(std::optional<QString> uid)
{
    assertMainThread();
    if (m_access.setUid(std::move(uid)))
        m_listeners->refreshAll();
}

bool DocumentStore::isBusy() const
{
    return m_listeners->isBusy();
}

bool DocumentStore::isLoginRefused() const
{
    return m_listeners->isLoginRefused();
}

std::optional<AppError> DocumentStore::waitReason() const
{
    return m_listeners->waitReason();
}

void DocumentStore::setCommitObserver(CommitObserver observer)
{
    assertMainThread();
    m_commitObserver = std::move(observer);
}

// The coroutines below give co_await only named objects: GCC 12 may destroy
// temporaries of a co_await expression twice.

QCoro::Task<DocumentSnapshot> DocumentStore::getDocument(QString path, Source source)
{
    assertMainThread();
    // Taken when the call is made, not when the worker gets round to the job. The other reads and
    // commit do the same.
    const AccessContext access = m_access.snapshot().context;
    QPointer<DocumentStore> self(this);
    // The job captures path and access by value, so it does not depend on this coroutine's frame
    // while it runs on the other thread.
    StoreCall<DocumentSnapshot> read(*m_worker,
                                     [path, access](StoreBackend &backend) { return backend.document(path, access); });
    DocumentSnapshot snapshot = co_await read;
    throwIfClosed(self);
    snapshot.setMetadata(metadataFor(source));
    co_return snapshot;
}

QCoro::Task<QuerySnapshot> DocumentStore::getDocuments(Query query, Source source)
{
    assertMainThread();
    const AccessContext access = m_access.snapshot().context;
    QPointer<DocumentStore> self(this);
    StoreCall<std::vector<DocumentSnapshot>> read(
        *m_worker, [query, access](StoreBackend &backend) { return backend.query(query, access); });
    std::vector<DocumentSnapshot> documents = co_await read;
    throwIfClosed(self);
    // A one-shot query has no earlier result to compare with, so there are no modified or removed
    // documents to report.
    co_return QuerySnapshot::allAdded(std::move(documents), metadataFor(source));
}

QCoro::Task<std::vector<DocumentPath>> DocumentStore::getDocumentTree(QString path)
{
    assertMainThread();
    const AccessContext access = m_access.snapshot().context;
    QPointer<DocumentStore> self(this);
    StoreCall<std::vector<DocumentPath>> read(
        *m_worker, [path, access](StoreBackend &backend) { return backend.documentTree(path, access); });
    std::vector<DocumentPath> paths = co_await read;
    throwIfClosed(self);
    co_return paths;
}

QCoro::Task<> DocumentStore::setDocument(QString path, Map data, SetMode mode, std::vector<FieldTransform> transforms)
{
    // A bad path or transform throws while the write is built, before anything reaches the worker.
    // Since this is a coroutine, the caller sees the error on awaiting the task. QCoro tasks start
    // at once, so commit has already run to its first suspension when co_await is reached.
    QCoro::Task<> commit = commitOne(DocumentWrite::set(path, std::move(data), mode, std::move(transforms)));
    co_await commit;
}

QCoro::Task<> DocumentStore::updateDocument(QString path, Map fields, std::vector<FieldTransform> transforms)
{
    QCoro::Task<> commit = commitOne(DocumentWrite::update(path, fields, std::move(transforms)));
    co_await commit;
}

QCoro::Task<DocumentPath> DocumentStore::addDocument(QString collectionPath, Map data,
                                                     std::vector<FieldTransform> transforms)
{
    // The id is chosen here, so the path is known before the write. Replace does not check whether
    // that id is taken; uniqueness rests on the size of the id space. The caller gets the path
    // only after the commit succeeds, because a failed one throws at the co_await.
    const DocumentPath path(CollectionPath::fromString(collectionPath), generateDocumentId());
    QCoro::Task<> commit =
        commitOne(DocumentWrite::set(path.toString(), std::move(data), SetMode::Replace, std::move(transforms)));
    co_await commit;
    co_return path;
}

QCoro::Task<> DocumentStore::deleteDocument(QString path)
{
    QCoro::Task<> commit = commitOne(DocumentWrite::remove(path));
    co_await commit;
}

WriteBatch DocumentStore::batch()
{
    return WriteBatch(this);
}

// Not a coroutine itself: it hands on the task of commit, whose frame owns the moved vector.
QCoro::Task<> DocumentStore::commitOne(DocumentWrite write)
{
    std::vector<DocumentWrite> writes;
    writes.push_back(std::move(write));
    return commit(std::move(writes));
}

QCoro::Task<> DocumentStore::commit(std::vector<DocumentWrite> writes)
{
    assertMainThread();
    // The observer runs synchronously before the job is made, so an exception from it ends the
    // commit with nothing sent.
    if (m_commitObserver)
        m_commitObserver(writes);
    // One clock reading serves all writes of the commit, and it is taken before the job waits for
    // its turn on the worker.
    const Timestamp now = Timestamp::fromTimePoint(Environment::current().clock().now());
    const AccessContext access = m_access.snapshot().context;
    QPointer<DocumentStore> self(this);
    StoreCall<std::vector<DocumentPath>> apply(
        *m_worker, [writes, access, now](StoreBackend &backend) { return backend.commit(writes, access, now); });
    const std::vector<DocumentPath> touched = co_await apply;
    // The backend has returned by now, so an unavailable error thrown here does not mean that
    // nothing was written. A failed commit throws at the co_await above and never notifies the
    // listeners.
    throwIfClosed(self);
    self->m_listeners->documentsChanged(touched);
}

ListenerRegistration DocumentStore::addSnapshotListener(const QString &documentPath, DocumentSnapshotHandler onSnapshot,
                                                        ListenErrorHandler onError, MetadataChanges metadataChanges)
{
    assertMainThread();
    return m_listeners->addDocumentListener(documentPath, std::move(onSnapshot), std::move(onError), metadataChanges);
}

ListenerRegistration DocumentStore::addSnapshotListener(const Query &query, QuerySnapshotHandler onSnapshot,
                                                        ListenErrorHandler onError, MetadataChanges metadataChanges)
{
    assertMainThread();
    return m_listeners->addQueryListener(query, std::move(onSnapshot), std::move(onError), metadataChanges);
}

// The alphabet has 62 characters and bounded(62) yields 0 to 61, so the index stays in range.
// Twenty places give 62^20, about 7 * 10^35, possible ids.
QString DocumentStore::generateDocumentId()
{
    static const QLatin1String alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString id;
    id.reserve(20);
    for (int i = 0; i < 20; ++i)
        id.append(QChar(alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size())))));
    return id;
}

} // namespace quorvel::store

#include "moc_DocumentStore.cpp"
