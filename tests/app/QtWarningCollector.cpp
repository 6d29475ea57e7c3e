/*
 * Swaps in Qt's process-wide message handler for an object's lifetime and copies matching messages
 * into the caller's list. The handler is a plain static function, so it finds its collector
 * through a file-level pointer, which the constructor sets and the destructor clears. Filtering
 * decides only what is collected, since forwarding to the previous handler happens either way.
 */
#include "QtWarningCollector.h"

namespace quorvel::test {

namespace {

QtWarningCollector *active = nullptr;

bool aboutQml(const QMessageLogContext &context, const QString &message)
{
    const QLatin1StringView category(context.category ? context.category : "");
    return message.contains(QLatin1StringView(".qml")) || category.startsWith(QLatin1StringView("qt.qml"))
        || category == QLatin1StringView("qml") || category == QLatin1StringView("js");
}

bool fromTestPlatform(const QString &message)
{
    return message.startsWith(QLatin1StringView("QStandardPaths:"))
        || message.startsWith(QLatin1StringView("This plugin does not support"));
}

} // namespace

QtWarningCollector::QtWarningCollector(Scope scope, QStringList &warnings)
    : m_scope(scope)
    , m_warnings(warnings)
{
    Q_ASSERT(!active);
    active = this;
    m_previous = qInstallMessageHandler(handle);
}

QtWarningCollector::~QtWarningCollector()
{
    // The old handler goes back before the pointer is cleared, so a message arriving in between no
    // longer reaches this object.
    qInstallMessageHandler(m_previous);
    active = nullptr;
}

void QtWarningCollector::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!active)
        return;
    if (active->collects(type, context, message))
        active->m_warnings.append(message);
    if (active->m_previous)
        active->m_previous(type, context, message);
}

bool QtWarningCollector::collects(QtMsgType type, const QMessageLogContext &context, const QString &message) const
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return false;
    switch (m_scope) {
    case Scope::qml:
        return aboutQml(context, message);
    case Scope::everything:
        return !fromTestPlatform(message);
    }
    // Both scopes return inside the switch, so only a value outside the enum gets here, and it is
    // collected.
    return true;
}

} // namespace quorvel::test
