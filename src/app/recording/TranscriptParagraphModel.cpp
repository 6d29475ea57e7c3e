/*
 * Keeps a text as list rows and updates them in place. setText() splits the text through
 * paragraphsOf(), which shortens long lines with cutBefore(), then compares old and new rows by
 * index, rewrites those that differ and adds or removes rows at the end.
 */
#include "TranscriptParagraphModel.h"

namespace quorvel {

namespace {

// Where a line longer than a paragraph is cut: after the last sentence end
// before `limit`, else at the last space, else at `limit` itself.
qsizetype cutBefore(QStringView line, qsizetype limit)
{
    const QStringView head = line.left(limit);
    // Tried in this order, and the first one found past the middle wins: at limit 1000, a full
    // stop at 600 is taken before a question mark at 900. The middle rule keeps a cut from leaving
    // a scrap.
    for (const QLatin1StringView end : {QLatin1StringView(". "), QLatin1StringView("? "), QLatin1StringView("! ")}) {
        const qsizetype at = head.lastIndexOf(end);
        if (at > limit / 2)
            return at + 2;
    }
    const qsizetype space = head.lastIndexOf(QLatin1Char(' '));
    return space > limit / 2 ? space + 1 : limit;
}

} // namespace

TranscriptParagraphModel::TranscriptParagraphModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

QStringList TranscriptParagraphModel::paragraphsOf(const QString &text)
{
    QStringList paragraphs;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // Lines of up to 1500 characters stay whole. A cut takes at most 1000, so the rest is
        // always longer than 500.
        while (line.size() > paragraphLength + paragraphLength / 2) {
            const qsizetype cut = cutBefore(line, paragraphLength);
            paragraphs.append(line.left(cut).trimmed().toString());
            line = line.mid(cut);
        }
        paragraphs.append(line.toString());
    }
    return paragraphs;
}

void TranscriptParagraphModel::setText(const QString &text)
{
    // Splitting an empty text would give one blank row instead of none.
    const QStringList paragraphs = text.isEmpty() ? QStringList() : paragraphsOf(text);
    // Going from A, B, C to A, X, B, C changes rows 1 and 2 and inserts C as row 3.
    const qsizetype common = std::min(paragraphs.size(), m_paragraphs.size());
    for (qsizetype row = 0; row < common; ++row) {
        if (m_paragraphs[row] != paragraphs[row]) {
            m_paragraphs[row] = paragraphs[row];
            emit dataChanged(index(int(row)), index(int(row)), {TextRole});
        }
    }
    if (paragraphs.size() > common) {
        beginInsertRows(QModelIndex(), int(common), int(paragraphs.size() - 1));
        m_paragraphs.append(paragraphs.mid(common));
        endInsertRows();
    } else if (m_paragraphs.size() > common) {
        beginRemoveRows(QModelIndex(), int(common), int(m_paragraphs.size() - 1));
        m_paragraphs.resize(common);
        endRemoveRows();
    }
}

int TranscriptParagraphModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_paragraphs.size());
}

QVariant TranscriptParagraphModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_paragraphs.size() || role != TextRole)
        return {};
    return m_paragraphs.at(index.row());
}

QHash<int, QByteArray> TranscriptParagraphModel::roleNames() const
{
    return {{TextRole, "paragraph"}};
}

} // namespace quorvel

#include "moc_TranscriptParagraphModel.cpp"
