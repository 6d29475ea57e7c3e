#pragma once

#include "platform/store/Value.h"

#include <QString>

namespace quorvel {

// An entry of the signed-in user's contact list (users/<uid>/contacts/<uid
// of the contact>). Identified by `id`, the document id. No equality.
struct Contact
{
    QString id;
    QString uid;
    QString email;
    QString fullName;
    QString profileImageUrl; // may be empty
    store::Timestamp timestamp;

    // The strict coding: all six keys, all required.
    store::Map encode() const;
    static Contact decode(const store::Map &data);

    // The lenient reading of a stored contact document: "uid" falls back to
    // the document id, the texts to empty text, and "timestamp" to the
    // current time of the environment's clock when missing or mistyped.
    static Contact fromContactDocument(const store::Map &data, const QString &documentId);
};

} // namespace quorvel
