/*
 * Runs the real application once for each test and lends the test hands and eyes for its window.
 * SetUp builds the home, the application, the QML engine and the window in that order, and
 * TearDown takes them down in reverse. Lookups walk the scene's visible items and hand back raw
 * pointers, which the input helpers turn into mouse and key events sent to m_window. Helpers that
 * assert end only themselves on a fatal failure, so a caller wraps them in ASSERT_NO_FATAL_FAILURE
 * to stop as well.
 */
#include "JourneyFixture.h"

#include "services/RecordingManager.h"

#include "fakes/FakeProviderSettings.h"
#include "fakes/RecordedRequest.h"
#include "platform/system/Environment.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace quorvel::test {

void JourneyFixture::SetUp()
{
    ASSERT_TRUE(m_home.isValid());
    enterFreshHome();
    // The application's own folders and preferences in the fresh home, on
    // the test's clock.
    const AppInfo appInfo = AppInfo::fromExecutableName(QStringLiteral("quorvel"));
    m_app = std::make_unique<QuorvelApp>(
        appInfo,
        std::make_shared<Environment>(appInfo, Paths::fromEnvironment(appInfo.applicationId()), m_clock,
                                      std::make_shared<Preferences>(m_home.filePath("preferences.ini"))));
    // Comes after enterFreshHome, because the file belongs in this test's home and not in the real
    // one.
    FakeProviderSettings::writeConfigFile(m_server);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    // The services are attached before the load, since the main window's bindings are evaluated
    // while it loads.
    AppServices::attach(*m_engine, m_app->services());
    m_engine->load(QUrl(QString::fromLatin1(QuorvelApp::mainWindowUrl)));
    // A failed load leaves no root object, so this stops the test before constFirst() reads an
    // empty list.
    ASSERT_EQ(m_engine->rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    ASSERT_TRUE(m_window);
    m_window->requestActivate();
    // Activation is asynchronous, and without an active window no item can gain the active focus
    // that typeInto waits for.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
}

// GoogleTest calls this even after a fatal failure in SetUp, so m_app may still be null here.
void JourneyFixture::TearDown()
{
    if (m_app && services().recordings().isRecording())
        services().recordings().discardRecording();
    // Destroys the root objects, m_window among them, while the services they are bound to still
    // exist. m_window must not be used after this.
    m_engine.reset();
    // The windows are gone: the waits they began on the clock end now, so
    // that nothing left waiting outlives the application.
    letWaitsEnd(*m_clock);
    m_app.reset();
    leaveHome();
}

void JourneyFixture::enterFreshHome()
{
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString path = m_home.filePath(QString::fromLatin1(variable));
        QDir().mkpath(path);
        // The keys are string literals, which live as long as the program, so leaveHome can still
        // read the names from the map.
        m_previousFolders[variable] = qgetenv(variable);
        qputenv(variable, QFile::encodeName(path));
    }
}

void JourneyFixture::leaveHome()
{
    for (const auto &[variable, previous] : m_previousFolders)
        qputenv(variable, previous);
    m_previousFolders.clear();
}

// Searches afresh on each round, so the result is null if the wait runs out. Zero width rules out
// items that are visible but not yet laid out. Callers check for null, as click dereferences its
// item.
QQuickItem *JourneyFixture::waitForItem(const char *name)
{
    QQuickItem *found = nullptr;
    processEventsUntil([&] {
        found = visibleItem(m_window->contentItem(), [&](const QQuickItem *item) {
            return item->objectName() == QLatin1String(name) && item->width() > 0;
        });
        return found != nullptr;
    });
    return found;
}

// An item with no text property reads as an empty string, so `text` must not be empty or the first
// sized item would match.
QQuickItem *JourneyFixture::waitForText(const QString &text)
{
    QQuickItem *found = nullptr;
    processEventsUntil([&] {
        found = visibleItem(m_window->contentItem(), [&](const QQuickItem *item) {
            return item->width() > 0 && item->property("text").toString() == text;
        });
        return found != nullptr;
    });
    return found;
}

void JourneyFixture::click(QQuickItem *item, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // Worked out anew for each click, which lets clickUntil follow a moving item. An unscaled 80
    // by 30 item at (100, 40) in the scene is clicked at (140, 55).
    const QPointF center = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, button, modifiers, center.toPoint());
}

void JourneyFixture::typeInto(const char *field, const QString &text)
{
    QQuickItem *item = waitForItem(field);
    ASSERT_TRUE(item) << field;
    // The form may still be moving into place after a switch of mode:
    // click where the field is now until it has the focus.
    ASSERT_TRUE(clickUntil(item, [&] { return item->hasActiveFocus(); })) << field;
    typeText(text);
}

// The keys go to whichever item has the focus. toLatin1() gives 0 for a character outside Latin-1,
// so `text` must stay within it.
void JourneyFixture::typeText(const QString &text)
{
    for (const QChar character : text)
        QTest::keyClick(m_window, character.toLatin1());
}

void JourneyFixture::pressCtrl(Qt::Key key, Qt::KeyboardModifiers more)
{
    QTest::keyClick(m_window, key, Qt::ControlModifier | more);
}

QString JourneyFixture::shownText(const QQuickItem *item)
{
    // Asks for the method by its normalized signature. Text editing items have getText, which
    // leaves out rich-text markup; a plain Text item lacks it and falls through to its property.
    if (item->metaObject()->indexOfMethod("getText(int,int)") >= 0) {
        QString text;
        QMetaObject::invokeMethod(const_cast<QQuickItem *>(item), "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0),
                                  Q_ARG(int, item->property("length").toInt()));
        return text;
    }
    return item->property("text").toString();
}

// Looks once, without processing events, and accepts a substring. A test waiting for text to
// appear wraps it in processEventsUntil or advanceUntil.
bool JourneyFixture::isShowing(const QString &text) const
{
    return visibleItem(m_window->contentItem(), [&](const QQuickItem *item) { return shownText(item).contains(text); });
}

void JourneyFixture::signUp(const QString &fullName, const QString &email, const QString &password)
{
    QQuickItem *switchMode = waitForItem("switchModeButton");
    ASSERT_TRUE(switchMode) << "a new user sees the sign-in screen";
    click(switchMode);
    ASSERT_NO_FATAL_FAILURE(typeInto("fullNameField", fullName));
    ASSERT_NO_FATAL_FAILURE(typeInto("emailField", email));
    ASSERT_NO_FATAL_FAILURE(typeInto("passwordField", password));
    click(waitForItem("submitButton"));
    ASSERT_TRUE(waitForItem("emptyState")) << "the new account lands in an empty library";
}

void JourneyFixture::importThroughDialog(const QString &folder, const QStringList &names)
{
    pressCtrl(Qt::Key_I, Qt::ShiftModifier);
    QQuickItem *location = waitForItem("importLocationField");
    ASSERT_TRUE(location) << "the importer opens";
    ASSERT_TRUE(clickUntil(location, [&] { return location->hasActiveFocus(); }));
    // Selects the path already in the field, so that the typed folder replaces it.
    pressCtrl(Qt::Key_A);
    typeText(folder);
    QTest::keyClick(m_window, Qt::Key_Return);
    for (const QString &name : names) {
        QQuickItem *entry = waitForText(name);
        ASSERT_TRUE(entry) << "the importer lists " << name.toStdString();
        // The plain click on the first name starts the selection afresh, and Ctrl keeps what is
        // already selected.
        click(entry, Qt::LeftButton, name == names.constFirst() ? Qt::NoModifier : Qt::ControlModifier);
    }
    click(waitForItem("importOpenButton"));
    ASSERT_TRUE(processEventsUntil([&] { return !location->isVisible(); })) << "the importer closes";
}

QAbstractItemModel *JourneyFixture::rowsOf(const QQuickItem *list)
{
    return list ? qobject_cast<QAbstractItemModel *>(list->property("model").value<QObject *>()) : nullptr;
}

// Searches by id on each call, because a row's position can change as the list does.
QModelIndex JourneyFixture::rowOf(const QAbstractItemModel *rows, const QString &recordingId)
{
    const int idRole = rows->roleNames().key("recordingId");
    for (int index = 0; index < rows->rowCount(); ++index) {
        if (rows->data(rows->index(index, 0), idRole).toString() == recordingId)
            return rows->index(index, 0);
    }
    return {};
}

// With several rows of the same title, the first one wins.
QString JourneyFixture::idOfTitle(const QAbstractItemModel *rows, const QString &title)
{
    const QHash<int, QByteArray> roles = rows->roleNames();
    for (int index = 0; index < rows->rowCount(); ++index) {
        if (rows->data(rows->index(index, 0), roles.key("title")).toString() == title)
            return rows->data(rows->index(index, 0), roles.key("recordingId")).toString();
    }
    return {};
}

// Sees only delegates that exist now: a view creates them for rows in or near its visible part, so
// a listed row may still give null.
QQuickItem *JourneyFixture::rowItem(QQuickItem *list, const QString &recordingId)
{
    return visibleItem(list,
                       [&](const QQuickItem *item) { return item->property("recordingId").toString() == recordingId; });
}

void JourneyFixture::openRow(QQuickItem *list, const QString &recordingId, bool skippingTour)
{
    QQuickItem *row = rowItem(list, recordingId);
    ASSERT_TRUE(row) << "the row of " << recordingId.toStdString();
    click(row);
    ASSERT_TRUE(waitForItem("recordingHeader")) << "the selected item's window shows";
    if (!skippingTour)
        return;
    // The tour starts once the window is set up, which may wait on the clock.
    QQuickItem *skip = nullptr;
    // waitForItem would not do here, as it leaves the manual clock standing still.
    ASSERT_TRUE(advanceUntil([&] {
        skip = visibleItem(m_window->contentItem(), [](const QQuickItem *item) {
            return item->objectName() == QLatin1String("tourSkip") && item->width() > 0;
        });
        return skip != nullptr;
    })) << "the tour starts in a new user's first window";
    ASSERT_TRUE(clickUntil(skip, [&] { return !skip->isVisible(); })) << "Skip ends the tour";
}

// Builds {"choices":[{"message":{"content":title}}]} with status 200.
FakeReply titleAnswer(const QString &title)
{
    const QJsonObject message{{QStringLiteral("content"), title}};
    const QJsonObject choice{{QStringLiteral("message"), message}};
    return FakeReply::json(200, QJsonObject{{QStringLiteral("choices"), QJsonArray{choice}}});
}

// Joins the bodies in the order the server lists them, each ended by a newline; empty when nothing
// was sent.
QString sentToProvider(const FakeProviderServer &server)
{
    QString sent;
    for (const RecordedRequest &request : server.requests())
        sent += QString::fromUtf8(request.body) + QLatin1Char('\n');
    return sent;
}

} // namespace quorvel::test
