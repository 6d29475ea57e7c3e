#include "ImportProgressModel.h"

#include "workflows/DocumentManager.h"

namespace quorvel {

QVariant ImportProgressRow::value(int role) const
{
    switch (role) {
    case ImportProgressModel::DocumentIdRole:
        return documentId;
    case ImportProgressModel::LineRole:
        return line;
    default:
        return {};
    }
}

ImportProgressModel::ImportProgressModel(QObject *parent)
    : SteppedListModel(DocumentIdRole, LineRole, parent)
{
}

void ImportProgressModel::setManager(DocumentManager *manager)
{
    if (m_manager == manager)
        return;
    if (m_manager)
        disconnect(m_manager, nullptr, this, nullptr);
    m_manager = manager;
    if (m_manager)
        connect(m_manager, &DocumentManager::progressChanged, this, &ImportProgressModel::update);
    update();
}

QHash<int, QByteArray> ImportProgressModel::roleNames() const
{
    return {{DocumentIdRole, "documentId"}, {LineRole, "line"}};
}

void ImportProgressModel::cancel(const QString &documentId)
{
    if (m_manager)
        m_manager->cancelImport(documentId);
}

void ImportProgressModel::update()
{
    QList<ImportProgressRow> rows;
    if (m_manager) {
        for (const QString &id : m_manager->importsUnderWay())
            rows.append({id, m_manager->progressLine(id)});
    }
    applyRows(std::move(rows));
}

} // namespace quorvel

#include "moc_ImportProgressModel.cpp"
