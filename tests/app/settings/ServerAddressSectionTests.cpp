// The "Server address" section of Settings > Account: shown signed out (an
// address is set before signing up) and signed in; Enter saves a readable
// address, and the note below says when it takes effect or why it was not
// saved.

#include "QmlViewFixture.h"

#include "app/shell/AppServices.h"
#include "platform/system/Environment.h"
#include "platform/system/Preferences.h"
#include "support/RunTask.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

class ServerAddressSectionTest : public test::QmlViewFixture
{
protected:
    void enter(QQuickItem *field, const QString &text)
    {
        field->setProperty("text", text);
        QMetaObject::invokeMethod(field, "accepted");
        settle(50);
    }

    QString note(const char *field) const
    {
        return child(QLatin1String(field) + QStringLiteral("Note"))->property("text").toString();
    }
};

TEST_F(ServerAddressSectionTest, EnterSavesAReadableAddressAndTheNoteSaysWhenItCounts)
{
    // QUORVEL_SCREENSHOT_DIR keeps the pictures.
    const QString keep = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    for (const AppInfo::Edition edition : {AppInfo::Edition::Meeting, AppInfo::Edition::Lecture}) {
        restartAs(edition);
        // The preferences file outlives the restart: each edition starts with none saved.
        Environment::current().preferences().remove(QLatin1String(AppServices::serverAddressKey));
        const QString product = Environment::current().appInfo().productName();
        const QString suffix = edition == AppInfo::Edition::Lecture ? QStringLiteral("-lectorix") : QString();
        ASSERT_TRUE(load(QStringLiteral("settings/AccountSettings.qml"), {}, QSize(560, 720)));
        QQuickItem *field = child(QStringLiteral("signedOutServerAddress"));
        ASSERT_TRUE(field);
        EXPECT_TRUE(field->isVisible()) << int(edition);
        EXPECT_TRUE(note("signedOutServerAddress").startsWith(QStringLiteral("Off: ")));

        enter(field, QStringLiteral("postgresql://db.example.org/team?nonsense=1"));
        EXPECT_TRUE(note("signedOutServerAddress").startsWith(QStringLiteral("The server address “")));
        EXPECT_FALSE(Environment::current().preferences().contains(QLatin1String(AppServices::serverAddressKey)));
        if (!keep.isEmpty())
            render().save(QDir(keep).filePath("account-server-refused" + suffix + ".png"));

        enter(field, QStringLiteral("db.example.org:5432/team"));
        EXPECT_EQ(note("signedOutServerAddress"),
                  QStringLiteral("The new setting takes effect the next time you open %1.").arg(product));
        EXPECT_EQ(Environment::current().preferences().stringValue(QLatin1String(AppServices::serverAddressKey)),
                  QStringLiteral("db.example.org:5432/team"));
        if (!keep.isEmpty())
            render().save(QDir(keep).filePath("account-server-signed-out" + suffix + ".png"));

        // Signed in, the section sits in the form with the saved address.
        unload();
        const QString email = QStringLiteral("ada%1@example.org").arg(int(edition));
        test::runTask(
            services().auth().createAccount(email, QStringLiteral("secret1"), QStringLiteral("Ada"), QString()));
        ASSERT_TRUE(load(QStringLiteral("settings/AccountSettings.qml"), {}, QSize(560, 720)));
        ASSERT_TRUE(test::processEventsUntil([&] { return child(QStringLiteral("serverAddress"))->isVisible(); }));
        EXPECT_FALSE(child(QStringLiteral("signedOutServerAddress"))->isVisible());
        EXPECT_EQ(child(QStringLiteral("serverAddress"))->property("text").toString(), "db.example.org:5432/team");
        if (!keep.isEmpty())
            render().save(QDir(keep).filePath("account-server-signed-in" + suffix + ".png"));
        unload();
        services().auth().signOut();
    }
    // The legal links' alert reports a binding loop whenever the signed-in
    // form is laid out in a window of its own, with or without this section.
    const QStringList warnings = m_warnings.filter(QRegularExpression(QStringLiteral("^(?!.*LegalLinks\\.qml)")));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

// After the restart the saved address is the one in use, and the note says
// so, whenever the view read it first.
TEST_F(ServerAddressSectionTest, AfterTheRestartTheNoteSaysTheServerIsInUse)
{
    Environment::current().preferences().setValue(QLatin1String(AppServices::serverAddressKey),
                                                  QStringLiteral("host=/nonexistent/quorvel"));
    endServices();
    ASSERT_TRUE(load(QStringLiteral("settings/AccountSettings.qml"), {}, QSize(560, 720)));
    EXPECT_EQ(note("signedOutServerAddress"),
              QStringLiteral("Your account and data are on this server, shared with your team."));
    Environment::current().preferences().remove(QLatin1String(AppServices::serverAddressKey));
}

} // namespace
