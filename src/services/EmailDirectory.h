#pragma once

#include <QString>

#include <qcorotask.h>

#include <optional>

namespace quorvel {

namespace store {
class DocumentStore;
}

// Finds the account that has an e-mail address without any list of
// accounts: each account publishes one entry, email-directory/<key>, holding
// its uid alone. The key is the SHA-256 of the normalised address in hex, so
// a look-up is exact and ignores capitals, nothing can be searched by a part
// of an address, and the entries name no address. Only the account an entry
// names writes it (StoreAccessRules). Each operation works on the store it
// is given.
class EmailDirectory
{
public:
    // Spaces and tabs trimmed from both ends (line breaks are kept, so an
    // address holding one is never found), then lower-cased.
    static QString normalised(const QString &address);
    // The entry's key of `address` (normalised first).
    static QString key(const QString &address);

    // Makes `uid` the account found for `address`, unless it is already; an
    // empty address publishes nothing. Throws read and write errors (an
    // address another account published first is refused by the store).
    static QCoro::Task<> publish(store::DocumentStore &store, QString uid, QString address);
    // The uid published for `address`; none when no account has it. Throws
    // read errors.
    static QCoro::Task<std::optional<QString>> findUid(store::DocumentStore &store, QString address);
};

} // namespace quorvel
