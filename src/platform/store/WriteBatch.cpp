/*
 * Collects document writes and passes them to the store as one commit. The public adding methods
 * wrap a DocumentWrite factory in a lambda, and add() runs it at once, keeping either the write or
 * the first AppError. commit() throws that error before it asks whether the store still exists, so
 * an invalid batch fails with its own error in both cases.
 */
#include "WriteBatch.h"

#include "DocumentStore.h"
#include "StoreError.h"

namespace quorvel::store {

WriteBatch::WriteBatch(DocumentStore *store)
    : m_store(store)
{
}

template<typename Make>
WriteBatch &WriteBatch::add(Make make)
{
    try {
        m_writes.push_back(make());
    } catch (const AppError &error) {
        // Only the first failure is kept; valid writes added after it still count in size().
        if (!m_error)
            m_error = error;
    }
    return *this;
}

WriteBatch &WriteBatch::setDocument(const QString &path, Map data, SetMode mode, std::vector<FieldTransform> transforms)
{
    return add([&] { return DocumentWrite::set(path, std::move(data), mode, std::move(transforms)); });
}

WriteBatch &WriteBatch::updateDocument(const QString &path, const Map &fields, std::vector<FieldTransform> transforms)
{
    return add([&] { return DocumentWrite::update(path, fields, std::move(transforms)); });
}

WriteBatch &WriteBatch::deleteDocument(const QString &path)
{
    return add([&] { return DocumentWrite::remove(path); });
}

WriteBatch &WriteBatch::createDocument(const QString &path, Map data)
{
    return add([&] { return DocumentWrite::create(path, std::move(data)); });
}

QCoro::Task<> WriteBatch::commit()
{
    if (m_error)
        throw *m_error;
    if (!m_store)
        throw StoreError::unavailable(QStringLiteral("The document store of this batch is closed."));
    // The writes are copied before the first suspension; `this` is not used
    // after it. (A named task: GCC 12 may destroy temporaries of a co_await
    // expression twice.)
    QCoro::Task<> commit = m_store->commit(m_writes);
    co_await commit;
}

} // namespace quorvel::store
