#include "ProviderText.h"

#include "EchoedKey.h"

#include <optional>
#include <utility>

namespace quorvel {

namespace {

// One line: a body's line breaks and control characters become spaces, and
// runs of spaces one.
QString oneLine(QStringView text)
{
    QString line = text.toString();
    for (QChar &c : line) {
        // The control characters: U+0000 to U+001F and U+007F to U+009F.
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            c = u' ';
    }
    return std::move(line).simplified();
}

// `text` with every occurrence of the key replaced, read until `settled`
// characters of the result are known and no further: nothing beyond them
// can be shown, so a huge body costs little time, and every occurrence that
// starts among them is found however far it reaches.
QString redacted(QStringView text, const EchoedKey &key, qsizetype settled)
{
    QString result;
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < text.size() && result.size() + (at - copied) <= settled) {
        const std::optional<EchoedKey::Occurrence> occurrence = key.occurrenceAt(text, at, copied);
        if (!occurrence) {
            ++at;
            continue;
        }
        result += text.mid(copied, occurrence->start - copied);
        result += QLatin1String(ProviderText::keyRemoved);
        at = copied = occurrence->end;
    }
    result += text.mid(copied, at - copied);
    return result;
}

// At most maxLength characters, an ellipsis marking a cut.
QString shortened(QString text)
{
    if (text.size() <= ProviderText::maxLength)
        return text;
    qsizetype cut = ProviderText::maxLength;
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

} // namespace

QString ProviderText::clean(QStringView text, QStringView key)
{
    const EchoedKey echoed(oneLine(key));
    // An occurrence found at a position may begin up to the key's length
    // before it (a masked key's start) or take along a base64 word's other
    // digits: reading that much further than can be shown finds every
    // occurrence that reaches into the shown part.
    return shortened(redacted(oneLine(text), echoed, maxLength + echoed.keyLength() + 1));
}

} // namespace quorvel
