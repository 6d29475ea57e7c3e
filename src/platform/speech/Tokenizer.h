#pragma once

#include <QByteArray>
#include <QString>

#include <span>
#include <vector>

namespace quorvel {

class WhisperModelFile;

// Whisper's byte-level BPE vocabulary, used in the direction the engine
// needs: token ids to text. Ids below the end-of-text token are text and
// map to raw bytes (a multi-byte character may span tokens, so bytes are
// joined before UTF-8 decoding); the others are special or timestamp tokens
// and never appear in text.
class Tokenizer
{
public:
    Tokenizer(std::vector<QByteArray> tokens, int endOfText);
    // The table stored in a converted model file.
    static Tokenizer fromModel(const WhisperModelFile &file);

    int size() const { return int(m_tokens.size()); }
    bool isText(int token) const { return token >= 0 && token < m_endOfText; }
    const QByteArray &bytes(int token) const { return m_tokens.at(std::size_t(token)); }

    // The text of the text tokens among `tokens`, without leading or trailing spaces.
    QString decode(std::span<const int> tokens) const;

    // The id of the token whose bytes are exactly `bytes`, or -1.
    int find(const QByteArray &bytes) const;

private:
    std::vector<QByteArray> m_tokens;
    int m_endOfText;
};

} // namespace quorvel
