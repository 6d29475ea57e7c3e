#pragma once

#include "services/AccountSession.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

namespace quorvel {

// The sign-in gate and content of the main window: a progress indicator
// while the start-up check runs, then the library while an account's session
// is open (its profile is loaded) and the sign-in screen otherwise. Hands the
// session to the library. Its start task is the program's start-up: load the
// signed-in user's profile, end the check.
class RootViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isCheckingSession READ isCheckingSession NOTIFY contentChanged)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(quorvel::AccountSession *session READ session NOTIFY contentChanged)
public:
    enum class Content { Checking, Library, SignIn };
    Q_ENUM(Content)

    explicit RootViewModel(QObject *parent = nullptr);

    bool isCheckingSession() const { return m_isCheckingSession; }
    Content content() const;
    AccountSession *session() const;

    // Runs the start task the first time the view is shown; later calls do nothing.
    Q_INVOKABLE void appear();
    QCoro::Task<> start();

signals:
    void contentChanged();

private:
    bool m_isCheckingSession = true;
    bool m_started = false;
};

} // namespace quorvel
