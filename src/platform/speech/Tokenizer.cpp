/*
 * Turns token ids into text through a table of byte strings indexed by id. fromModel cuts the
 * table out of the model file's joined bytes, decode joins entries up again, and find searches the
 * same table from bytes to id.
 */
#include "Tokenizer.h"

#include "WhisperModelFile.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <algorithm>

namespace quorvel {

Tokenizer::Tokenizer(std::vector<QByteArray> tokens, int endOfText)
    : m_tokens(std::move(tokens))
    , m_endOfText(endOfText)
{
}

Tokenizer Tokenizer::fromModel(const WhisperModelFile &file)
{
    const int count = file.config().vocabularySize;
    const auto bytes = file.bytes(QStringLiteral("tokenizer.bytes"));
    // There is one more offset than there are tokens, so the last token has an end too: offsets 0,
    // 3, 3 describe a token of three bytes and an empty one, which still keeps its id.
    const auto offsets = file.integers(QStringLiteral("tokenizer.offsets"), {count + 1});
    std::vector<QByteArray> tokens;
    tokens.reserve(std::size_t(count));
    for (int id = 0; id < count; ++id) {
        const auto begin = offsets[std::size_t(id)];
        const auto end = offsets[std::size_t(id) + 1];
        if (begin < 0 || end < begin || std::size_t(end) > bytes.size())
            throw AppError(errorDomain::speechEngine, -1,
                           QStringLiteral("Cannot load speech model: the token table is damaged"));
        tokens.emplace_back(reinterpret_cast<const char *>(bytes.data()) + begin, qsizetype(end - begin));
    }
    return Tokenizer(std::move(tokens), file.config().endOfText);
}

QString Tokenizer::decode(std::span<const int> tokens) const
{
    QByteArray text;
    for (int token : tokens)
        if (isText(token) && token < size())
            text += m_tokens[std::size_t(token)];
    return QString::fromUtf8(text).trimmed();
}

int Tokenizer::find(const QByteArray &bytes) const
{
    // The scan runs from id 0, so of several equal entries the lowest id is returned.
    const auto found = std::find(m_tokens.begin(), m_tokens.end(), bytes);
    return found == m_tokens.end() ? -1 : int(found - m_tokens.begin());
}

} // namespace quorvel
