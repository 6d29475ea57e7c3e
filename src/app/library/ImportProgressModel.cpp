#include "ImportProgressModel.h"

#include "workflows/DocumentManager.h"

#include <algorithm>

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

void ImportProgressModel::setHoldingPlaces(bool holding)
{
    if (m_holdingPlaces == holding)
        return;
    m_holdingPlaces = holding;
    emit holdingPlacesChanged();
    update();
}

void ImportProgressModel::update()
{
    const QStringList running = m_manager ? m_manager->importsUnderWay() : QStringList();
    const auto rowOf = [this](const QString &id) { return ImportProgressRow{id, m_manager->progressLine(id)}; };
    QList<ImportProgressRow> shown;
    if (m_holdingPlaces) {
        for (const ImportProgressRow &row : rows())
            shown.append(running.contains(row.documentId) ? rowOf(row.documentId)
                                                          : ImportProgressRow{row.documentId, {}});
    }
    for (const QString &id : running) {
        const bool placed = std::any_of(shown.cbegin(), shown.cend(),
                                        [&id](const ImportProgressRow &row) { return row.documentId == id; });
        if (!placed)
            shown.append(rowOf(id));
    }
    applyRows(std::move(shown));
}

} // namespace quorvel

#include "moc_ImportProgressModel.cpp"
