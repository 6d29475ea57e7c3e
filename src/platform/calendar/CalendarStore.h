#pragma once

#include "CalendarEvent.h"

#include <QString>
#include <QStringList>

namespace quorvel {

// The application's calendar: one iCalendar file (written with libical) that
// calendar applications can subscribe to. Access is granted when the file's
// folder exists (it is created) and the file can be written there; the file
// is the default calendar for new events unless something that is not an
// iCalendar calendar is in its place, which is never overwritten. Saving
// adds to what the file holds and replaces it in one step. Main thread only.
class CalendarStore
{
public:
    explicit CalendarStore(QString filePath);

    // "Calendar.ics" in the application's data folder.
    static QString defaultFilePath();

    const QString &filePath() const { return m_filePath; }

    bool requestFullAccess();
    bool hasDefaultCalendar() const;

    // Adds the event, in place of the event of its UID when it has one
    // there, and writes the file. Throws AppError (domain "CalendarStore")
    // when the end lies before the start, a time is not valid, or the file
    // cannot be read or written.
    void save(const CalendarEvent &event);
    // Removes the events whose UID starts with `uidPrefix` but is none of
    // `kept` (a schedule's classes that are gone), writing the file when one
    // went. Throws AppError as save() does.
    void removeOthers(const QString &uidPrefix, const QStringList &kept);

private:
    QString m_filePath;
};

} // namespace quorvel
