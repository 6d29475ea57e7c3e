#pragma once

#include <QString>

struct sqlite3;

namespace quorvel::test {

// Holds the write lock of a store's SQLite file, as another program in the
// middle of a write would: meanwhile a store on the file that waits only a
// moment for the lock fails its writes as unavailable, the way a store whose
// server cannot be reached does, while reads go on.
class StoreWriteLock
{
public:
    // Takes the lock of the file `databasePath` (an existing store's).
    explicit StoreWriteLock(const QString &databasePath);
    ~StoreWriteLock();
    StoreWriteLock(const StoreWriteLock &) = delete;
    StoreWriteLock &operator=(const StoreWriteLock &) = delete;

    void release();

private:
    sqlite3 *m_connection = nullptr;
    bool m_locked = false;
};

} // namespace quorvel::test
