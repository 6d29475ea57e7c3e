/*
 * Reads, writes and removes secrets through QtKeychain, one job for each call. Each method keeps
 * its job in a handle, awaits finish() and only then looks at the job's error, so the job has to
 * outlive its own end.
 */
#include "KeychainSecretBackend.h"

#include "platform/system/AppError.h"

#include <qt6keychain/keychain.h>

#include <qcorosignal.h>

#include <memory>

namespace quorvel {

namespace {

struct JobDeleter
{
    // The coroutine may resume from within the job's finished signal, where deleting the job
    // directly would destroy the sender.
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};
using JobHandle = std::unique_ptr<QKeychain::Job, JobDeleter>;

AppError failureOf(const QKeychain::Job &job)
{
    const bool unavailable = job.error() == QKeychain::NoBackendAvailable || job.error() == QKeychain::NotImplemented;
    // The job's text never holds the secret itself.
    return AppError(QStringLiteral("SecretBackend"),
                    unavailable ? SecretBackend::unavailableCode : int(job.error()) + 100,
                    QStringLiteral("The secret service failed: ") + job.errorString());
}

QCoro::Task<> finish(QKeychain::Job &job)
{
    // By default a job deletes itself once finished; the caller still reads its error and text,
    // and its handle would delete it a second time.
    job.setAutoDelete(false);
    auto finishing = qCoro(&job, &QKeychain::Job::finished);
    job.start();
    co_await std::move(finishing);
}

} // namespace

KeychainSecretBackend::KeychainSecretBackend(QString serviceName)
    : m_serviceName(std::move(serviceName))
{
}

QCoro::Task<std::optional<QString>> KeychainSecretBackend::read(QString name)
{
    auto *job = new QKeychain::ReadPasswordJob(m_serviceName);
    JobHandle handle(job);
    job->setKey(name);
    auto running = finish(*job);
    co_await std::move(running);
    // An entry that does not exist is an answer, not a failure.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw failureOf(*job);
    co_return job->textData();
}

QCoro::Task<> KeychainSecretBackend::write(QString name, QString secret)
{
    auto *job = new QKeychain::WritePasswordJob(m_serviceName);
    JobHandle handle(job);
    job->setKey(name);
    job->setTextData(secret);
    auto running = finish(*job);
    co_await std::move(running);
    if (job->error() != QKeychain::NoError)
        throw failureOf(*job);
}

QCoro::Task<> KeychainSecretBackend::remove(QString name)
{
    auto *job = new QKeychain::DeletePasswordJob(m_serviceName);
    JobHandle handle(job);
    job->setKey(name);
    auto running = finish(*job);
    co_await std::move(running);
    // Removing an entry that is not there succeeds, so a removal can be repeated.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw failureOf(*job);
}

} // namespace quorvel
