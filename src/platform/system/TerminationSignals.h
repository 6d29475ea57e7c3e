#pragma once

#include <QObject>

class QSocketNotifier;

namespace quorvel {

// SIGTERM (a logout, `systemctl`, `kill`) and SIGINT (a terminal's Ctrl+C)
// as a request to quit: `terminationRequested` is emitted on the main thread,
// so the application ends through its own exit path (a recording in progress
// is saved, the private temporary folder removed) instead of as after a crash.
// Only the first signal is caught: a second one ends the process as usual,
// should the exit path hang. One object per process.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void deliver();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace quorvel
