#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {

// Texts by key (a recording's transcript by recording id) that a search as
// the user types can test in far less time than reading them: each text is
// kept with its case-folded copy and a small bit set of the one-, two- and
// three-letter pieces it holds. A query whose pieces are not all in a
// text's set cannot be in the text, which then is not read at all; the
// others are searched in the folded copy. Case is ignored as
// Qt::CaseInsensitive ignores it. Values, no sharing between threads
// beyond the read-only entries; an entry may be built on a worker thread
// (Entry::make) and put in on the main thread.
class TextSearchIndex
{
public:
    // One text made searchable.
    class Entry
    {
    public:
        static std::shared_ptr<const Entry> make(QString text);
        const QString &text() const { return m_text; }

    private:
        friend class TextSearchIndex;
        QString m_text;
        QString m_folded;
        // A power of two bits long.
        std::vector<std::uint64_t> m_pieces;
    };

    // A search text prepared once for every entry it is tested against.
    class Query
    {
    public:
        // `text` as the user typed it, trimmed by the caller.
        explicit Query(const QString &text);
        bool isEmpty() const { return m_folded.isEmpty(); }

    private:
        friend class TextSearchIndex;
        QString m_folded;
        std::vector<std::uint32_t> m_pieceHashes;
    };

    void insert(const QString &key, std::shared_ptr<const Entry> entry);
    void remove(const QString &key);
    // The text kept for `key`; none when there is none.
    std::optional<QString> text(const QString &key) const;
    bool contains(const QString &key) const { return m_entries.contains(key); }
    qsizetype size() const { return m_entries.size(); }
    // Whether the text of `key` contains the query (false without a text).
    bool matches(const QString &key, const Query &query) const;

private:
    QHash<QString, std::shared_ptr<const Entry>> m_entries;
};

} // namespace quorvel
