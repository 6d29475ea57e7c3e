#include "ViewWindow.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace quorvel {

ViewWindow::ViewWindow(QQmlEngine &engine, const QString &viewUrl, int width, int height, QString *errors)
{
    const QByteArray source = QStringLiteral(R"(
        import QtQuick
        AppWindow {
            property alias content: loader.item
            width: %1
            height: %2
            Loader { id: loader; anchors.fill: parent; source: "%3" }
        })")
                                  .arg(width)
                                  .arg(height)
                                  .arg(viewUrl)
                                  .toUtf8();
    // A file name beside the views, so that AppWindow is found as it is
    // from Main.qml; the views import the module "Quorvel" from the resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(source, QUrl(QStringLiteral("qrc:/Quorvel/shell/ViewWindow.qml")));
    m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
    if (m_window && content())
        return;
    m_window.reset();
    if (errors) {
        for (const QQmlError &error : component.errors())
            *errors += error.toString() + QLatin1Char('\n');
    }
}

ViewWindow::~ViewWindow() = default;

QQuickItem *ViewWindow::content() const
{
    return m_window ? m_window->property("content").value<QQuickItem *>() : nullptr;
}

} // namespace quorvel
