#pragma once

#include <QString>
#include <QStringView>

namespace quorvel {

// The one gate for texts that come from a provider (an error body, the
// message of an error event, a reason phrase) on their way into an error, a
// log line or a stored message.
//
// A provider, or a proxy in front of it, may echo the key it was sent, and
// not always as sent: in another case, JSON-escaped, percent-encoded, as HTML
// character references, base64-encoded, masked with part of it shown, or
// only its last 16 characters, which are the secret part (EchoedKey lists
// the forms). The text is made one line (line breaks and control characters
// become spaces, runs of spaces one), every occurrence of the key that
// reaches into what can be shown is replaced, however far into the text it
// is, and the text is cut short, so that a huge body never reaches a label
// or a chat.
class ProviderText
{
public:
    // Longest text handed on, in characters (an ellipsis marks a cut).
    static constexpr qsizetype maxLength = 300;
    // What stands in for a removed key.
    static constexpr auto keyRemoved = "[key removed]";

    // `text` as one line without `key` and without its last 16 characters,
    // in any of the forms above, cut to maxLength characters.
    static QString clean(QStringView text, QStringView key);
};

} // namespace quorvel
