#pragma once

#include <QByteArray>

namespace quorvel {

// The server's copy of what EmailAddressCheck asks ICU, as SQL: the kind of
// every character (ranges of EmailAddressCheck::kindOf), the NFKC_Casefold
// mapping and the confusable prototype of every character that has one.
// PostgreSQL has neither case folding nor Unicode's security data, and a
// skeleton the client computed would prove nothing: the server computes the
// same keys, skeletons and flaws itself from these tables
// (server/3-access.sql). tools/address-characters writes them to
// server/2-characters.sql; a test checks that file is this text.
class AddressCharacterTables
{
public:
    static QByteArray sql();
};

} // namespace quorvel
