#pragma once

#include "models/JobTask.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <qcorotask.h>

#include <functional>

namespace quorvel {

class AccountSession;

// The schedule sheet of one group (ScheduleSheet.qml): a copy of the
// group's weekly classes, taken when the sheet opens, edited row by row (one
// row per class: weekday, start, end, room), then saved whole or put into the
// calendar. Only the schedule of the copy changes; "Save" overwrites the
// stored group with it and closes the sheet (`finished`) only once stored: a
// refused write keeps it open with the reason. A class that does not end
// after it starts says so on its row and keeps "Save" and "Add to Calendar"
// disabled.
//
// "Add to Calendar" writes the copy, unsaved edits included, as weekly events
// into the application's calendar file and says how many it added and where
// the file is, which the desktop's calendar application (or its folder, the
// file manager) can then open; a
// failure is shown as such and never as added events. Pressing it again adds
// the events again.
//
// Times are minutes after midnight; the view shows them in the locale's 12-
// or 24-hour form. Main thread only.
class ScheduleSheetModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("services/AccountSession.h")
    Q_PROPERTY(quorvel::AccountSession *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QString groupId READ groupId WRITE setGroupId NOTIFY groupChanged)
    Q_PROPERTY(QString title READ title NOTIFY groupChanged)
    Q_PROPERTY(QStringList days READ days CONSTANT)
    Q_PROPERTY(bool uses12HourClock READ uses12HourClock CONSTANT)
    Q_PROPERTY(QString amText READ amText CONSTANT)
    Q_PROPERTY(QString pmText READ pmText CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY scheduleChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged)
    Q_PROPERTY(bool canExport READ canExport NOTIFY stateChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY stateChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY stateChanged)
    Q_PROPERTY(QString exportMessage READ exportMessage NOTIFY exportChanged)
    Q_PROPERTY(bool exportFailed READ exportFailed NOTIFY exportChanged)
    Q_PROPERTY(QString calendarFile READ calendarFile NOTIFY exportChanged)
    Q_PROPERTY(QString calendarFolder READ calendarFolder NOTIFY exportChanged)
public:
    enum Role {
        DayOfWeekRole = Qt::UserRole + 1,
        StartMinutesRole,
        EndMinutesRole,
        LocationRole,
        ProblemRole,
    };
    Q_ENUM(Role)

    explicit ScheduleSheetModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    AccountSession *session() const { return m_session; }
    void setSession(AccountSession *session);
    // The group the sheet edits, by id; `open` takes its copy.
    QString groupId() const { return m_groupId; }
    void setGroupId(const QString &groupId);

    // The group's name followed by " – weekly schedule".
    QString title() const;
    // The locale's full weekday names, Sunday first: entry d - 1 names the
    // weekday number d.
    static QStringList days();
    // Whether the locale writes times with AM and PM, and its two words.
    static bool uses12HourClock();
    static QString amText();
    static QString pmText();
    // A time of day in the locale's short form ("9:05 AM", "09:05").
    Q_INVOKABLE static QString timeText(int minutes);

    bool isEmpty() const { return m_group.schedule.isEmpty(); }
    bool canSave() const;
    bool canExport() const;
    bool isSaving() const { return m_isSaving; }
    // Why the last "Save" failed; empty when it did not.
    QString failure() const { return m_failure; }
    // The result line of the last "Add to Calendar"; empty before one.
    QString exportMessage() const { return m_exportMessage; }
    bool exportFailed() const { return m_exportFailed; }
    // The calendar file the last export wrote; empty when none was written.
    QString calendarFile() const { return m_calendarFile; }
    // The folder that holds it; empty when none was written.
    QString calendarFolder() const;
    // The copy as it is now, unsaved edits included.
    const JobTask &group() const { return m_group; }

    // The sheet opens: a fresh copy of the group, no messages.
    Q_INVOKABLE void open();
    // A Monday class from 09:00 to 10:00 today, no room, at the end.
    Q_INVOKABLE void addClass();
    Q_INVOKABLE void removeClass(int row);
    Q_INVOKABLE void setDayOfWeek(int row, int dayOfWeek);
    Q_INVOKABLE void setStartMinutes(int row, int minutes);
    Q_INVOKABLE void setEndMinutes(int row, int minutes);
    Q_INVOKABLE void setLocation(int row, const QString &location);
    // Stores the copy; `finished` follows, or `failure` is set.
    Q_INVOKABLE void save();
    // Writes the copy's classes as weekly events.
    Q_INVOKABLE void addToCalendar();
    // Hands the written calendar file to the desktop's calendar application;
    // false (with a message) when none takes it.
    Q_INVOKABLE bool openCalendarFile();
    // Shows the calendar file's folder in the desktop's file manager; false
    // (with a message) when none opens it.
    Q_INVOKABLE bool openCalendarFolder();

signals:
    void sessionChanged();
    void groupChanged();
    void scheduleChanged();
    void stateChanged();
    void exportChanged();
    // The schedule is stored: the sheet closes.
    void finished();

private:
    bool isValidRow(int row) const;
    bool hasProblems() const;
    QString problemOf(const ClassSchedule &entry) const;
    void changeRow(int row, const std::function<void(ClassSchedule &)> &change);
    void setSaving(bool saving, const QString &failure);
    void setExportResult(const QString &message, bool failed, const QString &file);
    // Hands `path` to the desktop; `failure` is shown when nothing opens it.
    bool openLocally(const QString &path, const QString &failure);
    QCoro::Task<> store();
    QCoro::Task<> exportSchedule();

    QPointer<AccountSession> m_session;
    QString m_groupId;
    JobTask m_group;
    bool m_isSaving = false;
    QString m_failure;
    QString m_exportMessage;
    bool m_exportFailed = false;
    QString m_calendarFile;
};

} // namespace quorvel
