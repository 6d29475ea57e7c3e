/*
 * Keeps the running imports in a map by id, with a list of the same ids for their order. Both are
 * changed before progressChanged is sent, so a receiver reads the new state.
 */
#include "ImportProgress.h"

namespace quorvel {

namespace {

void request(ImportProgress::Stop &stop)
{
    // The flag comes first, because request_stop runs registered callbacks at once and they may
    // read it.
    stop.requested.store(true);
    stop.source.request_stop();
}

} // namespace

ImportProgress::ImportProgress(QObject *parent)
    : QObject(parent)
{
}

ImportProgress::~ImportProgress()
{
    // The import's work shares ownership of its stop request and can still read it afterwards.
    for (const auto &[id, import] : m_imports)
        request(*import.stop);
}

std::shared_ptr<ImportProgress::Stop> ImportProgress::begin(const QString &id, const QString &line)
{
    auto stop = std::make_shared<Stop>();
    // True only for a new id: beginning one again replaces its line and stop request but keeps its
    // single place in the list.
    if (m_imports.insert_or_assign(id, Import{line, stop}).second)
        m_started.append(id);
    emit progressChanged(id);
    return stop;
}

void ImportProgress::setLine(const QString &id, const QString &line)
{
    const auto found = m_imports.find(id);
    if (found == m_imports.end() || found->second.line == line)
        return;
    found->second.line = line;
    emit progressChanged(id);
}

void ImportProgress::end(const QString &id)
{
    if (!m_imports.erase(id))
        return;
    m_started.removeOne(id);
    emit progressChanged(id);
}

QString ImportProgress::progressLine(const QString &id) const
{
    const auto found = m_imports.find(id);
    return found == m_imports.end() ? QString() : found->second.line;
}

QStringList ImportProgress::progressLines() const
{
    QStringList lines;
    for (const QString &id : m_started)
        lines.append(m_imports.at(id).line);
    return lines;
}

bool ImportProgress::isCancelled(const QString &id) const
{
    const auto found = m_imports.find(id);
    return found != m_imports.end() && found->second.stop->requested.load();
}

void ImportProgress::cancel(const QString &id)
{
    const auto found = m_imports.find(id);
    if (found == m_imports.end())
        return;
    // The import stays listed until end(). `found` is not used after the signal, whose receiver
    // may erase it.
    request(*found->second.stop);
    emit cancelRequested(id);
}

void ImportProgress::stopAll()
{
    // A copy: a receiver of cancelRequested may end an import.
    for (const QString &id : QStringList(m_started))
        cancel(id);
}

} // namespace quorvel

#include "moc_ImportProgress.cpp"
