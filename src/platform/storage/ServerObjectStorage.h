#pragma once

#include "ObjectStorage.h"

#include "platform/store/DocumentStore.h"

#include <functional>
#include <optional>

namespace quorvel {

// Media objects on the shared server (the table quorvel.objects of
// server/6-objects.sql), read and written as the signed-in account's own
// login role: the server decides who may (the uploader of
// chat_media/<chat>/<uid>/... writes and deletes while a participant of the
// chat, the chat's participants read, nothing else is reachable) and
// refuses the rest as Unauthorized. A server that cannot be reached is
// Unavailable; nobody signed in, or a refused login, Unauthenticated or
// Unauthorized. Each call runs on Qt's thread pool with a connection of the
// store's pool.
class ServerObjectStorage : public ObjectStorage
{
public:
    // The uid the storage acts for, asked on the calling thread at each call
    // (the document store's signed-in uid).
    using SignedInUid = std::function<std::optional<QString>()>;

    // `login`: the connection parameters of each uid, as the store's server
    // backend takes them (asked off the calling thread).
    ServerObjectStorage(store::DocumentStore::ServerLogin login, SignedInUid signedInUid);

    // "quorvel-server:": objects are `quorvel-server:/o/<object path>`.
    QUrl baseAddress() const override;
    QCoro::Task<> putObject(QString objectPath, QByteArray data) override;
    QCoro::Task<QByteArray> getObject(QString objectPath) override;
    QCoro::Task<> deleteObject(QString objectPath) override;

private:
    // The first value the statement gives (empty when none), run as the
    // signed-in account.
    QCoro::Task<QByteArray> run(const char *sql, std::vector<QByteArray> parameters) const;

    store::DocumentStore::ServerLogin m_login;
    SignedInUid m_signedInUid;
};

} // namespace quorvel
