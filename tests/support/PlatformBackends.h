#pragma once

#include "platform/auth/AuthClient.h"
#include "platform/secrets/SecretStore.h"
#include "platform/storage/LocalObjectStorage.h"
#include "platform/store/DocumentStore.h"

namespace quorvel::test {

// This computer's secret store, accounts client, document store and object
// storage, made from the current Environment in the application's order:
// the first members of a test's graph, so that they outlive its services.
// Alone, the graph of a test of the store and the accounts themselves.
class PlatformBackends
{
public:
    SecretStore &secrets() { return m_secrets; }
    AuthClient &authClient() { return m_authClient; }
    store::DocumentStore &store() { return m_store; }
    LocalObjectStorage &objects() { return m_objects; }

private:
    SecretStore m_secrets;
    AuthClient m_authClient;
    store::DocumentStore m_store;
    LocalObjectStorage m_objects;
};

} // namespace quorvel::test
