/*
 * Keeps one optional entry per chunk, so a chunk that has not finished (an empty optional) stays
 * distinct from one that finished with empty text. The setters fill or overwrite a place by index,
 * and the queries scan the places in index order, which makes their answers independent of the
 * order of finishing. Nothing here locks, so a write must not overlap another call on the same
 * object.
 */
#include "ChunkResults.h"

#include <algorithm>

namespace quorvel {

const QStringList &ChunkResults::errorMarkers()
{
    static const QStringList markers{
        QStringLiteral("[Chunk processing error]"),
        QStringLiteral("[Chunk export error]"),
        QStringLiteral("[Chunk preparation error]"),
        QStringLiteral("[Processing error]"),
        QStringLiteral("[Transcription error]"),
        QStringLiteral("[Compression failed]"),
        QStringLiteral("[Compression error]"),
        QStringLiteral("[OpenAI transcription error]"),
        QStringLiteral("[Export error]"),
        QStringLiteral("[Preparation error]"),
        QStringLiteral("[Unknown error]"),
        QStringLiteral("[Audio loading error]"),
        QStringLiteral("[Transcription processing error]"),
    };
    return markers;
}

// A negative count gives no places instead of wrapping to a huge size.
ChunkResults::ChunkResults(int count)
    : m_entries(size_t(std::max(count, 0)))
{
}

// at() throws std::out_of_range for an index outside the run; -1 becomes a huge size_t and is
// caught the same way.
void ChunkResults::setText(int index, const QString &text)
{
    m_entries.at(size_t(index)) = Entry{text, false};
}

void ChunkResults::setFailure(int index, const QString &marker)
{
    m_entries.at(size_t(index)) = Entry{marker, true};
}

int ChunkResults::finishedCount() const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto &entry) { return entry.has_value(); }));
}

bool ChunkResults::isFinished(int index) const
{
    // Unlike the setters, this answers false for an index outside the run.
    return index >= 0 && size_t(index) < m_entries.size() && m_entries[size_t(index)].has_value();
}

bool ChunkResults::anyFailed() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const auto &entry) { return entry && entry->failed; });
}

QString ChunkResults::joined(const std::function<QString(int index)> &gapOf) const
{
    QStringList texts;
    for (size_t index = 0; index < m_entries.size(); ++index) {
        const std::optional<Entry> &entry = m_entries[index];
        // An unfinished chunk adds no text and no space: "a", unfinished, "c" gives "a c", while a
        // finished empty text in the middle gives two spaces between them.
        if (entry)
            texts.append(entry->failed && gapOf ? gapOf(int(index)) : entry->text);
    }
    return texts.join(QLatin1Char(' '));
}

QMap<int, QString> ChunkResults::texts() const
{
    QMap<int, QString> texts;
    for (size_t index = 0; index < m_entries.size(); ++index) {
        // Failed and unfinished chunks are left out, so the keys can have gaps and no marker
        // passes for a text.
        if (m_entries[index] && !m_entries[index]->failed)
            texts.insert(int(index), m_entries[index]->text);
    }
    return texts;
}

bool ChunkResults::hasUsableText() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const std::optional<Entry> &entry) {
        return entry && !entry->failed && !entry->text.trimmed().isEmpty();
    });
}

} // namespace quorvel
