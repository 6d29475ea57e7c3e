// Text from users, other users and AI services is shown as it is: a title,
// a summary, a group, a person's name or an action item that looks like
// HTML is neither formatted nor allowed to load an image. The views are
// loaded here in an engine that fetches anything, without the application's
// net that refuses remote loads, so a view that rendered such text would
// reach the test's server.

#include "RecordingWindowFixture.h"

#include "app/library/LibraryViewModel.h"
#include "models/ActionItem.h"
#include "services/AccountSession.h"
#include "services/ActionItemService.h"
#include "services/AuthService.h"
#include "services/SessionManager.h"
#include "services/TaskManager.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Text formats of Qt Quick's text items: 0 is plain text for both.
constexpr int plainTextFormat = 0;

} // namespace

class UntrustedTextTest : public test::RecordingWindowFixture
{
protected:
    void SetUp() override
    {
        RecordingWindowFixture::SetUp();
        m_refuseRemoteLoads = false;
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                socket->deleteLater();
            ++m_requests;
        });
        m_hostile = QStringLiteral("<b>bold</b><img src=\"http://127.0.0.1:%1/x.png\">").arg(m_server.serverPort());
    }

    // The library signed in as a user named by the hostile text, with one
    // recording titled, summarized, filed and given an action item by it,
    // and shared with another user named by it; the recording is selected.
    LibraryViewModel *showHostileLibrary()
    {
        test::runTask(services().auth().createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                                      m_hostile, QString()));
        EXPECT_TRUE(test::processEventsUntil([this] { return services().sessions().session() != nullptr; }));
        m_session = services().sessions().session();
        if (!m_session)
            return nullptr;
        m_uid = m_session->uid();
        addUser(QStringLiteral("bob"), m_hostile);
        addRecording(QStringLiteral("alpha"));
        const QString room = addRoom(QStringLiteral("alpha"), m_hostile, m_hostile, {QStringLiteral("bob")});
        addMessage(room, QStringLiteral("m1"), m_hostile, std::nullopt);
        manager().updateRecordingInfo(QStringLiteral("alpha"), std::nullopt, m_hostile);
        addActionItem(room);

        LibraryViewModel *view = loadLibrary();
        if (!view)
            return nullptr;
        view->setSession(m_session);
        TaskManager &groups = *m_session->taskManager();
        JobTask group;
        group.name = m_hostile;
        test::runTask(groups.addTask(group));
        EXPECT_TRUE(test::processEventsUntil([&] { return !groups.tasks().isEmpty(); }));
        view->dropRecordings({LibraryViewModel::dragText(QStringLiteral("alpha"))}, *groups.tasks().constFirst().id);
        view->setSelection(QStringLiteral("alpha"));
        deliver();
        settle(100);
        return view;
    }

    void addActionItem(const QString &chatId)
    {
        ActionItem item;
        item.id = QStringLiteral("item-1");
        item.recordingId = QStringLiteral("alpha");
        item.chatId = chatId;
        item.text = m_hostile;
        item.assignee = m_hostile;
        item.recordingTitle = m_hostile;
        item.createdAt = clock().nowDateTime();
        item.updatedAt = item.createdAt;
        item.createdBy = m_uid;
        test::runTask(ActionItemService::saveActionItems(services().store(), services().authClient(), {item}));
    }

    // The recording window's state, to switch its tabs.
    RecordingDetailBox *recordingWindow() const
    {
        QQuickItem *window = child(QStringLiteral("recordingWindow"));
        return window ? qobject_cast<RecordingDetailBox *>(window->property("view").value<QObject *>()) : nullptr;
    }

    // The text items of the window, the popups' (menus, alerts, tool tips)
    // included, that show the hostile text: how many, and those of them in a
    // format that would render it (their class and the object names on
    // their way up).
    struct HostileTexts
    {
        int shown = 0;
        QStringList formatting;
    };

    HostileTexts hostileTexts(const QString &hostile) const
    {
        HostileTexts found;
        QSet<const QObject *> seen;
        collect(window()->contentItem(), hostile, seen, found);
        return found;
    }

    static bool isTextItem(const QObject *object)
    {
        return object->inherits("QQuickText") || object->inherits("QQuickTextEdit");
    }

    static void collect(const QObject *object, const QString &hostile, QSet<const QObject *> &seen, HostileTexts &found)
    {
        if (!object || seen.contains(object))
            return;
        seen.insert(object);
        if (isTextItem(object) && object->property("text").toString().contains(hostile)) {
            ++found.shown;
            if (object->property("textFormat").toInt() != plainTextFormat)
                found.formatting.append(describe(object));
        }
        for (const QObject *child : object->children())
            collect(child, hostile, seen, found);
        if (const auto *item = qobject_cast<const QQuickItem *>(object)) {
            for (const QQuickItem *child : item->childItems())
                collect(child, hostile, seen, found);
        }
        // A popup's items hang off its own item, not off the popup.
        for (const char *part : {"contentItem", "header", "footer"})
            collect(object->property(part).value<QObject *>(), hostile, seen, found);
    }

    // Every text item showing `hostile` (the hostile text unless given)
    // shows it plainly, and there are some.
    void expectPlain(const std::string &where, const QString &hostile = {}) const
    {
        const HostileTexts found = hostileTexts(hostile.isEmpty() ? m_hostile : hostile);
        EXPECT_GT(found.shown, 0) << where << ": the view shows the text";
        EXPECT_EQ(found.formatting.join(QStringLiteral(", ")).toStdString(), "") << where;
    }

    static QString describe(const QObject *object)
    {
        QStringList path;
        for (const QObject *at = object; at; at = at->parent()) {
            if (!at->objectName().isEmpty())
                path.prepend(at->objectName());
        }
        return QString::fromLatin1(object->metaObject()->className()) + QStringLiteral(" in ") + path.join('/');
    }

    QTcpServer m_server;
    int m_requests = 0;
    QString m_hostile;
};

// The library and every tab of the recording window show the hostile text
// plainly: no text item would format it, and the server sees no request.
// Then a text item that formats the same text does reach the server, so
// the first half could have seen a fetch.
TEST_F(UntrustedTextTest, NoViewRendersOrFetchesWhatUsersAndServicesWrote)
{
    // QUORVEL_SCREENSHOT_DIR keeps the pictures.
    const QString keep = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    QQuickItem *account = nullptr;
    for (const auto edition : {AppInfo::Edition::Meeting, AppInfo::Edition::Lecture}) {
        restartAs(edition);
        const QString suffix = edition == AppInfo::Edition::Lecture ? "-lectorix" : "";
        LibraryViewModel *view = showHostileLibrary();
        ASSERT_TRUE(view);
        RecordingDetailBox *box = recordingWindow();
        ASSERT_TRUE(box) << "the recording window shows the selection";
        using Tab = RecordingDetailBox::Tab;
        for (const Tab tab : {Tab::Summary, Tab::Transcript, Tab::AskAI, Tab::Tasks}) {
            box->setTab(tab);
            deliver();
            settle(100);
            expectPlain("tab " + std::to_string(int(tab)) + suffix.toStdString());
            if (!keep.isEmpty())
                render().save(
                    QDir(keep).filePath(QStringLiteral("untrusted-text-tab%1%2.png").arg(int(tab)).arg(suffix)));
        }
        view->selectFilter(LibraryViewModel::Filter::ActionItems);
        deliver();
        settle(100);
        expectPlain("the action items" + suffix.toStdString());
        EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();

        account = load("settings/AccountSettings.qml", {}, QSize(560, 620));
        ASSERT_TRUE(account);
        settle(100);
        expectPlain("the account" + suffix.toStdString());
        // (Its legal links' alert reports a binding loop in a window of this
        // size, which is no concern of this test.)
        m_warnings.clear();
        settle(300);
        EXPECT_EQ(m_requests, 0) << suffix.toStdString();
    }

    QQmlComponent formatting(qmlEngine(account));
    formatting.setData("import QtQuick\nText { textFormat: Text.AutoText }", QUrl());
    std::unique_ptr<QObject> text(formatting.create());
    ASSERT_TRUE(text);
    text->setProperty("text", m_hostile);
    qobject_cast<QQuickItem *>(text.get())->setParentItem(window()->contentItem());
    EXPECT_TRUE(test::processEventsUntil([this] { return m_requests > 0; }))
        << "a formatted text would have fetched the image";
}

// A file name is outside text too; it cannot hold an address (no "/"), but
// the importer's list formatted it, and Qt 6.4 crashes laying out an image
// tag in a list entry.
TEST_F(UntrustedTextTest, TheImporterShowsFileNamesAsTheyAre)
{
    const QString name = QStringLiteral("<b>bold<img src=\"x.png\">.wav");
    QTemporaryDir folder;
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QQuickItem *root = load("library/LibraryView.qml", {}, QSize(1280, 820));
    ASSERT_TRUE(root);
    QObject *importer = root->findChild<QObject *>(QStringLiteral("importDialog"));
    ASSERT_TRUE(importer);
    qobject_cast<LibraryViewModel *>(root->property("view").value<QObject *>())->setIsImporting(true);
    settle(100);
    importer->property("view").value<QObject *>()->setProperty("folder", QUrl::fromLocalFile(folder.path()));
    settle(300);
    expectPlain("the importer", name);
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join('\n').toStdString();
}
