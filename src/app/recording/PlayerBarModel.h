#pragma once

#include "services/AudioPlayer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The state and actions of the player bar (PlayerBar.qml), the
// playback strip of the recording window: skips of 15 s, play/pause (also
// the Space key), the scrubber between the elapsed and total time, and the
// playback-rate menu. It keeps three values of its own (whether the scrubber
// is being dragged, where it is, the rate last chosen); everything else comes
// from the window's AudioPlayer. In QML it is the type PlayerBarModel,
// since PlayerBarModel names the view.
class PlayerBarModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AudioPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY playbackChanged)
    Q_PROPERTY(QString playPauseSymbol READ playPauseSymbol NOTIFY playbackChanged)
    Q_PROPERTY(bool isScrubbing READ isScrubbing NOTIFY scrubbingChanged)
    Q_PROPERTY(double scrubValue READ scrubValue NOTIFY scrubValueChanged)
    Q_PROPERTY(double shownPosition READ shownPosition NOTIFY shownPositionChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY shownPositionChanged)
    Q_PROPERTY(double scrubberMaximum READ scrubberMaximum NOTIFY durationChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY durationChanged)
    Q_PROPERTY(double rate READ rate NOTIFY rateChanged)
    Q_PROPERTY(QString rateLabel READ rateLabel NOTIFY rateChanged)
    Q_PROPERTY(QStringList rateTitles READ rateTitles CONSTANT)
public:
    static constexpr double skipSeconds = 15;
    static constexpr float rates[] = {0.75f, 1.0f, 1.25f, 1.5f, 2.0f};

    explicit PlayerBarModel(QObject *parent = nullptr);

    AudioPlayer *player() const { return m_player; }
    void setPlayer(AudioPlayer *player);

    bool isPlaying() const;
    // "pause.circle.fill" while playing, else "play.circle.fill".
    QString playPauseSymbol() const;
    bool isScrubbing() const { return m_isScrubbing; }
    double scrubValue() const { return m_scrubValue; }
    // The scrubber's value while it is dragged, else the player's position.
    double shownPosition() const;
    QString elapsedText() const;
    // The scrubber spans 0 to the duration, and at least 1 s.
    double scrubberMaximum() const;
    QString totalText() const;
    double rate() const { return m_rate; }
    // The rate in the user's number format followed by "×", e.g. "1.5×".
    QString rateLabel() const;
    // The menu's items, in the order of `rates`.
    QStringList rateTitles() const;

    Q_INVOKABLE void skipBack();
    Q_INVOKABLE void skipForward();
    // The play/pause button and the Space key.
    Q_INVOKABLE void togglePlayPause();

    // A drag of the scrubber: the bar follows the dragged value and ignores
    // the player's progress until the drag ends, then seeks once.
    Q_INVOKABLE void beginScrub();
    Q_INVOKABLE void scrub(double seconds);
    Q_INVOKABLE void endScrub();

    // Sets the rate of the `index`th menu item on the platform player.
    Q_INVOKABLE void chooseRate(int index);

signals:
    void playerChanged();
    void playbackChanged();
    void scrubbingChanged();
    void scrubValueChanged();
    void shownPositionChanged();
    void durationChanged();
    void rateChanged();

private:
    static QString rateTitle(float rate);
    void setScrubbing(bool scrubbing);
    void followPlayerPosition();

    QPointer<AudioPlayer> m_player;
    bool m_isScrubbing = false;
    double m_scrubValue = 0;
    float m_rate = 1.0f;
};

} // namespace quorvel
