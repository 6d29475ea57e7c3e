/*
 * Prepares the store that chat tests write to and read from, with each call run to its end before
 * it returns. The access rules go on after the base set-up.
 */
#include "ChatStoreTest.h"

#include "platform/auth/AccountDatabase.h"
#include "services/StoreAccessRules.h"

namespace quorvel::test {

void ChatStoreTest::SetUp()
{
    WithServices::SetUp();
    installAccessRules(store());
}

void ChatStoreTest::actAs(const std::optional<QString> &uid)
{
    store().setSignedInUid(uid);
}

void ChatStoreTest::addAccount(const QString &uid, const QString &email)
{
    // Naming the class bypasses any override of the virtual store(), so the account goes into the
    // shared store's file.
    AccountDatabase accounts(ChatStoreTest::store().databasePath());
    if (accounts.findByUid(uid))
        return;
    ASSERT_EQ(accounts.insert({uid, email, {}, QByteArrayLiteral("-"), {}}, std::nullopt),
              AccountDatabase::InsertResult::Inserted);
}

void ChatStoreTest::put(const QString &path, store::Map data)
{
    runTask(store().setDocument(path, std::move(data)));
}

store::DocumentSnapshot ChatStoreTest::read(const QString &path)
{
    return runTask(store().getDocument(path));
}

} // namespace quorvel::test
