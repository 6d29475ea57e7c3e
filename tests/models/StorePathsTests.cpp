// Store paths built from ids: the exact layout of every path, and every id
// that is not one path segment refused instead of addressing another document.

#include "models/StorePaths.h"
#include "platform/store/StoreError.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;

namespace {

// A builder that takes several ids has one row per id, so each position is tested while its
// neighbours hold valid fixed ids. A new path function needs a row for every id it takes.
struct PathCase
{
    const char *name;
    std::function<QString(const QString &)> build; // the id under test in one place, fixed ids elsewhere
    // Expected result when the id under test is "X". The fixed parts must hold no capital X,
    // because the first test replaces each X in this string with another id.
    const char *pathWithIdX;
};

const std::vector<PathCase> &pathCases()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference. The lambdas give builders with one, two or three ids the same signature.
    // accountBranches returns a list, which is joined with spaces so that one comparison covers
    // its four paths and their order.
    static const std::vector<PathCase> cases{
        {"user", [](const QString &id) { return StorePaths::user(id); }, "users/X"},
        {"contacts", [](const QString &id) { return StorePaths::contacts(id); }, "users/X/contacts"},
        {"chatRoom", [](const QString &id) { return StorePaths::chatRoom(id); }, "chatrooms/X"},
        {"messages uid", [](const QString &id) { return StorePaths::messages(id, "c1"); }, "messages/X/c1"},
        {"messages chat", [](const QString &id) { return StorePaths::messages("u1", id); }, "messages/u1/X"},
        {"message uid", [](const QString &id) { return StorePaths::message(id, "c1", "m1"); }, "messages/X/c1/m1"},
        {"message chat", [](const QString &id) { return StorePaths::message("u1", id, "m1"); }, "messages/u1/X/m1"},
        {"message id", [](const QString &id) { return StorePaths::message("u1", "c1", id); }, "messages/u1/c1/X"},
        {"staredMessage uid", [](const QString &id) { return StorePaths::staredMessage(id, "m1"); },
         "stared-messages/X/messages/m1"},
        {"staredMessage id", [](const QString &id) { return StorePaths::staredMessage("u1", id); },
         "stared-messages/u1/messages/X"},
        {"latestMessage uid", [](const QString &id) { return StorePaths::latestMessage(id, "c1"); },
         "latest-messages/X/user-messages/c1"},
        {"latestMessage chat", [](const QString &id) { return StorePaths::latestMessage("u1", id); },
         "latest-messages/u1/user-messages/X"},
        {"actionItems", [](const QString &id) { return StorePaths::actionItems(id); }, "users/X/actionItems"},
        {"actionItem uid", [](const QString &id) { return StorePaths::actionItem(id, "i1"); },
         "users/X/actionItems/i1"},
        {"actionItem id", [](const QString &id) { return StorePaths::actionItem("u1", id); }, "users/u1/actionItems/X"},
        {"tasks", [](const QString &id) { return StorePaths::tasks(id); }, "users/X/tasks"},
        {"task uid", [](const QString &id) { return StorePaths::task(id, "t1"); }, "users/X/tasks/t1"},
        {"task id", [](const QString &id) { return StorePaths::task("u1", id); }, "users/u1/tasks/X"},
        {"terms", [](const QString &id) { return StorePaths::terms(id); }, "users/X/terms"},
        {"term uid", [](const QString &id) { return StorePaths::term(id, "t1"); }, "users/X/terms/t1"},
        {"term id", [](const QString &id) { return StorePaths::term("u1", id); }, "users/u1/terms/X"},
        {"userRecording uid", [](const QString &id) { return StorePaths::userRecording(id, "r1"); },
         "users/X/recordings/r1"},
        {"userRecording id", [](const QString &id) { return StorePaths::userRecording("u1", id); },
         "users/u1/recordings/X"},
        {"deletedRecordings", [](const QString &id) { return StorePaths::deletedRecordings(id); },
         "users/X/deletedRecordings"},
        {"deletedRecording uid", [](const QString &id) { return StorePaths::deletedRecording(id, "r1"); },
         "users/X/deletedRecordings/r1"},
        {"deletedRecording id", [](const QString &id) { return StorePaths::deletedRecording("u1", id); },
         "users/u1/deletedRecordings/X"},
        {"accountBranches", [](const QString &id) { return StorePaths::accountBranches(id).join(' '); },
         "users/X messages/X latest-messages/X stared-messages/X"},
    };
    return cases;
}

// Turns a thrown AppError into a value the tests can inspect, and gives nullopt when the build
// succeeds. The built path is dropped. An exception of another type is not caught here, so it
// fails the running test.
std::optional<AppError> failureOf(const std::function<QString()> &build)
{
    try {
        build();
    } catch (const AppError &error) {
        // The copy is a plain AppError: whatever a derived class might add is cut off, so the
        // checks rest on the AppError part alone.
        return error;
    }
    return std::nullopt;
}

} // namespace

TEST(StorePathsTest, EveryPathPutsTheIdInItsPlace)
{
    for (const PathCase &path : pathCases()) {
        SCOPED_TRACE(path.name);
        EXPECT_EQ(path.build(QStringLiteral("X")), QString::fromLatin1(path.pathWithIdX));
        // Ids the store allows within one segment stay exactly as they are.
        const QString unusual = QStringLiteral("a b.c-ä%2F");
        // With this id "users/X/tasks/t1" must become "users/a b.c-ä%2F/tasks/t1": nothing is
        // encoded, trimmed or normalized, and "%2F" does not count as a slash. For accountBranches
        // the replacement changes all four X's at once.
        EXPECT_EQ(path.build(unusual), QString::fromLatin1(path.pathWithIdX).replace(QLatin1Char('X'), unusual));
    }
}

TEST(StorePathsTest, AnIdThatIsNoSinglePathSegmentIsAnInvalidArgumentInEveryPlace)
{
    // "a/b" would make a collection of a document path and "a/b/c" a valid
    // deeper document: both would address something else than the id names.
    const QStringList invalidIds{
        QString(),          QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("a/b/c"),
        QStringLiteral("/")};
    for (const PathCase &path : pathCases()) {
        for (const QString &id : invalidIds) {
            // Names the row and the id in a failure message; the quotes keep an empty id visible.
            SCOPED_TRACE(std::string(path.name) + " with \"" + id.toStdString() + "\"");
            const std::optional<AppError> failure = failureOf([&] { return path.build(id); });
            // Must be fatal, since the next line dereferences the optional. It also ends the whole
            // test, so later rows are not tried after a first miss.
            ASSERT_TRUE(failure.has_value());
            EXPECT_TRUE(store::StoreError::is(*failure, store::StoreError::InvalidArgument));
        }
    }
    // Unchecked, this id would give "chatrooms/a/b/c", four segments and so as even a count as the
    // real document path "chatrooms/X" has. A check of the segment count alone would let it
    // through.
    const std::optional<AppError> failure = failureOf([] { return StorePaths::chatRoom(QStringLiteral("a/b/c")); });
    ASSERT_TRUE(failure.has_value());
    // Pins the full wording: the message quotes the path as it would have been joined and says
    // which character is at fault.
    EXPECT_EQ(failure->description(),
              QStringLiteral("Invalid document path \"chatrooms/a/b/c\": a segment contains \"/\"."));
}
