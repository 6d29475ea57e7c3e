// The share sheet on screen, opened from the recording window's "More" menu
// and from its "Shared with" card: contacts ticked by a click, shared with
// Return, the card then naming them; drawn in both editions, light and dark
// (QUORVEL_SCREENSHOT_DIR keeps the pictures).

#include "app/RecordingWindowFixture.h"
#include "app/recording/RecordingTourModel.h"
#include "app/sharing/ShareRecordingViewModel.h"
#include "app/shell/AppTheme.h"

#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/Environment.h"
#include "platform/system/Preferences.h"
#include "support/RunTask.h"

#include <QDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;

namespace {

// Loads the real recording window, opens its share sheet and works it with mouse and keyboard,
// reading the outcome from QML properties and from the view model behind the sheet. openWindow has
// to come first, since it signs in, writes contacts, recording and room to the store and then
// loads the view; openSheet clicks the card in that window and waits for the contacts. The lookup
// helpers search the window that is loaded at the moment of the call, so items found before an
// unload must not be used after it.
class ShareRecordingSheetTest : public test::RecordingWindowFixture
{
protected:
    void TearDown() override
    {
        // Worker tasks end before the view is unloaded, so none is still running in the global
        // pool when the base fixture is taken down.
        QThreadPool::globalInstance()->waitForDone();
        unload();
        letWaitsEnd();
        RecordingWindowFixture::TearDown();
    }

    // Ada's recording "alpha" with its room, in its window; `contacts` are
    // her contacts, each with a profile.
    RecordingDetailBox *openWindow(const QStringList &contacts)
    {
        signIn();
        // The account may be one an earlier run of the test made.
        for (const char *uid : {"bob", "cleo"})
            test::runTask(services().store().deleteDocument(StorePaths::contacts(m_uid) + "/" + uid));
        for (const QString &name : contacts) {
            // The first word in lower case is the uid: "Cleo <b>Ray</b>" becomes "cleo". Two names
            // with the same first word would write the same contact document.
            const QString uid = name.section(QLatin1Char(' '), 0, 0).toLower();
            addUser(uid, name);
            test::runTask(
                services().store().setDocument(StorePaths::contacts(m_uid) + "/" + uid, {{"uid", store::Value(uid)}}));
        }
        addRecording("alpha");
        addRoom("alpha", QStringLiteral("Weekly sync"), QStringLiteral("We met."));
        // Set before the view loads, so that the tour already counts as shown when the window
        // appears.
        Environment::current().preferences().setValue(QString::fromLatin1(RecordingTourModel::shownKey), true);
        QQuickItem *root = load("recording/RecordingDetailView.qml", {}, QSize(1000, 760));
        EXPECT_TRUE(root) << m_warnings.join('\n').toStdString();
        // An ASSERT cannot be used in a function that returns a value, and the EXPECT above does
        // not stop it. Null is returned instead, and the caller's ASSERT_TRUE ends the test.
        if (!root)
            return nullptr;
        auto *box = qobject_cast<RecordingDetailBox *>(root->property("view").value<QObject *>());
        box->setManager(&manager());
        box->setSession(m_session);
        box->setSourceId(QStringLiteral("alpha"));
        appear(*box);
        settle(50);
        return box;
    }

    QObject *sheet() const { return window()->findChild<QObject *>(QStringLiteral("shareSheet")); }
    // Needs a loaded window that holds the sheet, as the result of sheet() is used without a
    // check.
    ShareRecordingViewModel *sheetState() const
    {
        return qobject_cast<ShareRecordingViewModel *>(sheet()->property("view").value<QObject *>());
    }
    bool sheetIsOpen() const { return sheet()->property("opened").toBool(); }
    // An item of the window by its name, also in the overlay and in list
    // delegates, which are no QObject children of the view.
    QQuickItem *item(const QString &objectName) const
    {
        // Goes depth first and tests a child before its own children, so among several rows of one
        // name the first in the item tree is returned. It is a std::function because the lambda
        // has to call itself.
        std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *from) -> QQuickItem * {
            for (QQuickItem *child : from->childItems()) {
                if (child->objectName() == objectName)
                    return child;
                if (QQuickItem *found = find(child))
                    return found;
            }
            return nullptr;
        };
        return find(window()->contentItem());
    }

    // Opened from the "Shared with" card, its contacts read and laid out.
    void openSheet()
    {
        click(child("sharedWithButton"));
        // The opening is awaited first, because the wait for the contacts could otherwise pass
        // before their reading has begun. A failed ASSERT leaves only this helper, not the test
        // that called it.
        ASSERT_TRUE(test::processEventsUntil([&] { return sheetIsOpen(); }));
        ASSERT_TRUE(test::processEventsUntil([&] { return !sheetState()->contacts()->isLoading(); }));
        settle(100);
    }

    // A text item shows `text` unformatted (Text.PlainText is 0).
    bool showsAsItIs(const QString &text) const
    {
        std::function<bool(QQuickItem *)> find = [&](QQuickItem *from) {
            for (QQuickItem *child : from->childItems()) {
                // The whole string must match, tags included, and an item with the same string in
                // a rich text format does not count.
                if (child->property("text").toString() == text && child->property("textFormat").toInt() == 0)
                    return true;
                if (find(child))
                    return true;
            }
            return false;
        };
        return find(window()->contentItem());
    }
};

TEST_F(ShareRecordingSheetTest, AContactTickedByAClickIsSharedWithByReturnAndTheCardNamesThem)
{
    ASSERT_TRUE(openWindow({"Bob"}));
    QObject *shareItem = window()->findChild<QObject *>(QStringLiteral("shareWithContactsItem"));
    ASSERT_TRUE(shareItem);
    EXPECT_TRUE(shareItem->property("enabled").toBool()) << "the room is bound";
    EXPECT_EQ(child("sharedWith")->property("text").toString(), "Not shared");

    openSheet();
    QQuickItem *row = item("shareContactRow");
    ASSERT_TRUE(row);
    EXPECT_FALSE(item("shareSheetButton")->isEnabled());
    QTest::keyClick(window(), Qt::Key_Return);
    settle(50);
    EXPECT_TRUE(sheetIsOpen()) << "Return does nothing while nobody is ticked";
    click(row);
    EXPECT_TRUE(item("selectedMark")->isVisible());
    EXPECT_TRUE(item("shareSheetButton")->isEnabled());
    click(row);
    EXPECT_FALSE(item("selectedMark")->isVisible()) << "a second click unticks";
    // The third click leaves Bob ticked again (on, off, on), which Return needs in order to share.
    click(row);

    QTest::keyClick(window(), Qt::Key_Return);
    // A successful share closes the sheet. If the wait runs out, the sheet's own failure text is
    // printed.
    ASSERT_TRUE(test::processEventsUntil([&] { return !sheet()->property("presented").toBool(); }))
        << sheetState()->failureMessage().toStdString();
    // The card follows the room, so the changed room has to be delivered before the text is
    // compared.
    deliver();
    EXPECT_EQ(child("sharedWith")->property("text").toString(), "Bob");
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(ShareRecordingSheetTest, RendersTheSheetInBothEditionsLightAndDark)
{
    // Two editions times two schemes make four rounds, each with three pictures, so twelve in all.
    // Each round opens the window twice, once with contacts and once without.
    for (const auto edition : {AppInfo::Edition::Meeting, AppInfo::Edition::Lecture}) {
        for (const auto scheme : {AppTheme::Scheme::Light, AppTheme::Scheme::Dark}) {
            restartAs(edition);
            AppTheme::apply(scheme);
            // Keeps the pictures of the rounds apart, as in "share-sheet-failed-lectorix-dark".
            const QString suffix = QString(edition == AppInfo::Edition::Lecture ? "-lectorix" : "-quorvel")
                + (scheme == AppTheme::Scheme::Dark ? "-dark" : "-light");
            ASSERT_TRUE(openWindow({"Bob", "Cleo <b>Ray</b>"}));
            openSheet();
            click(item("shareContactRow"));
            EXPECT_TRUE(showsAsItIs(QStringLiteral("Cleo <b>Ray</b>"))) << "a name is plain text";
            keep(render(), "share-sheet-choosing" + suffix);
            // The room no longer names Ada: the share fails and says why.
            test::runTask(services().store().updateDocument(StorePaths::chatRoom("room-alpha"),
                                                            {{"participantIds", store::Array{"someone"}}}));
            // The room was changed only after the sheet had opened and a contact was ticked, so
            // the share itself is the step that fails.
            click(item("shareSheetButton"));
            ASSERT_TRUE(test::processEventsUntil(
                [&] { return sheetState()->phase() == ShareRecordingViewModel::Phase::Failed; }));
            settle(50);
            EXPECT_TRUE(item("shareFailure")->isVisible());
            EXPECT_TRUE(sheetIsOpen());
            keep(render(), "share-sheet-failed" + suffix);
            unload();
            letWaitsEnd();

            restartAs(edition);
            AppTheme::apply(scheme);
            // With no names openWindow only deletes, which removes the bob and cleo of the first
            // half if the account is the same.
            ASSERT_TRUE(openWindow({}));
            openSheet();
            EXPECT_TRUE(item("noContacts")->isVisible());
            keep(render(), "share-sheet-no-contacts" + suffix);
            unload();
            letWaitsEnd();
        }
    }
    // The scheme is set for the whole process, so it is put back for the tests that run
    // afterwards.
    AppTheme::apply(AppTheme::Scheme::Light);
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

} // namespace
