#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

namespace quorvel {

class AccountSession;

// The new-group sheet (NewGroupSheet.qml): name, code and instructor of a
// new group (a project; a subject in the lecture edition), stored as typed
// with an empty schedule and the colour "blue". "Create" waits for the store:
// the sheet closes (`finished`) only once the group is stored, and a refused
// write keeps it open with the reason, so nobody believes in a group that
// does not exist. Two groups may share a name; their ids tell them apart.
// Main thread only.
class NewGroupSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("services/AccountSession.h")
    Q_PROPERTY(quorvel::AccountSession *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString codeTitle READ codeTitle CONSTANT)
    Q_PROPERTY(QString instructorTitle READ instructorTitle CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY fieldsChanged)
    Q_PROPERTY(QString instructor READ instructor WRITE setInstructor NOTIFY fieldsChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY stateChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY stateChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY stateChanged)
public:
    explicit NewGroupSheetModel(QObject *parent = nullptr);

    AccountSession *session() const { return m_session; }
    void setSession(AccountSession *session);

    // "New Subject" / "New Project"; "Course code" / "Code"; "Instructor" /
    // "Owner".
    static QString title();
    static QString codeTitle();
    static QString instructorTitle();

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString code() const { return m_code; }
    void setCode(const QString &code);
    QString instructor() const { return m_instructor; }
    void setInstructor(const QString &instructor);

    // A name with more than spaces and tabs, a session, and no creation
    // under way.
    bool canCreate() const;
    bool isCreating() const { return m_isCreating; }
    // Why the last "Create" failed; empty when it did not.
    QString failure() const { return m_failure; }

    // The sheet opens: empty fields, no failure.
    Q_INVOKABLE void open();
    // Stores the group; `finished` follows, or `failure` is set.
    Q_INVOKABLE void create();

signals:
    void sessionChanged();
    void fieldsChanged();
    void stateChanged();
    // The group is stored: the sheet closes.
    void finished();

private:
    void setField(QString &field, const QString &text);
    void setState(bool creating, const QString &failure);
    QCoro::Task<> store();

    QPointer<AccountSession> m_session;
    QString m_name;
    QString m_code;
    QString m_instructor;
    bool m_isCreating = false;
    QString m_failure;
};

} // namespace quorvel
