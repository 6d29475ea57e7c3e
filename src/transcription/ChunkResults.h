#pragma once

#include <QString>
#include <QStringList>

#include <QMap>

#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

// The texts of a chunked run, one place per chunk in chunk order, filled as
// chunks finish in any order. A chunk that failed holds a bracketed marker
// in its place and is counted as failed.
class ChunkResults
{
public:
    // The markers a failed chunk can leave, in the order the final check
    // removes them.
    static const QStringList &errorMarkers();

    explicit ChunkResults(int count);

    int count() const { return int(m_entries.size()); }
    void setText(int index, const QString &text);
    void setFailure(int index, const QString &marker);

    int finishedCount() const;
    bool isFinished(int index) const;
    bool anyFailed() const;
    // The finished entries in chunk order joined with single spaces; texts
    // are not trimmed, so an empty text still takes its place. A failed
    // chunk gives its marker, or `gapOf(index)` when that is given.
    QString joined(const std::function<QString(int index)> &gapOf = {}) const;
    // The texts of the chunks that gave one, by chunk.
    QMap<int, QString> texts() const;
    // True when some chunk gave real text: not only markers, empty texts
    // and spaces.
    bool hasUsableText() const;

private:
    struct Entry
    {
        QString text;
        bool failed = false;
    };
    std::vector<std::optional<Entry>> m_entries;
};

} // namespace quorvel
