#include "QmlViewFixture.h"

#include "app/shell/AppTheme.h"
#include "app/shell/LocalOnlyNetworkAccessFactory.h"
#include "app/shell/QmlTypes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QTest>
#include <QThreadPool>

#include <limits>

namespace quorvel::test {

void QmlViewFixture::SetUp()
{
    WithServices::SetUp();
    m_script = std::make_shared<RecorderScript>();
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    // The application's palette and font, as the app sets them at start: the
    // font decides how text lays out, and an earlier test of the process may
    // have set it or not.
    AppTheme::apply(AppTheme::Scheme::Light);
    registerQmlTypes();
    // QML warnings that bypass the engine's warnings signal (e.g. from Qt
    // Quick items) come through the message handler.
    m_collector.emplace(QtWarningCollector::Scope::qml, m_warnings);
}

void QmlViewFixture::TearDown()
{
    unload();
    m_collector.reset();
    QThreadPool::globalInstance()->waitForDone();
    WithServices::TearDown();
}

std::unique_ptr<AppServices> QmlViewFixture::makeServices()
{
    return std::make_unique<AppServices>(ScriptedAudioRecorder::factory(m_script));
}

void QmlViewFixture::closeView()
{
    // The view goes before its window: the application window takes its
    // content down first, and the view's bindings on it would read null.
    delete m_root;
    m_root = nullptr;
    m_window.reset();
}

void QmlViewFixture::unload()
{
    closeView();
    m_engine.reset();
    m_states.clear();
}

void QmlViewFixture::restartAs(AppInfo::Edition edition)
{
    unload();
    endServices();
    useEdition(edition);
    m_script = std::make_shared<RecorderScript>();
}

QQuickItem *QmlViewFixture::load(const QString &file, const QVariantMap &properties, QSize size)
{
    closeView();
    m_engine = std::make_unique<QQmlEngine>();
    if (m_refuseRemoteLoads)
        LocalOnlyNetworkAccessFactory::install(*m_engine);
    AppServices::attach(*m_engine, services());
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(m_engine.get(), &QQmlEngine::warnings, [this](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings)
            m_warnings.append(warning.toString());
    });
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/Quorvel/") + file));
    // (Qt 6.4 crashes creating a component that did not load.)
    QObject *object = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    if (!object) {
        for (const QQmlError &error : component.errors())
            m_warnings.append(error.toString());
        return nullptr;
    }
    m_window = makeWindow();
    if (!m_window) {
        delete object;
        return nullptr;
    }
    m_window->resize(size);
    m_root = qobject_cast<QQuickItem *>(object);
    m_root->setParent(m_window.get());
    m_root->setParentItem(m_window->contentItem());
    m_root->setSize(size);
    m_window->show();
    settle(50);
    return m_root;
}

std::unique_ptr<QQuickWindow> QmlViewFixture::makeWindow()
{
    // The application's own window, so that controls take the light or dark
    // palette of the app as in its windows.
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/Quorvel/shell/AppWindow.qml")));
    std::unique_ptr<QQuickWindow> window(
        qobject_cast<QQuickWindow *>(component.isReady() ? component.create() : nullptr));
    if (!window) {
        for (const QQmlError &error : component.errors())
            m_warnings.append(error.toString());
    }
    return window;
}

QImage QmlViewFixture::render()
{
    return m_window->grabWindow();
}

void QmlViewFixture::keep(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        image.save(QDir(folder).filePath(name + ".png"));
}

QQuickItem *QmlViewFixture::child(const QString &objectName) const
{
    return m_root ? m_root->findChild<QQuickItem *>(objectName) : nullptr;
}

void QmlViewFixture::click(QQuickItem *item, Qt::MouseButton button)
{
    ASSERT_TRUE(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window.get(), button, Qt::NoModifier, centre.toPoint());
    settle(50);
}

void QmlViewFixture::type(const QString &text)
{
    for (const QChar character : text)
        QTest::keyClick(m_window.get(), character.toLatin1());
}

void QmlViewFixture::settle(int ms)
{
    // Waits for events rather than polling for them: the views' animations
    // and frames run on real time, and a polling loop kept a core busy for
    // the whole of every wait.
    QDeadlineTimer deadline(ms);
    processEventsUntil(
        [&] {
            QThreadPool::globalInstance()->waitForDone();
            return deadline.hasExpired();
        },
        std::numeric_limits<int>::max());
}

} // namespace quorvel::test
