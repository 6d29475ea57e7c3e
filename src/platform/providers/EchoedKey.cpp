#include "EchoedKey.h"

#include "EncodedCharacter.h"

#include <QByteArray>
#include <QVarLengthArray>

#include <algorithm>

namespace quorvel {

namespace {

using Positions = QVarLengthArray<qsizetype, 8>;

// Longer masks are no mask but a text's own line of stars or dots.
constexpr int maxMaskLength = 64;
// Shorter base64 stretches (of a very short key) could stand for anything.
constexpr qsizetype minBase64Stretch = 16;

bool isMask(char16_t c)
{
    return c == u'*' || c == u'.' || c == u'\u2026' || c == u'\u2022' || c == u'\u00B7';
}

bool isBase64Digit(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/'
        || c == u'-' || c == u'_';
}

// The digits of base64 (standard and URL alphabet) that `part` alone
// decides when it starts at each byte of a group of three.
QStringList base64Stretches(QStringView part)
{
    QStringList stretches;
    const QByteArray bytes = part.toUtf8();
    for (int offset = 0; offset < 3; ++offset) {
        const QByteArray placed = QByteArray(offset, '\0') + bytes;
        // Digits hold 6 bits: skip those that share bits with the bytes
        // before or after.
        const qsizetype first = (8 * offset + 5) / 6;
        const qsizetype end = 8 * placed.size() / 6;
        for (const auto alphabet : {QByteArray::Base64Encoding, QByteArray::Base64UrlEncoding})
            stretches.append(QString::fromLatin1(placed.toBase64(alphabet).mid(first, end - first)).toCaseFolded());
    }
    return stretches;
}

// The end of the longest occurrence of `pattern` (case-folded) at `start`,
// each of its characters in any case and any encoded form; -1 when there is
// none. The positions reachable after each character are followed together,
// so the time stays linear in the pattern whatever the text holds.
qsizetype occurrenceEnd(QStringView text, qsizetype start, QStringView pattern)
{
    Positions reached{start};
    for (const QChar expected : pattern) {
        Positions next;
        for (const qsizetype at : reached) {
            if (at >= text.size())
                continue;
            for (const EncodedCharacter::Reading &reading : EncodedCharacter::readingsAt(text, at)) {
                if (QChar::toCaseFolded(char32_t(reading.character)) == expected.unicode()
                    && !next.contains(at + reading.length))
                    next.append(at + reading.length);
            }
        }
        if (next.isEmpty())
            return -1;
        reached = next;
    }
    return *std::max_element(reached.begin(), reached.end());
}

// The positions after one to maxMaskLength masking characters at `at`.
Positions maskEnds(QStringView text, qsizetype at)
{
    Positions ends;
    Positions reached{at};
    for (int length = 1; length <= maxMaskLength && !reached.isEmpty(); ++length) {
        Positions next;
        for (const qsizetype position : reached) {
            if (position >= text.size())
                continue;
            for (const EncodedCharacter::Reading &reading : EncodedCharacter::readingsAt(text, position)) {
                if (isMask(reading.character) && !next.contains(position + reading.length))
                    next.append(position + reading.length);
            }
        }
        ends.append(next.constData(), next.size());
        reached = next;
    }
    return ends;
}

// The whole base64 word around a stretch of it, with its padding.
EchoedKey::Occurrence base64Word(QStringView text, EchoedKey::Occurrence stretch, qsizetype from)
{
    while (stretch.start > from && isBase64Digit(text[stretch.start - 1]))
        --stretch.start;
    while (stretch.end < text.size() && isBase64Digit(text[stretch.end]))
        ++stretch.end;
    while (stretch.end < text.size() && text[stretch.end] == u'=')
        ++stretch.end;
    return stretch;
}

} // namespace

EchoedKey::EchoedKey(QStringView key)
    : m_key(key.toString())
    , m_foldedKey(m_key.toCaseFolded())
{
    if (key.isEmpty())
        return;
    for (const QStringView part : {key, key.right(secretLength)}) {
        m_plainForms.append(part.toString().toCaseFolded());
        for (const QString &stretch : base64Stretches(part)) {
            if (stretch.size() >= minBase64Stretch)
                m_base64Stretches.append(stretch);
        }
    }
    m_plainForms.removeDuplicates();
    m_base64Stretches.removeDuplicates();
}

std::optional<EchoedKey::Occurrence> EchoedKey::occurrenceAt(QStringView text, qsizetype at, qsizetype from) const
{
    std::optional<Occurrence> longest;
    if (m_key.isEmpty())
        return longest;
    const auto consider = [&longest](Occurrence found) {
        if (!longest || found.end > longest->end)
            longest = found;
    };
    for (const QString &form : m_plainForms) {
        if (const qsizetype end = occurrenceEnd(text, at, form); end >= 0)
            consider({at, end});
    }
    for (const QString &stretch : m_base64Stretches) {
        if (const qsizetype end = occurrenceEnd(text, at, stretch); end >= 0)
            consider(base64Word(text, {at, end}, from));
    }
    if (const qsizetype end = maskedKeyEnd(text, at); end >= 0)
        consider({keyStartBefore(text, at, from), end});
    return longest;
}

// The end of a mask at `at` and the longest end of the key after it, if that
// shows more than shownTailLength characters; -1 when there is none.
qsizetype EchoedKey::maskedKeyEnd(QStringView text, qsizetype at) const
{
    qsizetype longest = -1;
    for (const qsizetype maskEnd : maskEnds(text, at)) {
        for (qsizetype tail = m_foldedKey.size() - 1; tail > shownTailLength; --tail) {
            if (const qsizetype end = occurrenceEnd(text, maskEnd, QStringView(m_foldedKey).right(tail)); end >= 0) {
                longest = std::max(longest, end);
                break;
            }
        }
    }
    return longest;
}

// Where the longest start of the key right before `at` begins (no earlier
// than `from`); `at` when there is none.
qsizetype EchoedKey::keyStartBefore(QStringView text, qsizetype at, qsizetype from) const
{
    for (qsizetype head = std::min(at - from, m_key.size()); head > 0; --head) {
        if (text.mid(at - head, head).compare(QStringView(m_key).left(head), Qt::CaseInsensitive) == 0)
            return at - head;
    }
    return at;
}

} // namespace quorvel
