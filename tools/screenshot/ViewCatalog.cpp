#include "ViewCatalog.h"

#include "services/AuthService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QQuickItem>

#include <qcorotask.h>

namespace quorvel::screenshot {

namespace {

constexpr auto fixtureEmail = "ada@example.org";
constexpr auto fixturePassword = "analytical";
constexpr auto fixtureName = "Ada Lovelace";

// Runs a task of the application to completion (the tool has no other work).
template<typename T>
void finish(QCoro::Task<T> task)
{
    bool finished = false;
    QEventLoop loop;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const std::exception &) {
            // A failing fixture shows as missing state in the picture.
        }
        finished = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!finished)
        loop.exec();
}

// A real account (and profile) in the tool's temporary data folder.
void registerFixtureAccount()
{
    finish(AuthService::shared().createAccount(QString::fromLatin1(fixtureEmail), QString::fromLatin1(fixturePassword),
                                               QString::fromLatin1(fixtureName), QString()));
}

QObject *viewState(QQuickItem *root)
{
    return root->property("view").value<QObject *>();
}

void prepareAuthView(QQuickItem *root, const FixtureOptions &options)
{
    QObject *view = viewState(root);
    const QString mode = options.count(QStringLiteral("mode")) ? options.at(QStringLiteral("mode")) : QString();
    const QString fixture = options.count(QStringLiteral("fixture")) ? options.at(QStringLiteral("fixture")) : QString();
    view->setProperty("isRegistering", mode == QLatin1String("register"));
    if (fixture == QLatin1String("filled") || fixture == QLatin1String("wrong-password")
        || fixture == QLatin1String("email-taken")) {
        view->setProperty("email", QString::fromLatin1(fixtureEmail));
        view->setProperty("password", QString::fromLatin1(fixturePassword));
        view->setProperty("fullName", QString::fromLatin1(fixtureName));
    }
    if (fixture == QLatin1String("wrong-password")) {
        registerFixtureAccount();
        AuthService::shared().signOut();
        finish(AuthService::shared().signIn(QString::fromLatin1(fixtureEmail), QStringLiteral("not the password")));
    } else if (fixture == QLatin1String("email-taken")) {
        registerFixtureAccount();
        AuthService::shared().signOut();
        finish(AuthService::shared().createAccount(QString::fromLatin1(fixtureEmail), QString::fromLatin1(fixturePassword),
                                                   QString::fromLatin1(fixtureName), QString()));
    }
}

void prepareSignedIn(QQuickItem *, const FixtureOptions &)
{
    registerFixtureAccount();
}

} // namespace

const std::vector<ViewEntry> &viewCatalog()
{
    static const std::vector<ViewEntry> catalog = {
        {QStringLiteral("MacAuthView"), QStringLiteral("qrc:/Quorvel/qml/MacAuthView.qml"),
         QStringLiteral("--mode signin|register, --fixture filled|wrong-password|email-taken"), prepareAuthView},
        {QStringLiteral("MacLibraryView"), QStringLiteral("qrc:/Quorvel/qml/MacLibraryView.qml"),
         QStringLiteral("a signed-in fixture account"), prepareSignedIn},
        {QStringLiteral("MacRootView"), QStringLiteral("qrc:/Quorvel/qml/MacRootView.qml"),
         QStringLiteral("--fixture signed-in (else nobody is signed in)"),
         [](QQuickItem *root, const FixtureOptions &options) {
             if (options.count(QStringLiteral("fixture")) && options.at(QStringLiteral("fixture")) == QLatin1String("signed-in"))
                 prepareSignedIn(root, options);
         }},
    };
    return catalog;
}

const ViewEntry *findView(const QString &name)
{
    for (const ViewEntry &entry : viewCatalog()) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

} // namespace quorvel::screenshot
