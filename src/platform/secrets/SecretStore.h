#pragma once

#include "OwnerOnlyIniFile.h"
#include "SecretBackend.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QStringList>

#include <memory>

namespace quorvel {

// The application's secrets (the AI services' keys), each under a name: in
// the desktop's secret store when one runs, else in the owner-only settings
// file (entry "key" of the section of that name), where they were kept
// before there was a secret store. A key written to the secret store is
// removed from the file, so no copy stays in the clear.
//
// load() reads the secrets once (the app does it at start) into memory,
// from where value() answers at once on any thread. Secrets are never
// logged; masked() is the only form in which one is shown again.
class SecretStore : public QObject
{
    Q_OBJECT
public:
    enum class Road { Unknown, SecretService, File };
    Q_ENUM(Road)

    // $XDG_CONFIG_HOME/quorvel/providers.conf
    static QString defaultFile();

    // The desktop's secret service and defaultFile().
    explicit SecretStore(QObject *parent = nullptr);
    SecretStore(std::shared_ptr<SecretBackend> backend, QString file, QObject *parent = nullptr);

    // Reads the named secrets. A secret service that is not there, or fails
    // before it ever answered, sends every later read and write to the file.
    QCoro::Task<> load(QStringList names);
    // Stores `secret` under `name` (an empty one removes it). Throws
    // AppError when neither road can keep it.
    QCoro::Task<> store(QString name, QString secret);

    std::optional<QString> value(const QString &name) const;
    Road road() const;
    const QString &file() const { return m_file.path(); }

    // "••••" and the last four characters (only "••••" for a short secret).
    static QString masked(const QString &secret);

signals:
    void changed();

private:
    QCoro::Task<std::optional<QString>> readOne(QString name);
    std::optional<QString> fileValue(const QString &name) const;
    void remember(const QString &name, const std::optional<QString> &secret);
    void setRoad(Road road);
    // Logs once, in plain words, that keys go to the owner-only file (the
    // file remembers it was said); Settings > Models says it every time.
    void sayFileRoadOnce(const QString &reason) const;
    void forgetFileRoadNote() const;

    std::shared_ptr<SecretBackend> m_backend;
    OwnerOnlyIniFile m_file;
    mutable QMutex m_mutex; // value() and road() are read from any thread
    QHash<QString, QString> m_values;
    Road m_road = Road::Unknown;
};

} // namespace quorvel
