#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace quorvel {

class ClockTimer;

// The state of a swipe row (LazySwipeAction.qml) that outlives a button
// press: while the row closes and the action runs, the row takes no clicks,
// until a pause of 0.35 s on the application's clock has passed.
class LazySwipeActionModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
public:
    static constexpr std::chrono::milliseconds clickPause{350};

    explicit LazySwipeActionModel(QObject *parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }

    // A button was pressed: clicks are refused until the pause has passed.
    Q_INVOKABLE void pauseClicks();

signals:
    void isEnabledChanged();

private:
    void setEnabled(bool enabled);

    ClockTimer *m_pause;
    bool m_isEnabled = true;
};

} // namespace quorvel
