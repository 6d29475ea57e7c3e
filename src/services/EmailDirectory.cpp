/*
 * Stores and finds a uid under the hash of an e-mail address. Both directions build the document
 * path through the same key, so a look-up meets the entry published for an address that differed
 * only in capitals or outer blanks. Publishing reads the entry first and writes only when that
 * changes something.
 */
#include "EmailDirectory.h"

#include "models/DocumentReader.h"
#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"

#include <QCryptographicHash>
#include <QPointer>

namespace quorvel {

namespace {

const QString directoryUidKey = QStringLiteral("uid");

bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QString EmailDirectory::normalised(const QString &address)
{
    qsizetype start = 0;
    qsizetype end = address.size();
    while (start < end && isHorizontalSpace(address[start]))
        ++start;
    while (end > start && isHorizontalSpace(address[end - 1]))
        --end;
    return address.mid(start, end - start).toLower();
}

QString EmailDirectory::key(const QString &address)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(normalised(address).toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Taken by value, the strings stay valid while the coroutine is suspended.
QCoro::Task<> EmailDirectory::publish(store::DocumentStore &store, QString uid, QString address)
{
    // Blanks alone count as empty; hashed, all such addresses would share one entry.
    if (normalised(address).isEmpty())
        co_return;
    // The store may end while the entry is read (the program or a test ending).
    QPointer<store::DocumentStore> live(&store);
    const QString path = StorePaths::emailDirectoryEntry(key(address));
    auto reading = store.getDocument(path);
    const store::DocumentSnapshot entry = co_await std::move(reading);
    if (!live || (entry.exists() && DocumentReader::textOr(entry.data(), directoryUidKey, {}) == uid))
        co_return;
    auto writing = live->setDocument(path, {{directoryUidKey, uid}});
    co_await std::move(writing);
}

QCoro::Task<std::optional<QString>> EmailDirectory::findUid(store::DocumentStore &store, QString address)
{
    auto reading = store.getDocument(StorePaths::emailDirectoryEntry(key(address)));
    const store::DocumentSnapshot entry = co_await std::move(reading);
    // A missing entry and one without a uid text both end as an empty string, and so as no
    // account.
    const QString uid = entry.exists() ? DocumentReader::textOr(entry.data(), directoryUidKey, {}) : QString();
    co_return uid.isEmpty() ? std::nullopt : std::optional(uid);
}

} // namespace quorvel
