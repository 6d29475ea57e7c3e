/*
 * Mirrors the running imports as list rows. Every progressChanged runs update, which builds the
 * wanted rows afresh and hands them to applyRows. While places are held, the rows already present
 * come first, so the result depends on what the list held before.
 */
#include "ImportProgressModel.h"

#include "services/ImportProgress.h"

#include <algorithm>

namespace quorvel {

QVariant ImportProgressRow::value(int role) const
{
    switch (role) {
    case ImportProgressModel::ImportIdRole:
        return importId;
    case ImportProgressModel::LineRole:
        return line;
    default:
        return {};
    }
}

ImportProgressModel::ImportProgressModel(QObject *parent)
    : SteppedListModel(ImportIdRole, LineRole, parent)
{
}

void ImportProgressModel::setImports(ImportProgress *imports)
{
    if (m_imports == imports)
        return;
    // Without this the former source would go on triggering update after it was replaced.
    if (m_imports)
        disconnect(m_imports, nullptr, this, nullptr);
    m_imports = imports;
    if (m_imports)
        connect(m_imports, &ImportProgress::progressChanged, this, &ImportProgressModel::update);
    update();
}

QHash<int, QByteArray> ImportProgressModel::roleNames() const
{
    return {{ImportIdRole, "importId"}, {LineRole, "line"}};
}

void ImportProgressModel::cancel(const QString &importId)
{
    if (m_imports)
        m_imports->cancel(importId);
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
    const QStringList running = m_imports ? m_imports->importsUnderWay() : QStringList();
    // Uses m_imports without a test: it is called only for ids found in running, which is empty
    // when there is no source.
    const auto rowOf = [this](const QString &id) { return ImportProgressRow{id, m_imports->progressLine(id)}; };
    QList<ImportProgressRow> shown;
    if (m_holdingPlaces) {
        // With rows A, B and C where B has ended, this gives A, a blank row that keeps B's id, and
        // C; a new import D then goes below them.
        for (const ImportProgressRow &row : rows())
            shown.append(running.contains(row.importId) ? rowOf(row.importId) : ImportProgressRow{row.importId, {}});
    }
    for (const QString &id : running) {
        const bool placed = std::any_of(shown.cbegin(), shown.cend(),
                                        [&id](const ImportProgressRow &row) { return row.importId == id; });
        if (!placed)
            shown.append(rowOf(id));
    }
    applyRows(std::move(shown));
}

} // namespace quorvel

#include "moc_ImportProgressModel.cpp"
