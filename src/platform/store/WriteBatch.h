#pragma once

#include "DocumentWrite.h"

#include "platform/system/AppError.h"

#include <QPointer>

#include <qcorotask.h>

#include <optional>
#include <vector>

namespace quorvel::store {

class DocumentStore;

// Writes to several documents committed all at once or not at all:
//
//   auto batch = store.batch();
//   batch.updateDocument("chatrooms/" + chatId, {{"summary", text}},
//                        {FieldTransform::increment("messageCount", -1)});
//   batch.deleteDocument("messages/" + uid + "/" + chatId + "/" + messageId);
//   co_await batch.commit();
//
// Adding never throws: the first invalid write (bad path, field path or
// transform) is kept and commit() fails with it, writing nothing.
class WriteBatch
{
public:
    WriteBatch &setDocument(const QString &path, Map data, SetMode mode = SetMode::Replace,
                            std::vector<FieldTransform> transforms = {});
    // Fails the whole commit (not found) when the document does not exist.
    WriteBatch &updateDocument(const QString &path, const Map &fields, std::vector<FieldTransform> transforms = {});
    WriteBatch &deleteDocument(const QString &path);
    // Writes the document only where none exists: an existing one stays
    // exactly as it is, and the commit goes on.
    WriteBatch &createDocument(const QString &path, Map data);

    int size() const { return int(m_writes.size()); }

    // Applies every write in one transaction, in the order added. Throws an
    // AppError: invalid argument, not found (an update of a missing
    // document), permission denied (a write the rules refuse), or a database
    // failure; in every case nothing was written.
    QCoro::Task<> commit();

private:
    friend class DocumentStore;
    explicit WriteBatch(DocumentStore *store);

    template<typename Make>
    WriteBatch &add(Make make);

    QPointer<DocumentStore> m_store;
    std::vector<DocumentWrite> m_writes;
    std::optional<AppError> m_error;
};

} // namespace quorvel::store
