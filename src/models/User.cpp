/*
 * Converts a user profile to and from its stored map, supplies the one AI assistant and hashes
 * users. The map code and the hash each list the seven fields by hand, while equality is defaulted
 * in the header, so a new field joins the comparison by itself but has to be added to encode,
 * decode and qHash.
 */
#include "User.h"

#include "DocumentReader.h"
#include "DocumentWriter.h"
#include "HashBuilder.h"
#include "platform/system/Localization.h"

#include <QUuid>

namespace quorvel {

QString User::id() const
{
    return uid ? *uid : QUuid::createUuid().toString(QUuid::WithoutBraces);
}

store::Map User::encode() const
{
    return DocumentWriter()
        .setIfPresent(QStringLiteral("uid"), uid)
        .set(QStringLiteral("isAI"), isAI)
        .set(QStringLiteral("fullName"), fullName)
        .set(QStringLiteral("email"), email)
        .set(QStringLiteral("phoneNumber"), phoneNumber)
        .setIfPresent(QStringLiteral("profileImageUrl"), profileImageUrl)
        .setIfPresent(QStringLiteral("isAnonymous"), isAnonymous)
        .take();
}

User User::decode(const store::Map &data)
{
    const DocumentReader reader(data, QStringLiteral("User"));
    User user;
    user.uid = reader.optionalString(QStringLiteral("uid"));
    user.isAI = reader.boolean(QStringLiteral("isAI"));
    user.fullName = reader.string(QStringLiteral("fullName"));
    user.email = reader.string(QStringLiteral("email"));
    user.phoneNumber = reader.string(QStringLiteral("phoneNumber"));
    user.profileImageUrl = reader.optionalString(QStringLiteral("profileImageUrl"));
    // Stays optional so that an absent flag is kept apart from a stored false, and encode leaves
    // it out again.
    user.isAnonymous = reader.optionalBoolean(QStringLiteral("isAnonymous"));
    return user;
}

const User &User::aiAssistant()
{
    // The lambda runs once, on the first call, so the localized texts are those of that moment.
    // The phone number stays empty and isAnonymous none.
    static const User assistant = [] {
        User user;
        user.uid = localized(QStringLiteral("quorvel-ai-assistant"));
        user.isAI = true;
        user.fullName = localized(QStringLiteral("AI Assistant"));
        user.email = localized(QStringLiteral("ai-assistant@quorvel.invalid"));
        user.profileImageUrl = localized(QStringLiteral("bot"));
        return user;
    }();
    return assistant;
}

size_t qHash(const User &user, size_t seed)
{
    // Works on the uid field, not on id(), whose random text would give equal users without a uid
    // different hashes.
    return HashBuilder(seed)
        .add(user.uid)
        .add(user.isAI)
        .add(user.fullName)
        .add(user.email)
        .add(user.phoneNumber)
        .add(user.profileImageUrl)
        .add(user.isAnonymous)
        .result();
}

} // namespace quorvel
