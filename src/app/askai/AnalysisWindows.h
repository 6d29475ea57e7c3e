#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>

class QQmlEngine;
class QQuickWindow;

namespace quorvel {

class RecordingWork;
class SessionWorkflows;

// The open analysis windows of the application, one per message id: opening
// a message whose window is open raises that window; closing a window
// removes it (and destroys it), so the next open makes a new one. A window
// holds its recording's work in the session's registry while it is open, so
// its follow-ups, edits and deletes work whichever recording the library
// shows. Main thread only.
class AnalysisWindows
{
public:
    // `workflows` outlives the windows' registry.
    explicit AnalysisWindows(SessionWorkflows &workflows);

    static constexpr auto windowUrl = "qrc:/Quorvel/askai/AnalysisWindow.qml";
    static constexpr int width = 1040;
    static constexpr int height = 780;

    // The message's window, raised and active; null when the view could not
    // be made. The window shows the message of the work's chat and
    // sends follow-ups with `photos`.
    QQuickWindow *open(QQmlEngine &engine, RecordingWork &work, const QString &messageId, const QList<QImage> &photos);
    QQuickWindow *window(const QString &messageId) const;
    int count() const;

private:
    SessionWorkflows &m_workflows;
    QHash<QString, QPointer<QQuickWindow>> m_windows;
};

} // namespace quorvel
