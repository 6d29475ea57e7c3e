#pragma once

// For the store's own tests and benchmarks, which may look at its internals.
#include "platform/store/internal/StoreBackend.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>

namespace quorvel::test {

// The reads a store's backend was asked for, by the collection queried or
// the document read; any thread.
class BackendReads
{
public:
    void count(const QString &target)
    {
        const std::lock_guard lock(m_mutex);
        ++m_byTarget[target];
        ++m_total;
    }
    std::map<QString, int> byTarget()
    {
        const std::lock_guard lock(m_mutex);
        return m_byTarget;
    }
    int total()
    {
        const std::lock_guard lock(m_mutex);
        return m_total;
    }

private:
    std::mutex m_mutex;
    std::map<QString, int> m_byTarget;
    int m_total = 0;
};

// A backend that does what `inner` does and counts the reads asked of it:
// how often listeners read again.
class CountingBackend final : public store::StoreBackend
{
public:
    CountingBackend(std::unique_ptr<store::StoreBackend> inner, std::shared_ptr<BackendReads> reads)
        : m_inner(std::move(inner))
        , m_reads(std::move(reads))
    {
    }

    store::DocumentSnapshot document(const QString &path, const store::AccessContext &access) override
    {
        m_reads->count(path);
        return m_inner->document(path, access);
    }
    std::vector<store::DocumentSnapshot> query(const store::Query &query, const store::AccessContext &access) override
    {
        m_reads->count(query.collection().toString());
        return m_inner->query(query, access);
    }
    std::vector<store::DocumentPath> documentTree(const QString &path, const store::AccessContext &access) override
    {
        return m_inner->documentTree(path, access);
    }
    std::vector<store::DocumentPath> commit(const std::vector<store::DocumentWrite> &writes,
                                            const store::AccessContext &access, const store::Timestamp &now) override
    {
        return m_inner->commit(writes, access, now);
    }
    void startWatching() override { m_inner->startWatching(); }
    void stopWatching() override { m_inner->stopWatching(); }
    store::ForeignChanges foreignChanges() override { return m_inner->foreignChanges(); }
    std::chrono::milliseconds pollInterval() const override { return m_inner->pollInterval(); }
    std::chrono::milliseconds unheardFor() const override { return m_inner->unheardFor(); }

private:
    const std::unique_ptr<store::StoreBackend> m_inner;
    const std::shared_ptr<BackendReads> m_reads;
};

} // namespace quorvel::test
