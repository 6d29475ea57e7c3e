#pragma once

#include "platform/store/Value.h"

#include <QString>

#include <optional>

namespace quorvel {

// A user profile, stored as users/<uid>; also describes chat participants
// and contacts offered for sharing. Equal when all seven fields are equal.
struct User
{
    std::optional<QString> uid;
    bool isAI = false;
    QString fullName;
    QString email;
    QString phoneNumber; // may be empty
    std::optional<QString> profileImageUrl;
    std::optional<bool> isAnonymous;

    // The identity: the uid, or a new random UUID text on every call when
    // the uid is none (such a user has no stable identity).
    QString id() const;

    // Writes "isAI", "fullName", "email", "phoneNumber" always and the three
    // optionals only when present. Reading requires the four; other keys
    // (such as "fcmToken") are ignored. Profile readers set `uid` to the
    // document id themselves.
    store::Map encode() const;
    static User decode(const store::Map &data);

    // The AI assistant: made once on first use, never changed. Its uid is
    // not made of letters and digits only, so no account uid can equal it.
    static const User &aiAssistant();

    bool operator==(const User &) const = default;
};

size_t qHash(const User &user, size_t seed = 0);

} // namespace quorvel
