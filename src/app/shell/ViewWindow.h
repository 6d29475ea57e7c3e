#pragma once

#include <QString>

#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace quorvel {

// One view of the application alone in an application window (AppWindow,
// which gives it the palette), as the main window holds its views: for the
// screenshot tool and the view tests.
class ViewWindow
{
public:
    // Loads the QML file at `viewUrl` (adding the import path of the module
    // "Quorvel" to `engine`); `errors` receives QML's complaints when it
    // fails (and the window is then null).
    ViewWindow(QQmlEngine &engine, const QString &viewUrl, int width, int height, QString *errors = nullptr);
    ~ViewWindow();

    QQuickWindow *window() const { return m_window.get(); }
    // The view's root item.
    QQuickItem *content() const;

private:
    std::unique_ptr<QQuickWindow> m_window;
};

} // namespace quorvel
