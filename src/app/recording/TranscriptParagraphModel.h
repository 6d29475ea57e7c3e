#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// A transcript as the rows a ListView lays out one at a time: its lines,
// and a long line (a chunked run joins its chunks into one) cut after a
// sentence, else at a space, near every thousand characters. One Text item
// of a three-hour transcript (some 180,000 characters) froze the window for
// over a second each time the tab was opened; a ListView lays out only the
// rows in sight. Rows are changed one by one: an edit of one paragraph
// changes one row.
class TranscriptParagraphModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the Transcript tab's model")
public:
    enum Role { TextRole = Qt::UserRole + 1 };

    static constexpr qsizetype paragraphLength = 1000;

    explicit TranscriptParagraphModel(QObject *parent = nullptr);

    void setText(const QString &text);
    static QStringList paragraphsOf(const QString &text);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QStringList m_paragraphs;
};

} // namespace quorvel
