// The two live lists of one account.

#include "TaskManager.h"

#include "models/StorePaths.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/MainThread.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

// What `<` on text means for group names: Unicode scalars compared one by
// one after canonical (NFC) normalisation, so "é" typed either way sorts the
// same and characters beyond the basic plane sort by their code point.
QList<uint> nameSortKey(const QString &name)
{
    return name.normalized(QString::NormalizationForm_C).toUcs4();
}

QList<JobTask> sortedByName(QList<JobTask> tasks)
{
    std::vector<std::pair<QList<uint>, JobTask>> keyed;
    keyed.reserve(tasks.size());
    for (JobTask &task : tasks)
        keyed.emplace_back(nameSortKey(task.name), std::move(task));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<JobTask> sorted;
    sorted.reserve(tasks.size());
    for (auto &entry : keyed)
        sorted.append(std::move(entry.second));
    return sorted;
}

QList<Term> sortedByLatestStart(QList<Term> terms)
{
    std::stable_sort(terms.begin(), terms.end(),
                     [](const Term &a, const Term &b) { return a.startDate > b.startDate; });
    return terms;
}

// The documents that decode; the others are left out without a word.
template<typename Record>
QList<Record> decodedRecords(const store::QuerySnapshot &snapshot)
{
    QList<Record> records;
    for (const store::DocumentSnapshot &document : snapshot.documents()) {
        try {
            records.append(Record::decode(document.data(), document.id()));
        } catch (const AppError &) {
        }
    }
    return records;
}

// Groups and terms have no equality of their own: the same id and the same
// stored fields count as the same.
template<typename Record>
bool sameRecords(const QList<Record> &a, const QList<Record> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Record &x, const Record &y) {
        return x.id == y.id && store::Value::identical(x.encode(), y.encode());
    });
}

} // namespace

TaskManager::TaskManager(QString uid, RecordingManager &recordings, store::DocumentStore &store, QObject *parent)
    : QObject(parent)
    , m_uid(std::move(uid))
    , m_recordings(recordings)
    , m_store(store)
    , m_tasksQuery(m_store, store::Query(StorePaths::tasks(m_uid)), QStringLiteral("Error fetching tasks: "),
                   [this](const store::QuerySnapshot &snapshot) { tasksArrived(snapshot); })
    , m_termsQuery(m_store, store::Query(StorePaths::terms(m_uid)), QStringLiteral("Error fetching terms: "),
                   [this](const store::QuerySnapshot &snapshot) { termsArrived(snapshot); })
{
}

void TaskManager::tasksArrived(const store::QuerySnapshot &snapshot)
{
    setTasks(sortedByName(decodedRecords<JobTask>(snapshot)));
}

void TaskManager::termsArrived(const store::QuerySnapshot &snapshot)
{
    setTerms(sortedByLatestStart(decodedRecords<Term>(snapshot)));
}

void TaskManager::setTasks(QList<JobTask> tasks)
{
    assertMainThread();
    if (sameRecords(m_tasks, tasks))
        return;
    m_tasks = std::move(tasks);
    emit tasksChanged();
}

void TaskManager::setTerms(QList<Term> terms)
{
    assertMainThread();
    if (sameRecords(m_terms, terms))
        return;
    m_terms = std::move(terms);
    emit termsChanged();
}

} // namespace quorvel

#include "moc_TaskManager.cpp"
