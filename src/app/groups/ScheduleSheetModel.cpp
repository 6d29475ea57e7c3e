/*
 * Edits one group's weekly classes as a list model, working on a private copy. setSession and
 * setGroupId only remember their values; open then copies the matching group into m_group, and
 * edits change that copy until save passes it to the task manager. Export writes the same copy to
 * a calendar file, so unsaved edits are included. Saving and exporting run as coroutines and
 * report through setSaving and setExportResult, whose messages are separate.
 */
#include "ScheduleSheetModel.h"

#include "platform/calendar/CalendarStore.h"
#include "platform/system/AppError.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "platform/system/Localization.h"
#include "services/AccountSession.h"
#include "services/CalendarExport.h"
#include "services/TaskManager.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <algorithm>

namespace quorvel {

namespace {

constexpr int monday = 2;
constexpr int minutesPerDay = 24 * 60;
constexpr qint64 classLengthSeconds = 3600;

// The hour and minute that count, as minutes after midnight.
int minutesOf(const QDateTime &time)
{
    // 09:30 gives 9 * 60 + 30 = 570; seconds are dropped. An invalid time has hour and minute -1
    // and gives -61, below every real time of day.
    const QTime shown = time.toLocalTime().time();
    return shown.hour() * 60 + shown.minute();
}

// `time`'s day (today when it has none) at `minutes` after midnight.
QDateTime atMinutes(const QDateTime &time, int minutes)
{
    const QDate day = time.isValid() ? time.toLocalTime().date() : Environment::current().clock().nowDateTime().date();
    // Expects 0 to 1439, which the callers check: 570 becomes QTime(9, 30), but 1440 would ask for
    // QTime(24, 0), which is invalid.
    return QDateTime(day, QTime(minutes / 60, minutes % 60));
}

} // namespace

ScheduleSheetModel::ScheduleSheetModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ScheduleSheetModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, meaning a row, has no children.
    return parent.isValid() ? 0 : int(m_group.schedule.size());
}

QVariant ScheduleSheetModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ClassSchedule &entry = m_group.schedule[index.row()];
    switch (role) {
    case DayOfWeekRole:
        return int(entry.dayOfWeek);
    case StartMinutesRole:
        return minutesOf(entry.startTime);
    case EndMinutesRole:
        return minutesOf(entry.endTime);
    case LocationRole:
        return entry.location;
    case ProblemRole:
        // Worked out on each read rather than stored, so it follows every change of the two times.
        return problemOf(entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> ScheduleSheetModel::roleNames() const
{
    return {{DayOfWeekRole, "dayOfWeek"},
            {StartMinutesRole, "startMinutes"},
            {EndMinutesRole, "endMinutes"},
            {LocationRole, "location"},
            {ProblemRole, "problem"}};
}

void ScheduleSheetModel::setSession(AccountSession *session)
{
    if (m_session == session)
        return;
    m_session = session;
    emit sessionChanged();
    emit stateChanged();
}

void ScheduleSheetModel::setGroupId(const QString &groupId)
{
    if (m_groupId == groupId)
        return;
    // The rows still belong to the group loaded before; open must follow to load this one.
    m_groupId = groupId;
    emit groupChanged();
}

QString ScheduleSheetModel::title() const
{
    return m_group.name + QStringLiteral(" – ") + tr("weekly schedule");
}

QStringList ScheduleSheetModel::days()
{
    const QLocale locale;
    // Qt counts Monday as 1 and Sunday as 7, while the schedule counts Sunday as 1 and Monday as
    // 2. With Sunday put first, day d is at index d - 1: Monday, 2, is at index 1.
    QStringList names{locale.dayName(Qt::Sunday)};
    for (int day = Qt::Monday; day <= Qt::Saturday; ++day)
        names.append(locale.dayName(day));
    return names;
}

bool ScheduleSheetModel::uses12HourClock()
{
    // Qt marks the AM/PM part of a time format with a or A, as in "h:mm AP"; "HH:mm" has neither.
    return QLocale().timeFormat(QLocale::ShortFormat).contains(QLatin1Char('a'), Qt::CaseInsensitive);
}

QString ScheduleSheetModel::amText()
{
    return QLocale().amText();
}

QString ScheduleSheetModel::pmText()
{
    return QLocale().pmText();
}

QString ScheduleSheetModel::timeText(int minutes)
{
    // Out-of-range minutes still give a valid time: 1440 becomes 1439, shown as 23:59, and -5
    // becomes midnight.
    const int clamped = std::clamp(minutes, 0, minutesPerDay - 1);
    return QLocale().toString(QTime(clamped / 60, clamped % 60), QLocale::ShortFormat);
}

QString ScheduleSheetModel::problemOf(const ClassSchedule &entry) const
{
    // Only the time of day is compared, not the date. Equal times are a problem, and so is a class
    // past midnight: 23:00 to 00:30 compares 30 with 1380.
    return minutesOf(entry.endTime) > minutesOf(entry.startTime) ? QString()
                                                                 : tr("The class must end after it starts.");
}

bool ScheduleSheetModel::hasProblems() const
{
    return std::any_of(m_group.schedule.cbegin(), m_group.schedule.cend(),
                       [this](const ClassSchedule &entry) { return !problemOf(entry).isEmpty(); });
}

bool ScheduleSheetModel::canSave() const
{
    // An empty schedule has no problems, so removing the last class can be saved, though canExport
    // refuses an empty list.
    return m_session && m_group.id && !m_isSaving && !hasProblems();
}

bool ScheduleSheetModel::canExport() const
{
    return !isEmpty() && !hasProblems();
}

void ScheduleSheetModel::open()
{
    beginResetModel();
    // Starting from a blank group means that a missing session or an unknown id leaves no rows of
    // the previous group behind.
    m_group = JobTask();
    if (m_session) {
        const QList<JobTask> &groups = m_session->taskManager()->tasks();
        const auto found = std::find_if(groups.cbegin(), groups.cend(),
                                        [this](const JobTask &group) { return group.id == m_groupId; });
        if (found != groups.cend())
            m_group = *found;
    }
    endResetModel();
    emit groupChanged();
    emit scheduleChanged();
    // Messages from an earlier opening of the sheet are cleared along with the rows.
    setSaving(false, {});
    setExportResult({}, false, {});
}

bool ScheduleSheetModel::isValidRow(int row) const
{
    return row >= 0 && row < m_group.schedule.size();
}

void ScheduleSheetModel::addClass()
{
    const QDateTime now = Environment::current().clock().nowDateTime();
    ClassSchedule entry;
    entry.dayOfWeek = monday;
    entry.startTime = QDateTime(now.date(), QTime(9, 0));
    // A clock change can skip 09:00 on some days, leaving no such local time; the current time is
    // used then.
    if (!entry.startTime.isValid())
        entry.startTime = now;
    // Normally 09:00 to 10:00, or minutes 540 to 600, so a new row starts without a problem.
    entry.endTime = entry.startTime.addSecs(classLengthSeconds);
    const int row = int(m_group.schedule.size());
    // The new row's index is the old size, and views must be told before the list grows.
    beginInsertRows({}, row, row);
    m_group.schedule.append(entry);
    endInsertRows();
    emit scheduleChanged();
    emit stateChanged();
}

void ScheduleSheetModel::removeClass(int row)
{
    if (!isValidRow(row))
        return;
    beginRemoveRows({}, row, row);
    m_group.schedule.removeAt(row);
    endRemoveRows();
    emit scheduleChanged();
    emit stateChanged();
}

void ScheduleSheetModel::changeRow(int row, const std::function<void(ClassSchedule &)> &change)
{
    if (!isValidRow(row))
        return;
    // The row is edited in place, and dataChanged names no roles, which means all of them: a new
    // start time also refreshes the problem text.
    change(m_group.schedule[row]);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
    emit stateChanged();
}

void ScheduleSheetModel::setDayOfWeek(int row, int dayOfWeek)
{
    // Sunday is 1 and Saturday 7; other values leave the row as it was.
    if (dayOfWeek < 1 || dayOfWeek > 7)
        return;
    changeRow(row, [dayOfWeek](ClassSchedule &entry) { entry.dayOfWeek = dayOfWeek; });
}

void ScheduleSheetModel::setStartMinutes(int row, int minutes)
{
    if (minutes < 0 || minutes >= minutesPerDay)
        return;
    changeRow(row, [minutes](ClassSchedule &entry) { entry.startTime = atMinutes(entry.startTime, minutes); });
}

void ScheduleSheetModel::setEndMinutes(int row, int minutes)
{
    if (minutes < 0 || minutes >= minutesPerDay)
        return;
    changeRow(row, [minutes](ClassSchedule &entry) { entry.endTime = atMinutes(entry.endTime, minutes); });
}

void ScheduleSheetModel::setLocation(int row, const QString &location)
{
    // Capturing by reference works because changeRow calls the function before it returns.
    changeRow(row, [&location](ClassSchedule &entry) { entry.location = location; });
}

void ScheduleSheetModel::setSaving(bool saving, const QString &failure)
{
    m_isSaving = saving;
    m_failure = failure;
    emit stateChanged();
}

void ScheduleSheetModel::setExportResult(const QString &message, bool failed, const QString &file)
{
    m_exportMessage = message;
    m_exportFailed = failed;
    m_calendarFile = file;
    emit exportChanged();
}

void ScheduleSheetModel::save()
{
    if (!canSave())
        return;
    // Set before the coroutine starts, so canSave turns down a second save while this one runs.
    setSaving(true, {});
    detached(store(), QStringLiteral("Saving a schedule"));
}

QCoro::Task<> ScheduleSheetModel::store()
{
    // Closing the sheet may destroy the model during the write, so self is tested before members
    // are used again.
    QPointer<ScheduleSheetModel> self(this);
    const QString notSaved = tr("The schedule was not saved: %1");
    QString failure;
    // The group store leaves a group it may not change alone without a
    // word: the sheet must not close as if it were saved.
    if (!m_session->taskManager()->canChange(m_group)) {
        failure = notSaved.arg(tr("this group is not one of your own."));
    } else {
        try {
            auto saving = m_session->taskManager()->updateTask(m_group);
            co_await std::move(saving);
        } catch (const AppError &error) {
            failure = notSaved.arg(error.description());
        }
    }
    if (!self)
        co_return;
    // Saving is switched off before finished goes out; after a failure only the message is set and
    // the edited rows stay.
    setSaving(false, failure);
    if (failure.isEmpty())
        emit finished();
}

void ScheduleSheetModel::addToCalendar()
{
    if (canExport())
        detached(exportSchedule(), QStringLiteral("Adding a schedule to the calendar"));
}

QCoro::Task<> ScheduleSheetModel::exportSchedule()
{
    QPointer<ScheduleSheetModel> self(this);
    try {
        auto exporting = CalendarExport::exportScheduleToCalendar(m_group);
        const int count = co_await std::move(exporting);
        if (self)
            setExportResult(localized(QStringLiteral("Added %n weekly event(s) to the calendar file %1."), count)
                                .arg(QFileInfo(CalendarStore::defaultFilePath()).fileName()),
                            false, CalendarStore::defaultFilePath());
    } catch (const AppError &error) {
        // The empty file name also withdraws the file of an earlier export, so calendarFolder
        // becomes empty and both open calls return false.
        if (self)
            setExportResult(error.description(), true, {});
    }
}

QString ScheduleSheetModel::calendarFolder() const
{
    return m_calendarFile.isEmpty() ? QString() : QFileInfo(m_calendarFile).path();
}

bool ScheduleSheetModel::openCalendarFile()
{
    return !m_calendarFile.isEmpty()
        && openLocally(m_calendarFile, tr("No calendar application opened %1.").arg(m_calendarFile));
}

bool ScheduleSheetModel::openCalendarFolder()
{
    const QString folder = calendarFolder();
    return !folder.isEmpty() && openLocally(folder, tr("No file manager opened %1.").arg(folder));
}

bool ScheduleSheetModel::openLocally(const QString &path, const QString &failure)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    // The file path is kept, so after no application opened the file, its folder can still be
    // tried.
    setExportResult(failure, true, m_calendarFile);
    return false;
}

} // namespace quorvel

#include "moc_ScheduleSheetModel.cpp"
