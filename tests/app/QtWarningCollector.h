#pragma once

#include <QStringList>
#include <QtGlobal>

namespace quorvel::test {

// Appends the warnings Qt reports while it exists (warning, critical and
// fatal messages; debug and info lines are not warnings) to a test's list,
// and passes every message on to the handler it replaced. One at a time.
class QtWarningCollector
{
public:
    enum class Scope {
        // What QML reports about a view: its files, bindings and scripts.
        qml,
        // Every warning, but for those of the offscreen test platform itself
        // (no runtime folder, windows that cannot be raised).
        everything,
    };

    QtWarningCollector(Scope scope, QStringList &warnings);
    ~QtWarningCollector();
    QtWarningCollector(const QtWarningCollector &) = delete;
    QtWarningCollector &operator=(const QtWarningCollector &) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
    bool collects(QtMsgType type, const QMessageLogContext &context, const QString &message) const;

    const Scope m_scope;
    QStringList &m_warnings;
    QtMessageHandler m_previous = nullptr;
};

} // namespace quorvel::test
