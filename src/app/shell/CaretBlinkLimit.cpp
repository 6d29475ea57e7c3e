#include "CaretBlinkLimit.h"

#include "platform/system/ClockTimer.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>

namespace quorvel {

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::FocusIn:
        return true;
    default:
        return false;
    }
}

// Text items read the flash time only when their caret is shown anew: hiding
// and showing the focused caret makes each one take the new time now.
void restartFocusedCarets()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *quickWindow = qobject_cast<QQuickWindow *>(window);
        QQuickItem *focused = quickWindow ? quickWindow->activeFocusItem() : nullptr;
        if (!focused || !focused->property("cursorVisible").toBool())
            continue;
        focused->setProperty("cursorVisible", false);
        focused->setProperty("cursorVisible", true);
    }
}

} // namespace

CaretBlinkLimit::CaretBlinkLimit(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_idleTimer(clock.createTimer(this))
    , m_flashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    m_idleTimer->setSingleShot(true);
    connect(m_idleTimer, &ClockTimer::timeout, this, &CaretBlinkLimit::stopBlinking);
    m_idleTimer->start(blinkingTime);
    qGuiApp->installEventFilter(this);
}

CaretBlinkLimit::~CaretBlinkLimit()
{
    qGuiApp->removeEventFilter(this);
    if (m_stopped)
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
}

bool CaretBlinkLimit::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the application passes here: only the input of a window
    // counts, once per event rather than once per item it travels through.
    if (isUserInput(event->type()) && watched->isWindowType()) {
        m_idleTimer->start(blinkingTime);
        if (m_stopped)
            resumeBlinking();
    }
    return QObject::eventFilter(watched, event);
}

void CaretBlinkLimit::stopBlinking()
{
    m_stopped = true;
    // A flash time of zero is a steady caret.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    restartFocusedCarets();
}

void CaretBlinkLimit::resumeBlinking()
{
    m_stopped = false;
    QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
    restartFocusedCarets();
}

} // namespace quorvel

#include "moc_CaretBlinkLimit.cpp"
