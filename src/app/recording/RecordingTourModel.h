#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvel {

// The guided tour of the recording window (drawn by TourOverlay.qml):
// its steps, the current step (-1 while no tour runs), the automatic start
// that happens once per user, and the tab each step shows. The window
// shows the tab each step asks for (`tabRequested`) and registers the
// elements the steps point at with the overlay under the target names
// "title", "tabs", "player", "chips" and "composer".
class RecordingTourModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool audioReady READ audioReady WRITE setAudioReady NOTIFY stepsChanged)
    Q_PROPERTY(int step READ step WRITE setStep NOTIFY stepChanged)
    Q_PROPERTY(int stepCount READ stepCount NOTIFY stepsChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY stepChanged)
    Q_PROPERTY(QString title READ title NOTIFY stepChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY stepChanged)
    Q_PROPERTY(QString text READ text NOTIFY stepChanged)
    Q_PROPERTY(QString target READ target NOTIFY stepChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY stepChanged)
    Q_PROPERTY(bool isLast READ isLast NOTIFY stepChanged)
public:
    static constexpr auto shownKey = "com.velmont.mac.detailTutorialShown";

    struct Step
    {
        QString title;
        QString icon;
        QString text;
        QString target; // empty: no spotlight
        QString tab;    // empty: keep the current tab
        Qt::Alignment fallback;
    };

    explicit RecordingTourModel(QObject *parent = nullptr);

    // The steps in order; the player's only while the audio is on this computer.
    static QList<Step> steps(bool audioReady);

    bool audioReady() const { return m_audioReady; }
    void setAudioReady(bool ready);
    int step() const { return m_step; }
    // Any value out of range ends the tour.
    void setStep(int step);
    int stepCount() const { return int(steps(m_audioReady).size()); }
    bool isRunning() const { return current().has_value(); }
    QString title() const;
    QString icon() const;
    QString text() const;
    QString target() const;
    QString counterText() const;
    bool isLast() const { return m_step == stepCount() - 1; }

    // Starts the tour when it never started by itself for this user, and
    // remembers that it did. True when it started.
    Q_INVOKABLE bool startIfFirstTime();
    Q_INVOKABLE void start() { setStep(0); }
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void skip() { setStep(-1); }
    // Where the card stands for the current step: under or over `spot`
    // (the target's bounds; an invalid rectangle for none) or at the step's
    // fallback place.
    Q_INVOKABLE QPointF cardPosition(const QRectF &spot, qreal overlayWidth, qreal overlayHeight,
                                     qreal cardHeight) const;
    Q_INVOKABLE QRectF ringRect(const QRectF &spot) const;

signals:
    void stepChanged();
    void stepsChanged();
    // Each change of step asks the window for that step's tab ("summary" or
    // "ai"), and the end of the tour for "summary", whatever tab the user
    // chose meanwhile.
    void tabRequested(const QString &tab);

private:
    std::optional<Step> current() const;

    bool m_audioReady = false;
    int m_step = -1;
};

} // namespace quorvel
