#pragma once

#include "services/AccountSession.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

namespace quorvel {

class AppServices;

// The sign-in gate and content of the main window: a progress indicator
// while the start-up check runs, then the library while an account's session
// is open (its profile is loaded) and the sign-in screen otherwise. Hands the
// session to the library. Its start task is the program's
// start-up: load the signed-in user's profile (a failure shows in the
// sign-in screen's alert), end the check. Trouble the start found with the
// stored data (a missing, emptied or unreadable store file, a saved session
// whose account is gone) is reported over whatever shows, with the file's
// path, until the user closes the report.
class RootViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/shell/AppServices.h")
    Q_PROPERTY(quorvel::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool isCheckingSession READ isCheckingSession NOTIFY contentChanged)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(quorvel::AccountSession *session READ session NOTIFY contentChanged)
    Q_PROPERTY(bool isStartupReportPresented READ isStartupReportPresented NOTIFY startupReportChanged)
    Q_PROPERTY(QString startupReport READ startupReport NOTIFY startupReportChanged)
public:
    enum class Content { Checking, Library, SignIn };
    Q_ENUM(Content)

    explicit RootViewModel(QObject *parent = nullptr);

    AppServices *services() const { return m_services; }
    void setServices(AppServices *services);

    bool isCheckingSession() const { return m_isCheckingSession; }
    Content content() const;
    AccountSession *session() const;
    bool isStartupReportPresented() const { return !m_startupReport.isEmpty(); }
    // "Quorvel could not open its data at <path>: <reason>."; empty when all was well.
    const QString &startupReport() const { return m_startupReport; }

    // Runs the start task the first time the view is shown; later calls do nothing.
    Q_INVOKABLE void appear();
    QCoro::Task<> start();
    // The report's "OK".
    Q_INVOKABLE void dismissStartupReport();

signals:
    void servicesChanged();
    void contentChanged();
    void startupReportChanged();

private:
    bool m_isCheckingSession = true;
    bool m_started = false;
    QString m_startupReport;
    AppServices *m_services = nullptr;
};

} // namespace quorvel
