// The QML engines load local files and resources only: a remote address in a
// label left to guess its text format reaches no server.

#include "app/shell/LocalOnlyNetworkAccessFactory.h"

#include "support/RunTask.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;

namespace {

// QQuickImageBase::Status
enum class ImageStatus { Null, Ready, Loading, Error };

ImageStatus statusOf(const QObject *image)
{
    return ImageStatus(image->property("status").toInt());
}

TEST(LocalOnlyNetworkAccessFactoryTest, RemoteAddressesReachNoServerWhileLocalFilesLoad)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTemporaryDir folder;
    const QString pictureFile = folder.filePath(QStringLiteral("picture.png"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(pictureFile));
    const QString remote = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    const QString local = QUrl::fromLocalFile(pictureFile).toString();

    QQmlEngine engine;
    LocalOnlyNetworkAccessFactory::install(engine);
    QQmlComponent component(&engine);
    // The Text guesses its format on purpose: what a label showing stored or
    // remote text must not do.
    component.setData(QStringLiteral(R"(
        import QtQuick
        Item {
            width: 200; height: 200
            Text { text: '<p>Hello <img src="%1text.png"></p>'; textFormat: Text.AutoText }
            Image { objectName: "remote"; source: "%1image.png" }
            Image { objectName: "local"; source: "%2" }
        })")
                          .arg(remote, local)
                          .toUtf8(),
                      QUrl(QStringLiteral("file:///view.qml")));
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    const QObject *remoteImage = view->findChild<QObject *>(QStringLiteral("remote"));
    const QObject *localImage = view->findChild<QObject *>(QStringLiteral("local"));

    EXPECT_TRUE(test::processEventsUntil([&] {
        return server.hasPendingConnections()
            || (statusOf(remoteImage) == ImageStatus::Error && statusOf(localImage) == ImageStatus::Ready);
    }));
    // The Text's picture is asked for on the same loader as the Images'.
    test::processEventsUntil([] { return false; }, 20);
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_EQ(statusOf(remoteImage), ImageStatus::Error);
    EXPECT_EQ(statusOf(localImage), ImageStatus::Ready);
}

} // namespace
