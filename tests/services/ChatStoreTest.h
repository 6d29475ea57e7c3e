#pragma once

#include "AccountServices.h"
#include "platform/store/DocumentStore.h"
#include "support/RunTask.h"

#include "support/WithServices.h"

namespace quorvel::test {

// The shared document store, fresh in the test's data folder, with the
// application's access rules installed. Tests act as one user at a time and
// write their fixtures through the rules too.
class ChatStoreTest : public WithServices<AccountServices>
{
protected:
    void SetUp() override;

    virtual store::DocumentStore &store() { return services().store(); }
    // Acts as `uid` from now on (nullopt: signed out).
    void actAs(const std::optional<QString> &uid);
    // An account of the shared store's file for `uid`, signing in with
    // `email`: the address its profile, requests and directory entry may
    // show (nothing when `uid` has one already). Nobody signs in with it (it
    // has no password).
    void addAccount(const QString &uid, const QString &email);

    void put(const QString &path, store::Map data);
    store::DocumentSnapshot read(const QString &path);
    bool exists(const QString &path) { return read(path).exists(); }
};

} // namespace quorvel::test
