// What a bubble offers: the header only for an analysis, open-in-window
// only where its owner allows it, edit and delete only for the author, copy
// always; and its editor.

#include "QmlViewFixture.h"

#include "app/askai/ChatMessageListModel.h"
#include "app/shell/QmlTypes.h"

namespace quorvel {
namespace {

// Pairs the view fixture with a visibility probe; the tests load MessageBubble.qml, find items by
// name and read back what the bubble shows.
class MessageBubbleTest : public test::QmlViewFixture
{
protected:
    bool shown(const char *name) const
    {
        // A name the bubble does not have counts as not shown, so expecting false proves something
        // only where another case or an earlier step sees the same item visible. isVisible() is
        // the effective state: it is also false while a parent is hidden.
        QQuickItem *item = child(QString::fromLatin1(name));
        return item && item->isVisible();
    }
};

TEST_F(MessageBubbleTest, ActionsFollowTheMessageAndItsOwner)
{
    registerQmlTypes();
    const struct
    {
        const char *what;
        QVariantMap properties;
        // True just where the case sets a header text: the streaming answer has isAI set too, but
        // no header.
        bool header;
        // Both analysis cases set canExpand; in the second, expandable set to false is enough to
        // take the button away.
        bool expand;
        bool edit;
    } cases[] = {
        {"the user's own question",
         {{"isAI", false}, {"canEdit", true}, {"canExpand", false}, {"messageText", "When?"}},
         false,
         false,
         true},
        {"another participant's message",
         {{"isAI", false}, {"canEdit", false}, {"canExpand", false}, {"messageText", "Friday."}},
         false,
         false,
         false},
        {"an analysis in the Ask AI tab",
         {{"isAI", true},
          {"canEdit", true},
          {"canExpand", true},
          {"header", "Executive Summary"},
          {"headerIcon", "doc.text"},
          {"messageText", "The summary."}},
         true,
         true,
         true},
        {"the same analysis in its own window",
         {{"isAI", true},
          {"canEdit", true},
          {"canExpand", true},
          {"expandable", false},
          {"header", "Executive Summary"},
          {"messageText", "The summary."}},
         true,
         false,
         true},
        {"an answer while it streams",
         {{"isAI", true}, {"canEdit", false}, {"canExpand", false}, {"isStreaming", true}, {"messageText", "Half"}},
         false,
         false,
         false},
    };
    for (const auto &entry : cases) {
        QVariantMap properties = entry.properties;
        properties.insert(QStringLiteral("width"), 600);
        ASSERT_TRUE(load(QStringLiteral("askai/MessageBubble.qml"), properties, QSize(600, 400))) << entry.what;
        EXPECT_EQ(shown("bubbleHeader"), entry.header) << entry.what;
        EXPECT_EQ(shown("expandButton"), entry.expand) << entry.what;
        EXPECT_EQ(shown("editButton"), entry.edit) << entry.what;
        EXPECT_EQ(shown("deleteButton"), entry.edit) << entry.what;
        // Only the streaming case sets isStreaming; for the others value() returns an invalid
        // variant, which reads as false, so copy is expected there.
        EXPECT_EQ(shown("copyButton"), !properties.value("isStreaming").toBool()) << entry.what;
    }
    EXPECT_EQ(m_warnings, QStringList());
}

TEST_F(MessageBubbleTest, EditStartsFromTheStoredTextAndCancelKeepsIt)
{
    registerQmlTypes();
    QQuickItem *bubble = load(QStringLiteral("askai/MessageBubble.qml"),
                              {{"canEdit", true}, {"messageText", "Stored text"}, {"width", 600}}, QSize(600, 500));
    ASSERT_TRUE(bubble);
    QMetaObject::invokeMethod(child(QStringLiteral("editButton")), "clicked");
    settle(50);
    ASSERT_TRUE(shown("bubbleEditor"));
    EXPECT_EQ(child(QStringLiteral("bubbleEditor"))->property("text").toString(), QStringLiteral("Stored text"));
    // Writes the draft as typing would and leaves the editor through isEditing, without saving.
    // Opening it again must fill the draft from messageText; a draft kept from before would still
    // read "Typed".
    bubble->setProperty("draft", QStringLiteral("Typed"));
    bubble->setProperty("isEditing", false);
    QMetaObject::invokeMethod(child(QStringLiteral("editButton")), "clicked");
    settle(50);
    EXPECT_EQ(bubble->property("draft").toString(), QStringLiteral("Stored text"));
    EXPECT_EQ(m_warnings, QStringList());
}

// A message of a megabyte lays out its start only, says how much it leaves
// out, and shows more on request.
TEST_F(MessageBubbleTest, ALongMessageLaysOutItsStartAndShowsMoreOnRequest)
{
    registerQmlTypes();
    const QString text = QStringLiteral("word ").repeated(200'000);
    // The start comes from the model's own function, so the test is not tied to a fixed length.
    // Start and hidden rest add up to 1,000,000 characters, 200,000 times the five of "word ".
    const QString start = ChatMessageListModel::shownStart(text);
    QQuickItem *bubble = load(QStringLiteral("askai/MessageBubble.qml"),
                              {{"messageText", text},
                               {"shownText", start},
                               {"hiddenLength", int(text.size() - start.size())},
                               {"width", 600}},
                              QSize(600, 500));
    ASSERT_TRUE(bubble);
    EXPECT_EQ(child(QStringLiteral("bubbleText"))->property("markdown").toString(), start);
    ASSERT_TRUE(shown("moreOfTheMessage"));
    QMetaObject::invokeMethod(child(QStringLiteral("showMoreButton")), "clicked");
    settle(50);
    // One press doubles what is laid out: twice the length of the start, counted from the
    // beginning of the message.
    EXPECT_EQ(child(QStringLiteral("bubbleText"))->property("markdown").toString(), text.left(2 * start.size()));
    // Asks for everything at once instead of pressing the button repeatedly; with nothing left
    // out, the note must go.
    bubble->setProperty("moreShown", int(text.size()));
    settle(50);
    EXPECT_FALSE(shown("moreOfTheMessage"));
    EXPECT_EQ(child(QStringLiteral("bubbleText"))->property("markdown").toString(), text);

    // A short message shows whole, without the note.
    ASSERT_TRUE(
        load(QStringLiteral("askai/MessageBubble.qml"), {{"messageText", "Short."}, {"width", 600}}, QSize(600, 300)));
    // Neither shownText nor hiddenLength is set here, so the bubble has to fall back on
    // messageText.
    EXPECT_EQ(child(QStringLiteral("bubbleText"))->property("markdown").toString(), QStringLiteral("Short."));
    EXPECT_FALSE(shown("moreOfTheMessage"));
    EXPECT_EQ(m_warnings, QStringList());
}

} // namespace
} // namespace quorvel
