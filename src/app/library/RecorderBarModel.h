#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class AppServices;

class RecordingManager;

// The state and actions of the recorder bar (RecorderBar.qml): the
// full-width strip from which a recording is started, paused, resumed,
// discarded and stopped. It keeps no recording state of its own: everything
// comes from the recordings store and every action is one call on it. In
// QML it is the type RecorderBarModel, since RecorderBarModel names the view.
class RecorderBarModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/shell/AppServices.h")
    Q_PROPERTY(quorvel::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY recordingStateChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY recordingStateChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)
    Q_PROPERTY(QList<qreal> levels READ levels NOTIFY levelsChanged)
    Q_PROPERTY(QString pauseSymbol READ pauseSymbol NOTIFY recordingStateChanged)
    Q_PROPERTY(QString pauseToolTip READ pauseToolTip NOTIFY recordingStateChanged)
    Q_PROPERTY(QString startError READ startError NOTIFY startErrorChanged)
    Q_PROPERTY(QString interruptionError READ interruptionError NOTIFY startErrorChanged)
public:
    explicit RecorderBarModel(QObject *parent = nullptr);

    AppServices *services() const { return m_services; }
    void setServices(AppServices *services);

    // The store the bar shows; the services' one unless another is set first.
    void setManager(RecordingManager *manager);

    bool isRecording();
    bool isPaused();
    // The elapsed time as formatDuration writes it.
    QString elapsedText();
    QList<qreal> levels();
    // The symbol and tooltip of the one pause/resume button.
    QString pauseSymbol();
    QString pauseToolTip();
    QString startError();
    // Why the last recording stopped part-way (a full disk).
    QString interruptionError();

    Q_INVOKABLE void record();
    Q_INVOKABLE void togglePause();
    Q_INVOKABLE void discard();
    // Stops and saves; when the save is done the library refreshes and
    // selects the new recording.
    Q_INVOKABLE void stopAndSave();

signals:
    void servicesChanged();
    void recordingStateChanged();
    void elapsedTextChanged();
    void levelsChanged();
    void startErrorChanged();

private:
    // Follows `manager` without announcing it: the getters attach the
    // shared store while a view reads them, and a change signal sent then
    // would make the view read again.
    void follow(RecordingManager *manager);

    QPointer<RecordingManager> m_manager;
    AppServices *m_services = nullptr;
};

} // namespace quorvel
