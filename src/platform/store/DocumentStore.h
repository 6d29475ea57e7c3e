#pragma once

#include "AccessRules.h"
#include "AccessState.h"
#include "DocumentPath.h"
#include "DocumentSnapshot.h"
#include "DocumentWrite.h"
#include "FieldTransform.h"
#include "ListenerRegistration.h"
#include "Query.h"
#include "QuerySnapshot.h"
#include "SnapshotHandlers.h"
#include "WriteBatch.h"

#include <QObject>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel::store {

class SnapshotListeners;
class StoreBackend;
class StoreWorker;

// How the server backend finds a connection that went silent (see
// docs/server.md): while listeners listen, the listening connection is asked
// for a round trip after quietCheckAfter without one, and every wait for a
// reply of the server lasts at most replyTimeout; a connection that does not
// answer in time is given up and made anew. Real time: these are waits on
// sockets. Tests make them short.
struct ServerWaits
{
    std::chrono::milliseconds replyTimeout{5000};
    std::chrono::milliseconds quietCheckAfter{2000};
};

// Where a one-shot read may come from. The embedded store reads its file for
// all three; a snapshot says fromCache only when Cache was asked for.
enum class Source { Default, Cache, Server };

// The document store: documents in collections at slash-separated paths,
// read and written like a hosted document database, kept in one SQLite file
// (see docs/store.md).
//
// Call it on the main thread. Every operation runs on the store's worker
// thread and resumes on the main thread; failures are AppErrors of the
// domain "DocumentStore" (codes in StoreError). A call that is still awaited
// when the store is destroyed fails as unavailable, so that its caller stops
// there. Listeners deliver on the main thread. Access rules, when installed, are checked for the signed-in uid on
// every read and write.
class DocumentStore : public QObject
{
    Q_OBJECT
public:
    // The file store.sqlite in the current Environment's data folder.
    DocumentStore();
    explicit DocumentStore(const QString &databasePath, QObject *parent = nullptr);
    // `busyTimeout`: how long an operation waits for another connection's
    // lock on the file before it fails as unavailable (see SqliteConnection).
    DocumentStore(const QString &databasePath, std::chrono::milliseconds busyTimeout, QObject *parent = nullptr);
    // Where the documents live (see StoreBackends): made and used on the
    // store's worker thread. `databasePath` stays the local file other layers
    // keep their tables in.
    using BackendFactory = std::function<std::unique_ptr<StoreBackend>()>;
    DocumentStore(const QString &databasePath, BackendFactory backend, QObject *parent = nullptr);
    // Finishes the operations already requested, then closes the file.
    ~DocumentStore() override;

    // The SQLite file. Other layers (accounts) may keep their own tables in it;
    // the store only ever reads and writes its own store_* tables.
    const QString &databasePath() const { return m_databasePath; }

    // nullptr allows everything (the default).
    void setAccessRules(std::shared_ptr<const AccessRules> rules);
    void setSignedInUid(std::optional<QString> uid);
    std::optional<QString> signedInUid() const { return m_access.uid(); }

    QCoro::Task<DocumentSnapshot> getDocument(QString path, Source source = Source::Default);
    QCoro::Task<QuerySnapshot> getDocuments(Query query, Source source = Source::Default);
    // The paths of the document at `path` (when it exists) and of every
    // document in the collections below it, at any depth, that the caller
    // may read: what deleting a whole branch, such as a user's data, takes.
    QCoro::Task<std::vector<DocumentPath>> getDocumentTree(QString path);

    QCoro::Task<> setDocument(QString path, Map data, SetMode mode = SetMode::Replace,
                              std::vector<FieldTransform> transforms = {});
    // Changes the given (dotted) fields; fails with "not found" when the
    // document does not exist.
    QCoro::Task<> updateDocument(QString path, Map fields, std::vector<FieldTransform> transforms = {});
    // Creates a document with a new 20-character id; returns its path.
    QCoro::Task<DocumentPath> addDocument(QString collectionPath, Map data,
                                          std::vector<FieldTransform> transforms = {});
    QCoro::Task<> deleteDocument(QString path);

    WriteBatch batch();

    // The first snapshot arrives after this call returns, later ones after
    // every change of the document or query result.
    ListenerRegistration addSnapshotListener(const QString &documentPath, DocumentSnapshotHandler onSnapshot,
                                             ListenErrorHandler onError = {},
                                             MetadataChanges metadataChanges = MetadataChanges::Exclude);
    ListenerRegistration addSnapshotListener(const Query &query, QuerySnapshotHandler onSnapshot,
                                             ListenErrorHandler onError = {},
                                             MetadataChanges metadataChanges = MetadataChanges::Exclude);

    // True while a snapshot listener has not been able to read for 10 s
    // because another program holds the file's lock, or the file cannot be
    // opened, read or written (a full disk; it keeps trying); false again
    // once every such listener has read, or was removed.
    // On a server, also while it cannot be reached or does not answer
    // (counted from its last answer), or refuses the login.
    bool isBusy() const;
    // True (with isBusy) while a listener waits because the server refused
    // this computer's login (it was ended, or disabled); it keeps trying.
    bool isLoginRefused() const;
    // While busy: the failure the store waits on (the latest of its waiting
    // listeners'), whose description names the cause.
    std::optional<AppError> waitReason() const;

    // Sees the writes of every commit of this store (a batch, or a single
    // set, update or delete), in order, on the main thread just before they
    // are handed to the worker: for diagnostics and tests. Empty: none.
    using CommitObserver = std::function<void(const std::vector<DocumentWrite> &writes)>;
    void setCommitObserver(CommitObserver observer);

    // 20 random letters and digits.
    static QString generateDocumentId();

    // The documents in the SQLite file at `databasePath`.
    static BackendFactory embeddedBackend(const QString &databasePath, std::chrono::milliseconds busyTimeout);
    // The connection parameters (libpq's "key=value ..." form or a
    // postgresql:// URI) of the account with the given uid (nullopt: signed
    // out), asked on the worker thread before each call.
    using ServerLogin = std::function<QByteArray(const std::optional<QString> &uid)>;
    // The documents on a shared PostgreSQL server (see docs/server.md).
    static BackendFactory serverBackend(ServerLogin login, ServerWaits waits = {});

signals:
    void busyChanged(bool busy);
    void loginRefusedChanged(bool refused);
    void waitReasonChanged();

private:
    friend class WriteBatch;
    QCoro::Task<> commit(std::vector<DocumentWrite> writes);
    QCoro::Task<> commitOne(DocumentWrite write);

    const QString m_databasePath;
    AccessState m_access; // read by the worker's jobs: outlives m_worker
    CommitObserver m_commitObserver;
    // Joined (its queued jobs run) before the child SnapshotListeners, which
    // those jobs post to, is deleted.
    std::unique_ptr<StoreWorker> m_worker;
    SnapshotListeners *m_listeners;
};

} // namespace quorvel::store
