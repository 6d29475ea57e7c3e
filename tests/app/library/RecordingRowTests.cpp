// One library row (RecordingRow.qml) drawn from the roles of a library
// list row: what it shows of local recordings and documents, its detail
// line's symbols after the date.

#include "QmlViewFixture.h"

#include "app/library/RecordingListModel.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

Recording localRecording(const QString &id)
{
    Recording recording;
    recording.id = id;
    recording.fileName = id + QStringLiteral(".m4a");
    recording.chatTitle = QStringLiteral("Weekly sync");
    recording.createdAt = QDateTime::currentDateTime();
    recording.duration = 3725;
    return recording;
}

class RecordingRowViewTest : public test::QmlViewFixture
{
protected:
    // The row drawn for `source` with `remotes` as a library list shows it,
    // laid out.
    void show(const RecordingSource &source, const RemoteRecordingLookup &remotes = {})
    {
        RecordingListModel list;
        list.setItems({source}, remotes);
        QQuickItem *root = load(QStringLiteral("library/RecordingRow.qml"), {}, QSize(420, 80));
        ASSERT_TRUE(root);
        // Every role the row has a property for, as a delegate binds them.
        const QHash<int, QByteArray> names = list.roleNames();
        for (auto name = names.begin(); name != names.end(); ++name) {
            if (root->metaObject()->indexOfProperty(name.value()) >= 0)
                root->setProperty(name.value(), list.data(list.index(0), name.key()));
        }
        settle(50);
    }

    bool shown(const char *name) const { return child(QLatin1String(name))->isVisible(); }

    // The detail line's symbol comes after the date, never over it.
    void expectAfterDate(const char *symbol) const
    {
        const QQuickItem *date = child(QStringLiteral("dateLabel"));
        EXPECT_GE(child(QLatin1String(symbol))->x(), date->x() + date->width()) << symbol;
    }
};

TEST_F(RecordingRowViewTest, ALocalRecordingShowsItsSummaryAndTheDriveSymbol)
{
    RemoteRecording copy;
    copy.id = QStringLiteral("1700000002");
    copy.summary = QStringLiteral("Agreed on the plan.");
    show(RecordingSource::local(localRecording(copy.id)), RemoteRecordingLookup({{copy.id, copy}}, {}));
    EXPECT_TRUE(shown("summaryLabel"));
    EXPECT_EQ(child(QStringLiteral("summaryLabel"))->property("text").toString(), copy.summary);
    EXPECT_EQ(child(QStringLiteral("titleLabel"))->property("text").toString(), QStringLiteral("Weekly sync"));
    EXPECT_TRUE(shown("localSymbol"));
    EXPECT_FALSE(shown("documentSymbol"));
    EXPECT_FALSE(shown("groupLabel"));
    expectAfterDate("localSymbol");
    EXPECT_EQ(m_warnings, QStringList());
}

TEST_F(RecordingRowViewTest, ADocumentShowsTheDocumentSymbolAndNoSummaryLine)
{
    Document document;
    document.id = QStringLiteral("doc");
    document.fileName = QStringLiteral("notes.pdf");
    show(RecordingSource::document(document));
    EXPECT_FALSE(shown("summaryLabel"));
    EXPECT_FALSE(shown("localSymbol"));
    EXPECT_TRUE(shown("documentSymbol"));
    expectAfterDate("documentSymbol");
    EXPECT_EQ(child(QStringLiteral("durationLabel"))->property("text").toString(), QStringLiteral("0:00"));
    EXPECT_EQ(m_warnings, QStringList());
}

} // namespace
