#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// Return and Enter press the focused button of a window, as Space does:
// the controls of Qt Quick take only Space, so a keyboard user found
// "Transcribe", "Rename", a menu's row or an alert's choice pressed by
// nothing. Every window of the application has one (AppWindow.qml); it
// watches the window's keys as an event filter.
class FocusedButtonKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
public:
    explicit FocusedButtonKeys(QObject *parent = nullptr);

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

signals:
    void windowChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> m_window;
};

} // namespace quorvel
