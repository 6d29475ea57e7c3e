#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace quorvel {

// A key as a provider, or a proxy in front of it, may echo it in a text:
// - the key or only its secret part (its last 16 characters), in any case,
//   each character in any of EncodedCharacter's forms (so also the key
//   written as hexadecimal, or percent-encoded with a JSON-escaped percent);
// - base64 of it from any byte of base64's groups of three bytes (alone, or
//   in a Basic header's "user:key"), with the rest of that base64 word;
// - masked (…, *, •, · or dots) with more than its last 4 characters shown
//   after the mask, together with the start of the key before the mask.
class EchoedKey
{
public:
    // The secret part of a key: what a provider's "key ending in ..." shows.
    static constexpr qsizetype secretLength = 16;
    // The most characters a masked key may show at its end.
    static constexpr qsizetype shownTailLength = 4;

    explicit EchoedKey(QStringView key);

    struct Occurrence
    {
        qsizetype start;
        qsizetype end;
    };

    // The longest occurrence found at `at`: one that starts there, or the
    // base64 word or masked key around a stretch or mask that starts there,
    // reaching back no further than `from` and at most the key's length
    // before `at` for the start of a masked key.
    std::optional<Occurrence> occurrenceAt(QStringView text, qsizetype at, qsizetype from) const;

    qsizetype keyLength() const { return m_key.size(); }

private:
    qsizetype maskedKeyEnd(QStringView text, qsizetype at) const;
    qsizetype keyStartBefore(QStringView text, qsizetype at, qsizetype from) const;

    QString m_key;
    QString m_foldedKey;
    // Case-folded: the key and its secret part; the base64 digits that they
    // alone decide.
    QStringList m_plainForms;
    QStringList m_base64Stretches;
};

} // namespace quorvel
