// The contacts panel as a user reaches it from the library window's
// sidebar: a request arriving live, answered; the own QR code read back from
// the rendered window by the scanner's decoding path; the scanner's sheet
// without a camera. Rendered in both editions, light and dark
// (QUORVEL_SCREENSHOT_DIR keeps the pictures).

#include "app/RecordingWindowFixture.h"

#include "app/contacts/ContactsPanelModel.h"
#include "app/library/LibraryViewModel.h"
#include "app/shell/AppTheme.h"
#include "models/StorePaths.h"
#include "platform/qr/QrDecoder.h"
#include "platform/store/DocumentStore.h"
#include "services/AccountSession.h"
#include "services/ContactService.h"
#include "support/RunTask.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Drives the contacts panel inside the whole library window, with clicks and key presses on its
// rendered items. The fixture signs a user in, opens the panel by its sidebar row and hands back
// the model behind it; the other person is played by writing documents straight into the store.
// The tests then process events until a row or a message appears, and check the model, the items'
// texts or the rendered picture. The panel has to be shown before the asker writes, because the
// request is addressed to the uid of the session signed in there.
const QString askersEmail = QStringLiteral("bob@example.org");

class ContactsPanelTest : public test::RecordingWindowFixture
{
protected:
    // The theme is set application-wide, so a test that ended in dark would pass it on to the next
    // one. The view goes before the waits are ended, and the base fixture is taken down last
    // because both steps still use it.
    void TearDown() override
    {
        AppTheme::apply(AppTheme::Scheme::Light);
        unload();
        letWaitsEnd();
        RecordingWindowFixture::TearDown();
    }

    // The library window of a signed-in user whose stored address has
    // capitals, showing the contacts panel.
    ContactsPanelModel *showPanel()
    {
        // Without a view there is nothing to click: the callers assert on the null returned here.
        LibraryViewModel *view = loadLibrary();
        if (!view)
            return nullptr;
        AccountSession *session = signIn();
        // The address is changed before the view gets the session, so the panel starts out with
        // the capitals that the QR code test looks for.
        User profile = session->profile();
        profile.email = QStringLiteral("Ada.Lovelace@Example.org");
        session->setProfile(profile);
        view->setSession(session);
        settle(50);
        click(item("contactsRow"));
        EXPECT_EQ(view->filter(), LibraryViewModel::Filter::Contacts);
        EXPECT_TRUE(item("contactsPanel")->isVisible());
        // The panel item exposes its model as the property "view". The cast gives null when that
        // is some other object, which the callers' assertions catch.
        return qobject_cast<ContactsPanelModel *>(item("contactsPanel")->property("view").value<QObject *>());
    }

    // Bob asks Ada, from another computer.
    void bobAsks()
    {
        store::DocumentStore &store = services().store();
        // The markup in the name makes the kept pictures show whether names are drawn as plain
        // text.
        test::runTask(store.setDocument(
            StorePaths::user("bob"),
            {{"fullName", "Bob <b>Builder</b>"}, {"email", askersEmail}, {"isAI", false}, {"phoneNumber", ""}}));
        // The request lies under the asked user's uid with the asker's id as its key, so the user
        // must already be signed in when this runs.
        test::runTask(store.setDocument(StorePaths::contactRequest(m_session->uid(), "bob"),
                                        {{"id", "bob"},
                                         {"fromId", "bob"},
                                         {"fromName", "Bob <b>Builder</b>"},
                                         {"fromEmail", askersEmail},
                                         {"fromProfileImageUrl", ""},
                                         {"status", "pending"}}));
    }

    // Searches from the top again at each call, because rows and popups come and go while a test
    // runs.
    QQuickItem *item(const QString &name) const { return findIn(window()->contentItem(), name); }

    // Depth first through the visual tree, returning the first visible match. Null therefore means
    // "not shown", hidden items included, and the waits for "requestRow" and "contactRow" rest on
    // that. The root itself is not compared.
    static QQuickItem *findIn(QQuickItem *root, const QString &name)
    {
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName() == name && child->isVisible())
                return child;
            if (QQuickItem *found = findIn(child, name))
                return found;
        }
        return nullptr;
    }
};

TEST_F(ContactsPanelTest, ARequestArrivesLiveAndAcceptingListsTheAsker)
{
    ContactsPanelModel *panel = showPanel();
    ASSERT_TRUE(panel);
    // The testers end the run at the first inconsistent signal of a model. They are attached
    // before the request arrives, so that they watch its row being inserted and later removed.
    QAbstractItemModelTester requestsTester(panel->requests(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester contactsTester(panel->contacts(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(item("contactsHeader")->property("text").toString(), "Contacts (0)");
    bobAsks();
    // The row comes from the store's live update, some events after the write, so it is waited
    // for.
    ASSERT_TRUE(test::processEventsUntil([&] { return item("requestRow") != nullptr; }));
    click(item("acceptButton"));
    ASSERT_TRUE(test::processEventsUntil([&] { return item("contactRow") != nullptr; }));
    EXPECT_FALSE(panel->hasRequests());
    EXPECT_EQ(item("contactsHeader")->property("text").toString(), "Contacts (1)");
    // value(0) gives a default person when the list is empty: the comparison then fails instead of
    // reading past the end.
    EXPECT_EQ(panel->contacts()->people().value(0).email, askersEmail);
    // Accepting makes a contact on both sides, so the asker's own list is looked up in the store
    // as well.
    EXPECT_TRUE(test::runTask(services().store().getDocument(StorePaths::contact("bob", m_session->uid()))).exists());
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}

TEST_F(ContactsPanelTest, TheOwnCodeReadsBackAsTheStoredAddressWithItsCapitals)
{
    ASSERT_TRUE(showPanel());
    click(item("myQrCodeButton"));
    ASSERT_TRUE(item("ownQrCode"));
    // The whole window's picture is decoded, so the code has to be readable at the size and in the
    // colours it is shown with. The capitals must survive, although addresses looked up after a
    // scan are put in lower case.
    EXPECT_EQ(QrDecoder::decode(render()), "Ada.Lovelace@Example.org");
}

TEST_F(ContactsPanelTest, TheSendButtonWantsAnAtSignButReturnSendsAnyway)
{
    ContactsPanelModel *panel = showPanel();
    ASSERT_TRUE(panel);
    QQuickItem *field = item("contactEmailField");
    field->forceActiveFocus();
    for (const char character : QByteArray("nobody"))
        QTest::keyClick(window(), character);
    settle(30);
    // "nobody" has no at sign, so the button stays disabled, while Return below sends the same
    // text.
    EXPECT_FALSE(item("sendRequestButton")->isEnabled());
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(field->property("text").toString(), "") << "emptied at once";
    ASSERT_TRUE(test::processEventsUntil([&] { return !panel->message().isEmpty(); }));
    EXPECT_EQ(panel->message(), "No account found for nobody.");
}

TEST_F(ContactsPanelTest, AScannedAddressIsAskedOnlyOnceConfirmed)
{
    ContactsPanelModel *panel = showPanel();
    ASSERT_TRUE(panel);
    panel->takeScannedCode(QStringLiteral("Nobody@Example.org"));
    // Taking a code starts no lookup: the message stays empty until the address is confirmed.
    EXPECT_TRUE(panel->message().isEmpty());
    panel->confirmScannedAddress();
    // The address is dropped at the confirmation itself, before the answer has come.
    EXPECT_TRUE(panel->scannedAddress().isEmpty());
    ASSERT_TRUE(test::processEventsUntil([&] { return !panel->message().isEmpty(); }));
    EXPECT_EQ(panel->message(), "No account found for nobody@example.org.");
    panel->takeScannedCode(QStringLiteral("other@example.org"));
    panel->dismissScannedAddress();
    EXPECT_TRUE(panel->scannedAddress().isEmpty());
}

TEST_F(ContactsPanelTest, RendersThePanelItsCodeAndItsScannerInBothEditionsLightAndDark)
{
    for (const auto edition : {AppInfo::Edition::Meeting, AppInfo::Edition::Lecture}) {
        for (const auto scheme : {AppTheme::Scheme::Light, AppTheme::Scheme::Dark}) {
            restartAs(edition);
            AppTheme::apply(scheme);
            // Tells the pictures of the four rounds apart, for example
            // "contacts-empty-lectorix-dark".
            const QString suffix = QString(edition == AppInfo::Edition::Lecture ? "-lectorix" : "-quorvel")
                + (scheme == AppTheme::Scheme::Dark ? "-dark" : "-light");
            ContactsPanelModel *panel = showPanel();
            ASSERT_TRUE(panel);
            keep(render(), "contacts-empty" + suffix);
            bobAsks();
            ASSERT_TRUE(test::processEventsUntil([&] { return item("requestRow") != nullptr; }));
            keep(render(), "contacts-requests" + suffix);
            click(item("acceptButton"));
            ASSERT_TRUE(test::processEventsUntil([&] { return item("contactRow") != nullptr; }));
            keep(render(), "contacts-with-contacts" + suffix);

            click(item("myQrCodeButton"));
            keep(render(), "contacts-qr-code" + suffix);
            // How others read the code: with this application's scanner.
            ASSERT_TRUE(item("scanHint"));
            EXPECT_EQ(item("scanHint")->property("text").toString(),
                      QStringLiteral("Others can scan this with \u201CScan QR\u201D in %1 on their computer.")
                          .arg(edition == AppInfo::Edition::Lecture ? "Lectorix" : "Quorvel"));
            // The code is closed first, so that the click on the scan button reaches the panel
            // beneath it.
            QTest::keyClick(window(), Qt::Key_Escape);
            settle(50);

            click(item("scanQrButton"));
            settle(200);
            // What the status says is left open; it must not be blank.
            EXPECT_FALSE(item("scannerStatus")->property("text").toString().isEmpty());
            keep(render(), "contacts-scanner" + suffix);
            click(item("scannerCancelButton"));
            settle(200);
            EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
            // The next round starts without contacts.
            const QString uid = m_session->uid();
            // Accepting wrote a contact on each side. One left behind would spoil the next
            // "contacts-empty" picture and satisfy the wait for "contactRow" before anything was
            // accepted.
            for (const QString &path : {StorePaths::contact(uid, "bob"), StorePaths::contact("bob", uid),
                                        StorePaths::contactRequest(uid, "bob")})
                test::runTask(services().store().deleteDocument(path));
            // The view and its waits end before the next round restarts the application's
            // services.
            unload();
            letWaitsEnd();
        }
    }
}

} // namespace
