#pragma once

#include <QList>
#include <QString>

namespace quorvel::test {

// The forms in which a provider, or a proxy in front of it, may echo a key:
// as is, in upper or lower case, JSON-escaped (a serializer's escapes, every
// character as \uXXXX, JSON inside JSON), percent-encoded (once, twice, every
// character, \u escapes with an encoded backslash), as HTML character
// references (also with leading zeros), as base64 at each alignment (alone or
// in a Basic header's "user:key"), each of these for only the key's last 16
// characters, and masked with more than its last 4 characters shown. Tests
// put them into replies and check that none comes out.
class KeyForms
{
public:
    struct Form
    {
        QString name;
        QString text;
    };

    static QList<Form> of(const QString &key);

    // The name of the first form of `key` that `text` holds; empty when it
    // holds none.
    static QString revealedIn(const QString &text, const QString &key);
};

} // namespace quorvel::test
