#pragma once

#include "platform/store/Value.h"

#include <QString>

namespace quorvel {

// A pending request of another user to become contacts, as the recipient
// reads it from users/<recipient>/contact-requests/<sender uid>. Identified
// by `id`, the document id, which is the sender's uid.
struct ContactRequest
{
    QString id;
    QString fromId;
    QString fromEmail;
    QString fromName;
    QString fromProfileImageUrl; // may be empty

    // The lenient reading of a stored request: "fromId" falls back to the
    // document id, the texts to empty text; other fields are not read.
    static ContactRequest fromRequestDocument(const store::Map &data, const QString &documentId);
};

} // namespace quorvel
