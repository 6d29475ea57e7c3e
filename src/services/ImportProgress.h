#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <memory>
#include <stop_token>

namespace quorvel {

// The imports under way (documents and audio or video alike), each with
// its progress line and its Cancel, in the order they began: the library
// window shows one list of them (ImportProgressModel). An import begins
// with begin(), which hands it the stop request its file work checks (a
// copy within a buffer's length, a video's encoding within a frame),
// changes its line as it goes and ends with end(). cancel() stops one,
// stopAll() every one (the program's end, which must wait for none).
// Main thread only.
class ImportProgress : public QObject
{
    Q_OBJECT
public:
    // Set by cancel() and stopAll(); read by the import's work on any thread.
    struct Stop
    {
        std::atomic_bool requested = false;
        std::stop_source source;
    };

    explicit ImportProgress(QObject *parent = nullptr);
    // Stops whatever still runs.
    ~ImportProgress() override;

    std::shared_ptr<Stop> begin(const QString &id, const QString &line);
    // Changes the line of an import under way (nothing for one that ended).
    void setLine(const QString &id, const QString &line);
    void end(const QString &id);

    // In the order they began.
    QStringList importsUnderWay() const { return m_started; }
    QString progressLine(const QString &id) const;
    QStringList progressLines() const;
    bool isCancelled(const QString &id) const;

    void cancel(const QString &id);
    void stopAll();

signals:
    // An import's line came, changed or went.
    void progressChanged(const QString &id);
    // The import `id` is to stop: work the stop request does not reach (a
    // PDF's reader) is ended by its owner.
    void cancelRequested(const QString &id);

private:
    struct Import
    {
        QString line;
        std::shared_ptr<Stop> stop;
    };
    std::map<QString, Import> m_imports;
    QStringList m_started;
};

} // namespace quorvel
