/*
 * Keeps the text typed into the sheet and stores it as a new group through the session's task
 * manager. Edits pass through setField, which announces real changes only. create checks
 * canCreate, marks the model busy and starts the store coroutine; that ends in setState and, on
 * success, finished. open clears what the previous use left behind.
 */
#include "NewGroupSheetModel.h"

#include "models/Edition.h"
#include "models/JobTask.h"
#include "platform/system/AppError.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/Detached.h"
#include "platform/system/Environment.h"
#include "services/AccountSession.h"
#include "services/TaskManager.h"

#include <algorithm>

namespace quorvel {

namespace {

// Line breaks count: only spaces and tabs make a name blank.
bool isBlankName(const QString &name)
{
    // all_of is true for an empty range, so an empty name is blank as well, while a lone line
    // break is not.
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

} // namespace

NewGroupSheetModel::NewGroupSheetModel(QObject *parent)
    : QObject(parent)
{
}

void NewGroupSheetModel::setSession(AccountSession *session)
{
    if (m_session == session)
        return;
    m_session = session;
    emit sessionChanged();
    // canCreate depends on the session, so its readers must be told too.
    emit stateChanged();
}

QString NewGroupSheetModel::title()
{
    return tr("New %1").arg(groupNounSingular());
}

QString NewGroupSheetModel::codeTitle()
{
    return isLectureEdition() ? tr("Course code") : tr("Code");
}

QString NewGroupSheetModel::instructorTitle()
{
    return isLectureEdition() ? tr("Instructor") : tr("Owner");
}

void NewGroupSheetModel::setName(const QString &name)
{
    setField(m_name, name);
}

void NewGroupSheetModel::setCode(const QString &code)
{
    setField(m_code, code);
}

void NewGroupSheetModel::setInstructor(const QString &instructor)
{
    setField(m_instructor, instructor);
}

void NewGroupSheetModel::setField(QString &field, const QString &text)
{
    if (!assignIfChanged(field, text))
        return;
    emit fieldsChanged();
    emit stateChanged();
}

bool NewGroupSheetModel::canCreate() const
{
    return m_session && !m_isCreating && !isBlankName(m_name);
}

void NewGroupSheetModel::setState(bool creating, const QString &failure)
{
    m_isCreating = creating;
    m_failure = failure;
    emit stateChanged();
}

void NewGroupSheetModel::open()
{
    m_name.clear();
    m_code.clear();
    m_instructor.clear();
    emit fieldsChanged();
    setState(false, {});
}

void NewGroupSheetModel::create()
{
    if (!canCreate())
        return;
    // Busy is set before the coroutine starts, so a second create stops at canCreate instead of
    // adding the group twice.
    setState(true, {});
    detached(store(), QStringLiteral("Creating a group"));
}

QCoro::Task<> NewGroupSheetModel::store()
{
    // The model can be destroyed while the write is pending; after the co_await, members may be
    // touched only once self is known to be set.
    QPointer<NewGroupSheetModel> self(this);
    JobTask group;
    group.name = m_name;
    group.code = m_code;
    group.instructor = m_instructor;
    group.color = QStringLiteral("blue");
    group.createdAt = group.updatedAt = Environment::current().clock().nowDateTime();
    QString failure;
    try {
        auto adding = m_session->taskManager()->addTask(group);
        co_await std::move(adding);
    } catch (const AppError &error) {
        failure = tr("The %1 was not created: %2").arg(groupNounSingular().toLower(), error.description());
    }
    if (!self)
        co_return;
    // The busy state ends before finished is emitted, so a handler already sees an idle model.
    setState(false, failure);
    if (failure.isEmpty())
        emit finished();
}

} // namespace quorvel

#include "moc_NewGroupSheetModel.cpp"
