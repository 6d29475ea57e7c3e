/*
 * Tests whether a stored text contains a query, using a bit set as a first filter and a real
 * search only for texts that pass it. Entry::make and the Query constructor cut their case-folded
 * texts with the same forEachPiece and pieceHash, and matches looks the query's hashes up in the
 * entry's set. Both sides must go on hashing alike, or texts that do contain the query would be
 * ruled out.
 */
#include "TextSearchIndex.h"

#include <QStringView>

#include <algorithm>
#include <bit>

namespace quorvel {

namespace {

constexpr std::size_t smallestSet = 512;
constexpr std::size_t largestSet = 65536;

// One hash per piece: its length (one to three letters) and its letters.
std::uint32_t pieceHash(QStringView piece)
{
    std::uint32_t hash = 2166136261u ^ std::uint32_t(piece.size());
    for (const QChar letter : piece)
        hash = (hash ^ letter.unicode()) * 16777619u;
    // Positions in a set come from the low bits, so the high bits are mixed into them.
    return hash ^ (hash >> 15);
}

template<typename Each>
void forEachPiece(QStringView text, qsizetype length, Each each)
{
    for (qsizetype start = 0; start + length <= text.size(); ++start)
        each(pieceHash(text.mid(start, length)));
}

} // namespace

std::shared_ptr<const TextSearchIndex::Entry> TextSearchIndex::Entry::make(QString text)
{
    auto entry = std::make_shared<Entry>();
    entry->m_folded = text.toCaseFolded();
    // Moved only after folding, which still needs the text.
    entry->m_text = std::move(text);
    // About eight bits per letter keeps a set mostly empty for its pieces:
    // few texts pass a search they cannot match.
    const std::size_t bits =
        std::clamp<std::size_t>(std::bit_ceil(std::size_t(entry->m_folded.size()) * 8), smallestSet, largestSet);
    // 1000 letters ask for 8000 bits, rounded up to 8192, which makes 128 words.
    entry->m_pieces.assign(bits / 64, 0);
    const std::uint32_t mask = std::uint32_t(bits - 1);
    const auto add = [&](std::uint32_t hash) { entry->m_pieces[(hash & mask) / 64] |= 1ull << (hash % 64); };
    for (qsizetype length = 1; length <= 3; ++length)
        forEachPiece(entry->m_folded, length, add);
    return entry;
}

TextSearchIndex::Query::Query(const QString &text)
    : m_folded(text.toCaseFolded())
{
    // A longer query is known by its three-letter pieces alone.
    const qsizetype length = std::min<qsizetype>(m_folded.size(), 3);
    // "hello" gives the hashes of "hel", "ell" and "llo"; "ab" gives just its own.
    if (length > 0)
        forEachPiece(m_folded, length, [&](std::uint32_t hash) { m_pieceHashes.push_back(hash); });
}

void TextSearchIndex::insert(const QString &key, std::shared_ptr<const Entry> entry)
{
    m_entries.insert(key, std::move(entry));
}

void TextSearchIndex::remove(const QString &key)
{
    m_entries.remove(key);
}

std::optional<QString> TextSearchIndex::text(const QString &key) const
{
    const auto found = m_entries.constFind(key);
    if (found == m_entries.constEnd())
        return std::nullopt;
    return (*found)->text();
}

bool TextSearchIndex::matches(const QString &key, const Query &query) const
{
    const auto found = m_entries.constFind(key);
    // An empty query matches nothing, although every string contains the empty one.
    if (found == m_entries.constEnd() || query.isEmpty())
        return false;
    const Entry &entry = **found;
    // Sets differ in size, so the query keeps whole hashes and each entry applies its own mask.
    const std::uint32_t mask = std::uint32_t(entry.m_pieces.size() * 64 - 1);
    for (const std::uint32_t hash : query.m_pieceHashes) {
        if (!(entry.m_pieces[(hash & mask) / 64] & (1ull << (hash % 64))))
            return false;
    }
    // The bits may have been set by other pieces or by the same ones scattered about, so only this
    // search proves a match.
    return QStringView(entry.m_folded).contains(QStringView(query.m_folded));
}

} // namespace quorvel
