// The new-group sheet's state: when "Create" is enabled, the group it
// stores, the edition's words, and a refused write kept in the open sheet.

#include "RecordingWindowFixture.h"

#include "app/groups/NewGroupSheetModel.h"
#include "platform/store/DocumentStore.h"
#include "services/StoreAccessRules.h"
#include "services/TaskManager.h"
#include "support/RunTask.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;

// Tests the new-group sheet's state without showing the sheet, against the fixture's account and
// store. A sheet needs a session before it can create anything; open() empties it, the setters
// fill it, and create() starts a write that ends later. A stored group is announced by finished, a
// refused one only by failure() and by isCreating() turning false. The stored groups are then read
// back from the session's task manager.
class NewGroupSheetModelTest : public test::RecordingWindowFixture
{
protected:
    const QList<JobTask> &groups() { return m_session->taskManager()->tasks(); }
};

TEST_F(NewGroupSheetModelTest, CreateNeedsANameWithMoreThanSpacesAndTabs)
{
    NewGroupSheetModel sheet;
    sheet.setName(QStringLiteral("Algebra"));
    EXPECT_FALSE(sheet.canCreate()) << "no account to store it in";
    sheet.setSession(signIn());
    const struct
    {
        QString name;
        bool enabled;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral(" \t "), false},
        {QStringLiteral("\n"), true}, // line breaks are not trimmed
        {QStringLiteral(" Algebra "), true},
        {QStringLiteral("x"), true},
    };
    // One sheet takes all the names in turn, from the valid "Algebra" to blank ones and back to
    // valid ones, so canCreate() has to follow each change.
    for (const auto &entry : cases) {
        sheet.setName(entry.name);
        EXPECT_EQ(sheet.canCreate(), entry.enabled) << entry.name.toStdString();
    }
}

TEST_F(NewGroupSheetModelTest, CreateStoresTheGroupAsTypedAndClosesOnceStored)
{
    NewGroupSheetModel sheet;
    sheet.setSession(signIn());
    sheet.open();
    // The spy is attached before create(), so the signal cannot be missed.
    QSignalSpy finished(&sheet, &NewGroupSheetModel::finished);
    sheet.setName(QStringLiteral(" Algebra "));
    sheet.setCode(QStringLiteral("MATH101"));
    sheet.setInstructor(QStringLiteral("Dr. Noether"));
    sheet.create();
    // create() returns before the group is stored; until then isCreating() is true and a second
    // creation is blocked.
    EXPECT_TRUE(sheet.isCreating());
    EXPECT_FALSE(sheet.canCreate()) << "one creation at a time";
    ASSERT_TRUE(test::processEventsUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(sheet.isCreating());
    EXPECT_TRUE(sheet.failure().isEmpty());

    // The task manager's list is waited for separately, as finished does not show that the group
    // is already in it.
    ASSERT_TRUE(test::processEventsUntil([&] { return groups().size() == 1; }));
    const JobTask stored = groups().constFirst();
    EXPECT_TRUE(stored.id);
    EXPECT_EQ(stored.userId, m_uid);
    EXPECT_EQ(stored.name, " Algebra ") << "stored as typed";
    EXPECT_EQ(stored.code, "MATH101");
    EXPECT_EQ(stored.instructor, "Dr. Noether");
    // The sheet is given neither a schedule nor a colour: a new group starts with no classes and
    // in blue.
    EXPECT_TRUE(stored.schedule.isEmpty());
    EXPECT_EQ(stored.color, "blue");
    // The exact comparison relies on the fixture's clock standing still while the write runs.
    EXPECT_EQ(stored.createdAt, clock().nowDateTime());
    EXPECT_EQ(stored.updatedAt, clock().nowDateTime());

    // The sheet opens empty again; a second group may have the same name.
    sheet.open();
    EXPECT_EQ(sheet.name(), "");
    EXPECT_EQ(sheet.code(), "");
    EXPECT_EQ(sheet.instructor(), "");
    sheet.setName(QStringLiteral(" Algebra "));
    sheet.create();
    ASSERT_TRUE(test::processEventsUntil([&] { return groups().size() == 2; }));
    // Groups are told apart by their id, not by their name.
    EXPECT_NE(groups()[0].id, groups()[1].id);
}

TEST_F(NewGroupSheetModelTest, ARefusedWriteKeepsTheSheetOpenWithTheReason)
{
    NewGroupSheetModel sheet;
    sheet.setSession(signIn());
    sheet.open();
    QSignalSpy finished(&sheet, &NewGroupSheetModel::finished);
    // The application's rules, under which a session of another user may
    // not write this user's groups.
    installAccessRules(services().store());
    // The sheet's session is still the first user's, so the group it writes belongs to someone
    // other than the store's signed-in user.
    services().store().setSignedInUid(QStringLiteral("someone-else"));
    sheet.setName(QStringLiteral("Algebra"));
    sheet.create();
    // A refusal sends no finished signal, so the end of the attempt is seen from isCreating().
    ASSERT_TRUE(test::processEventsUntil([&] { return !sheet.isCreating(); }));
    EXPECT_EQ(finished.count(), 0) << "the sheet stays open";
    EXPECT_TRUE(sheet.failure().startsWith("The project was not created: ")) << sheet.failure().toStdString();
    EXPECT_EQ(sheet.name(), "Algebra") << "what was typed stays";
    EXPECT_TRUE(sheet.canCreate()) << "to try again";

    // With the right user back, the same sheet succeeds without retyping, and the old failure text
    // is cleared.
    services().store().setSignedInUid(m_uid);
    sheet.create();
    ASSERT_TRUE(test::processEventsUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(sheet.failure().isEmpty());
}

TEST_F(NewGroupSheetModelTest, EachEditionNamesItsGroupsAndFields)
{
    const struct
    {
        AppInfo::Edition edition;
        const char *title;
        const char *code;
        const char *instructor;
    } cases[] = {
        {AppInfo::Edition::Meeting, "New Project", "Code", "Owner"},
        {AppInfo::Edition::Lecture, "New Subject", "Course code", "Instructor"},
    };
    for (const auto &entry : cases) {
        // The titles are static and follow the running edition, so the restart has to come before
        // they are read.
        restartAs(entry.edition);
        EXPECT_EQ(NewGroupSheetModel::title(), entry.title);
        EXPECT_EQ(NewGroupSheetModel::codeTitle(), entry.code);
        EXPECT_EQ(NewGroupSheetModel::instructorTitle(), entry.instructor);
    }
}
