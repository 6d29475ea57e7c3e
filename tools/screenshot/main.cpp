// Draws one view of the application offscreen into a PNG file, with a
// fixture, an edition and a light or dark palette:
//
//   screenshot --view AuthView --edition lectorix --mode register --theme dark --out auth.png
//
// Accounts and profiles the fixtures make live in a temporary data folder
// that is removed afterwards. QML warnings are printed and make the exit
// code 2, so a broken view never passes for a picture.

#include "ViewCatalog.h"

#include "app/recording/RecordingTourModel.h"
#include "app/shell/AppTheme.h"
#include "app/shell/LocalOnlyNetworkAccessFactory.h"
#include "app/shell/QmlTypes.h"
#include "app/shell/ViewWindow.h"

#include "platform/system/Environment.h"
#include "platform/system/Localization.h"
#include "platform/system/Preferences.h"
#include "platform/system/SystemClock.h"

#include "app/shell/AppServices.h"
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace quorvel;

namespace {

bool sawWarning = false;

// Counts what QML reports about the views (their files or their scripts).
void reportMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QLatin1String category(context.category ? context.category : "");
    const bool aboutQml = message.contains(QLatin1String(".qml")) || category.startsWith(QLatin1String("qt.qml"))
        || category == QLatin1String("qml") || category == QLatin1String("js");
    if (type != QtDebugMsg && type != QtInfoMsg && aboutQml)
        sawWarning = true;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

void installEnvironment(const QString &folder, AppInfo::Edition edition)
{
    QDir(folder).mkpath(QStringLiteral("data/Documents"));
    Environment::install(std::make_shared<Environment>(
        AppInfo(edition), Paths(folder + QStringLiteral("/data"), folder + QStringLiteral("/data/Documents")),
        std::make_shared<SystemClock>(), std::make_shared<Preferences>(folder + QStringLiteral("/preferences.ini"))));
    // Pictures show the windows themselves; the guided tour has fixtures of its own.
    Environment::current().preferences().setValue(QString::fromLatin1(RecordingTourModel::shownKey), true);
}

// Lets bindings, animations and popups settle, then grabs the window. The
// offscreen platform draws no frame by itself: a first grab lays the items
// out (nested layouts ask for more polishing, done by the following frames).
QImage settledPicture(QQuickWindow &window)
{
    window.grabWindow();
    QEventLoop loop;
    QTimer::singleShot(700, &loop, &QEventLoop::quit);
    loop.exec();
    return window.grabWindow();
}

QString usage()
{
    QString text = QStringLiteral("Views:\n");
    for (const auto &entry : screenshot::viewCatalog())
        text += QStringLiteral("  %1: %2\n").arg(entry.name, entry.fixtureHelp);
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(reportMessage);
    QGuiApplication application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws a view of the application into a PNG file.\n") + usage());
    parser.addHelpOption();
    const QCommandLineOption viewOption(QStringLiteral("view"), QStringLiteral("The view to draw."),
                                        QStringLiteral("name"));
    const QCommandLineOption editionOption(QStringLiteral("edition"), QStringLiteral("quorvel or lectorix."),
                                           QStringLiteral("edition"), QStringLiteral("quorvel"));
    const QCommandLineOption themeOption(QStringLiteral("theme"), QStringLiteral("light or dark."),
                                         QStringLiteral("theme"), QStringLiteral("light"));
    const QCommandLineOption modeOption(QStringLiteral("mode"), QStringLiteral("The view's mode."),
                                        QStringLiteral("mode"));
    const QCommandLineOption fixtureOption(QStringLiteral("fixture"), QStringLiteral("The view's fixture."),
                                           QStringLiteral("fixture"));
    const QCommandLineOption widthOption(QStringLiteral("width"), QStringLiteral("Window width."),
                                         QStringLiteral("pixels"), QStringLiteral("1280"));
    const QCommandLineOption heightOption(QStringLiteral("height"), QStringLiteral("Window height."),
                                          QStringLiteral("pixels"), QStringLiteral("820"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("The PNG file to write."),
                                       QStringLiteral("file"));
    parser.addOptions(
        {viewOption, editionOption, themeOption, modeOption, fixtureOption, widthOption, heightOption, outOption});
    parser.process(application);

    const screenshot::ViewEntry *entry = screenshot::findView(parser.value(viewOption));
    if (!entry || !parser.isSet(outOption)) {
        std::fprintf(stderr, "Give --view and --out.\n%s", qPrintable(usage()));
        return 1;
    }

    const AppInfo appInfo = AppInfo::fromExecutableName(parser.value(editionOption));
    QGuiApplication::setApplicationDisplayName(appInfo.productName());
    QTemporaryDir folder;
    installEnvironment(folder.path(), appInfo.edition());
    Localization::install(new Localization(&application));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    AppTheme::apply(parser.value(themeOption) == QLatin1String("dark") ? AppTheme::Scheme::Dark
                                                                       : AppTheme::Scheme::Light);
    registerQmlTypes();

    int exitCode = 0;
    {
        AppServices services;
        screenshot::useServices(&services);
        QQmlEngine engine;
        LocalOnlyNetworkAccessFactory::install(engine);
        AppServices::attach(engine, services);
        QString errors;
        ViewWindow view(engine, entry->qmlUrl, parser.value(widthOption).toInt(), parser.value(heightOption).toInt(),
                        &errors);
        if (!view.window()) {
            std::fprintf(stderr, "The view could not be loaded.\n%s", qPrintable(errors));
            return 1;
        }
        view.window()->show();

        screenshot::FixtureOptions options;
        for (const auto &option : {modeOption, fixtureOption}) {
            if (parser.isSet(option))
                options[option.names().constFirst()] = parser.value(option);
        }
        entry->prepare(view.content(), options);

        const QImage picture = settledPicture(*view.window());
        if (picture.isNull() || !picture.save(parser.value(outOption))) {
            std::fprintf(stderr, "The picture could not be written.\n");
            exitCode = 1;
        }
    }
    if (exitCode == 0 && sawWarning)
        exitCode = 2;
    return exitCode;
}
