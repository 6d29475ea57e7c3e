#pragma once

#include "platform/system/Clock.h"

#include <QObject>

#include <chrono>

namespace quorvel {

class ClockTimer;

// Stops the text caret's blinking once the user has given no input for a
// while, as desktop toolkits do, and lets it blink again at the next key
// press or click. Each blink redraws the whole window, which under software
// rendering costs several percent of a core for as long as a field keeps the
// focus. Watches the application's input as an event filter on it.
class CaretBlinkLimit : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds blinkingTime{10};

    explicit CaretBlinkLimit(Clock &clock, QObject *parent = nullptr);
    ~CaretBlinkLimit() override;

    bool isBlinking() const { return !m_stopped; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void stopBlinking();
    void resumeBlinking();

    ClockTimer *m_idleTimer;
    int m_flashTime;
    bool m_stopped = false;
};

} // namespace quorvel
