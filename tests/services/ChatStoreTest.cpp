#include "ChatStoreTest.h"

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

void ChatStoreTest::put(const QString &path, store::Map data)
{
    runTask(store().setDocument(path, std::move(data)));
}

store::DocumentSnapshot ChatStoreTest::read(const QString &path)
{
    return runTask(store().getDocument(path));
}

} // namespace quorvel::test
