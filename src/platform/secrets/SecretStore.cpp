/*
 * Keeps named secrets in memory, backed by either a secret service or an INI file. The road
 * between the two starts as unknown and is settled by how the backend answers in readOne() or
 * store(); once it is the file, this object asks the backend no more. The coroutines change the
 * memory copy after the backing place has answered, then announce it with changed(). Since the
 * store can be destroyed while one of them is suspended, each checks a QPointer to itself before
 * it touches a member again.
 */
#include "SecretStore.h"

#include "KeychainSecretBackend.h"

#include "platform/system/AppError.h"
#include "platform/system/ConsoleLog.h"
#include "platform/system/Environment.h"

#include <QPointer>
#include <QStandardPaths>

namespace quorvel {

namespace {

// Lower case matters here: read() hands back lower-cased names, and these constants are looked up
// as they stand.
const QString keyEntry = QStringLiteral("key");
// The file remembers that its road was said, so it is said once, not at every start.
const QString noteSection = QStringLiteral("secret-store");
const QString noteEntry = QStringLiteral("file-road-said");

bool isUnavailable(const AppError &error)
{
    return error.domain() == QLatin1String("SecretBackend") && error.code() == SecretBackend::unavailableCode;
}

} // namespace

QString SecretStore::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/quorvel/providers.conf");
}

SecretStore::SecretStore(QObject *parent)
    : SecretStore(std::make_shared<KeychainSecretBackend>(Environment::current().appInfo().applicationId()),
                  defaultFile(), parent)
{
}

SecretStore::SecretStore(std::shared_ptr<SecretBackend> backend, QString file, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_file(std::move(file))
{
}

// Names are read one after another, so the road found for the first already serves the next.
// changed() comes once, after the last; a name with no secret loses the value it had in memory.
QCoro::Task<> SecretStore::load(QStringList names)
{
    QPointer<SecretStore> self(this);
    for (const QString &name : names) {
        auto reading = readOne(name);
        const std::optional<QString> secret = co_await std::move(reading);
        if (!self)
            co_return;
        remember(name, secret);
    }
    emit changed();
}

QCoro::Task<std::optional<QString>> SecretStore::readOne(QString name)
{
    QPointer<SecretStore> self(this);
    if (road() != Road::File) {
        std::optional<AppError> failure;
        std::optional<QString> secret;
        try {
            auto reading = m_backend->read(name);
            secret = co_await std::move(reading);
        } catch (const AppError &error) {
            // Keeping the error for later lets the check for a destroyed store come before any use
            // of the members.
            failure = error;
        }
        if (!self)
            co_return std::nullopt;
        if (!failure) {
            setRoad(Road::SecretService);
            forgetFileRoadNote();
            // A key kept in the file before the secret service was there still counts.
            co_return secret ? secret : fileValue(name);
        }
        // A secret service that worked before and fails now keeps its road;
        // one that never answered is taken as not there.
        if (road() == Road::SecretService && !isUnavailable(*failure)) {
            ConsoleLog::write(
                QStringLiteral("⚠️ Secret %1 could not be read: %2").arg(name, failure->description()));
            // The road stays, so the next call asks the secret service again.
            co_return fileValue(name);
        }
        sayFileRoadOnce(failure->description());
        setRoad(Road::File);
    }
    co_return fileValue(name);
}

// An empty secret means removal on both roads. When the service fails, the file takes over unless
// the service had worked before and is still there.
QCoro::Task<> SecretStore::store(QString name, QString secret)
{
    QPointer<SecretStore> self(this);
    if (road() != Road::File) {
        std::optional<AppError> failure;
        try {
            auto writing = secret.isEmpty() ? m_backend->remove(name) : m_backend->write(name, secret);
            co_await std::move(writing);
        } catch (const AppError &error) {
            failure = error;
        }
        if (!self)
            co_return;
        // Thrown before the file or the memory copy is touched, so the old value goes on being
        // served.
        if (failure && road() == Road::SecretService && !isUnavailable(*failure))
            throw *failure;
        if (!failure) {
            setRoad(Road::SecretService);
            // The file's copy goes only after the service has taken the secret, so a failed write
            // cannot lose both.
            m_file.setValue(name, keyEntry, QString());
            remember(name, secret);
            emit changed();
            co_return;
        }
        setRoad(Road::File);
    }
    // If this throws, memory keeps its former value and changed() is not emitted.
    m_file.setValue(name, keyEntry, secret);
    remember(name, secret);
    emit changed();
}

std::optional<QString> SecretStore::value(const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    // remember() stores names in lower case, so the lookup must fold them the same way.
    const auto found = m_values.constFind(name.toLower());
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

SecretStore::Road SecretStore::road() const
{
    QMutexLocker lock(&m_mutex);
    return m_road;
}

QString SecretStore::masked(const QString &secret)
{
    const QString dots = QStringLiteral("••••");
    // Eight characters or fewer show nothing of the secret; "abcdefghi", with nine, shows
    // "••••fghi".
    return secret.size() > 8 ? dots + secret.right(4) : dots;
}

std::optional<QString> SecretStore::fileValue(const QString &name) const
{
    const QString value = m_file.read().value(name.toLower()).value(keyEntry);
    // An empty entry counts as no secret, as it does in remember().
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

void SecretStore::remember(const QString &name, const std::optional<QString> &secret)
{
    QMutexLocker lock(&m_mutex);
    if (secret && !secret->isEmpty())
        m_values.insert(name.toLower(), *secret);
    else
        m_values.remove(name.toLower());
}

// The note lives in the same INI file as the keys. If it cannot be written, the failure is only
// logged, so that the read that led here still goes on, and a later start says the message again.
void SecretStore::sayFileRoadOnce(const QString &reason) const
{
    if (!m_file.read().value(noteSection).value(noteEntry).isEmpty())
        return;
    ConsoleLog::write(QStringLiteral("No desktop secret service (%1): service keys are kept in %2, readable only by "
                                     "this user")
                          .arg(reason, m_file.path()));
    try {
        m_file.setValue(noteSection, noteEntry, QStringLiteral("yes"));
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("The secret store's note could not be kept: ") + error.description());
    }
}

// A secret service that answers again makes a later fallback worth saying.
void SecretStore::forgetFileRoadNote() const
{
    // readOne() comes here after each successful read; this check spares the file a rewrite when
    // there is no note to remove.
    if (m_file.read().value(noteSection).value(noteEntry).isEmpty())
        return;
    try {
        m_file.setValue(noteSection, noteEntry, QString());
    } catch (const AppError &error) {
        ConsoleLog::write(QStringLiteral("The secret store's note could not be removed: ") + error.description());
    }
}

void SecretStore::setRoad(Road road)
{
    QMutexLocker lock(&m_mutex);
    m_road = road;
}

} // namespace quorvel

#include "moc_SecretStore.cpp"
