#include "FocusedButtonKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

namespace quorvel {

namespace {

bool isReturn(const QKeyEvent &key)
{
    const bool returnKey = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    return returnKey && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Any button, a menu's row included (pressing a row triggers it); a list's
// row leaves Return to its list, which opens what the row shows.
bool isPressableButton(const QQuickItem *item)
{
    return item && item->isEnabled() && item->isVisible() && item->inherits("QQuickAbstractButton")
        && !item->inherits("QQuickItemDelegate");
}

} // namespace

FocusedButtonKeys::FocusedButtonKeys(QObject *parent)
    : QObject(parent)
{
}

void FocusedButtonKeys::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    emit windowChanged();
}

bool FocusedButtonKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto &key = static_cast<const QKeyEvent &>(*event);
    QQuickItem *focused = m_window->activeFocusItem();
    if (!isReturn(key) || key.isAutoRepeat() || !isPressableButton(focused))
        return QObject::eventFilter(watched, event);
    // The button presses itself as for Space, sent to it alone (past the
    // window's shortcuts, which may take Space).
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(focused, &press);
    QCoreApplication::sendEvent(focused, &release);
    return true;
}

} // namespace quorvel

#include "moc_FocusedButtonKeys.cpp"
