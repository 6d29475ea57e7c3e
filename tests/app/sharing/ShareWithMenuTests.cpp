// A library row's "Share with…" on screen: offered for an item with a chat
// room (one's own recording with one too), one entry per contact by name, and
// missing for a recording only on this computer; drawn in both editions (QUORVEL_SCREENSHOT_DIR keeps the
// pictures).

#include "app/RecordingWindowFixture.h"
#include "app/library/LibraryViewModel.h"

#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "support/RunTask.h"

#include <QDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;

namespace {

class ShareWithMenuTest : public test::RecordingWindowFixture
{
protected:
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        unload();
        letWaitsEnd();
        RecordingWindowFixture::TearDown();
    }

    // The first visible item of the scene (popups and delegates included)
    // that `matches`.
    QQuickItem *visibleItem(const std::function<bool(const QQuickItem *)> &matches) const
    {
        std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *from) -> QQuickItem * {
            for (QQuickItem *child : from->childItems()) {
                if (!child->isVisible())
                    continue;
                if (matches(child))
                    return child;
                if (QQuickItem *found = find(child))
                    return found;
            }
            return nullptr;
        };
        return find(window()->contentItem());
    }
    QQuickItem *row(const QString &id) const
    {
        return visibleItem([&](const QQuickItem *item) { return item->property("recordingId").toString() == id; });
    }
    QQuickItem *shareWithEntry() const
    {
        return visibleItem([](const QQuickItem *item) {
            const auto *submenu = item->property("subMenu").value<QObject *>();
            return submenu && submenu->objectName() == QLatin1String("shareWithMenu");
        });
    }

    // The library of an account with the contact Bob, a cloud item, a
    // recording only on this computer and one of one's own with a chat room.
    void showLibrary()
    {
        LibraryViewModel *view = loadLibrary();
        ASSERT_TRUE(view);
        view->setSession(signIn());
        addUser("bob", "Bob");
        test::runTask(
            services().store().setDocument(StorePaths::contacts(m_uid) + "/bob", {{"uid", store::Value("bob")}}));
        addRecording("local-only");
        addRecording("own-talk");
        // Its file is here and its room in the store: a row of this computer's.
        addRoom("own-talk", QStringLiteral("Own talk"), std::nullopt);
        addRoom("cloud-talk", QStringLiteral("Cloud talk"), QStringLiteral("Shared later."));
        ASSERT_TRUE(
            test::processEventsUntil([&] { return row("cloud-talk") && row("local-only") && row("own-talk"); }));
        settle(100);
    }
};

TEST_F(ShareWithMenuTest, RowsWithAChatRoomOfferEachContactAndARecordingOnlyHereDoesNot)
{
    for (const auto edition : {AppInfo::Edition::Meeting, AppInfo::Edition::Lecture}) {
        restartAs(edition);
        showLibrary();
        click(row("cloud-talk"), Qt::RightButton);
        QQuickItem *entry = shareWithEntry();
        ASSERT_TRUE(entry) << "the row's menu offers \"Share with…\"";
        ASSERT_TRUE(test::processEventsUntil([&] { return entry->isEnabled(); })) << "once the contacts are read";
        click(entry);
        QQuickItem *bob = visibleItem([](const QQuickItem *item) {
            return item->objectName() == QLatin1String("shareWithContactItem") && item->property("text") == "Bob";
        });
        EXPECT_TRUE(bob);
        keep(render(),
             QString("library-share-with-menu-") + (edition == AppInfo::Edition::Lecture ? "lectorix" : "quorvel")
                 + "-light");
        QTest::keyClick(window(), Qt::Key_Escape);
        QTest::keyClick(window(), Qt::Key_Escape);
        settle(300);

        click(row("own-talk"), Qt::RightButton);
        EXPECT_TRUE(shareWithEntry()) << "one's own recording is shared through its chat room";
        QTest::keyClick(window(), Qt::Key_Escape);
        settle(300);

        click(row("local-only"), Qt::RightButton);
        EXPECT_FALSE(shareWithEntry()) << "a recording only on this computer has no chat to share";
        QTest::keyClick(window(), Qt::Key_Escape);
        settle(300);
        unload();
        letWaitsEnd();
    }
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

} // namespace
