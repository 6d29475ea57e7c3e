/*
 * Keeps a map from message id to open window and builds a window with its model from QML when the
 * map has none. open() creates the view, takes ownership, registers the window and wires its
 * signals before showing it. Hiding the window later drops its map entry and schedules its
 * deletion, which takes the model along as its child.
 */
#include "AnalysisWindows.h"

#include "app/askai/AnalysisWindowModel.h"
#include "workflows/RecordingWork.h"

#include "platform/system/ConsoleLog.h"
#include "workflows/RecordingWorkRegistry.h"
#include "workflows/SessionWorkflows.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

namespace quorvel {

AnalysisWindows::AnalysisWindows(SessionWorkflows &workflows)
    : m_workflows(workflows)
{
}

QQuickWindow *AnalysisWindows::window(const QString &messageId) const
{
    return m_windows.value(messageId);
}

int AnalysisWindows::count() const
{
    int open = 0;
    // The entries are QPointers, which turn null when a window is destroyed by other means, so
    // live pointers are counted and not the map's size.
    for (const QPointer<QQuickWindow> &window : m_windows)
        open += window ? 1 : 0;
    return open;
}

QQuickWindow *AnalysisWindows::open(QQmlEngine &engine, RecordingWork &work, const QString &messageId,
                                    const QList<QImage> &photos)
{
    if (QQuickWindow *existing = window(messageId)) {
        existing->show();
        existing->raise();
        existing->requestActivate();
        return existing;
    }
    // Has no parent until the window exists, so the failure path below deletes it by hand.
    auto *model = new AnalysisWindowModel(work, messageId, photos);
    QQmlComponent component(&engine, QUrl(QString::fromLatin1(windowUrl)));
    // Closed, the window hands the keyboard back to the one it was opened from.
    QObject *created = component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue(model)},
         {QStringLiteral("returnTo"), QVariant::fromValue<QObject *>(QGuiApplication::focusWindow())}});
    auto *window = qobject_cast<QQuickWindow *>(created);
    if (!window) {
        ConsoleLog::write(QStringLiteral("The analysis window could not be made: ") + component.errorString());
        delete created;
        delete model;
        return nullptr;
    }
    // The window's lifetime is managed here through deleteLater(), so the QML engine's garbage
    // collector must leave it alone.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    model->setParent(window);
    window->setTitle(model->title());
    window->resize(width, height);
    window->setMinimumSize(QSize(640, 480));
    if (const QScreen *screen = window->screen())
        window->setPosition(screen->availableGeometry().center() - QPoint(width / 2, height / 2));
    m_windows.insert(messageId, window);
    m_workflows.registry().hold(work, window);
    // The entry goes when the window is about to close (or its bubble
    // deleted the message).
    QObject::connect(window, &QWindow::visibleChanged, window, [this, messageId, window](bool visible) {
        // The pointer is compared as well as the id: a window already taken out of the map must
        // not remove a newer window opened for the same message.
        if (visible || m_windows.value(messageId) != window)
            return;
        m_windows.remove(messageId);
        window->deleteLater();
    });
    QObject::connect(model, &AnalysisWindowModel::closeRequested, window, &QWindow::close);
    window->show();
    window->raise();
    window->requestActivate();
    return window;
}

} // namespace quorvel
