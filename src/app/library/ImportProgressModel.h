#pragma once

#include "app/components/SteppedListModel.h"

#include <QPointer>
#include <QString>
#include <QVariant>

namespace quorvel {

class DocumentManager;

struct ImportProgressRow
{
    QString documentId;
    QString line;

    QString id() const { return documentId; }
    QVariant value(int role) const;
};

// The document imports under way, a row each: what the import is doing
// ("Reading “slides.pdf”: page 3 of 40") and the id its Cancel ends it by.
// Follows the manager's imports row by row.
class ImportProgressModel : public SteppedListModel<ImportProgressRow>
{
    Q_OBJECT
public:
    enum Role { DocumentIdRole = Qt::UserRole + 1, LineRole };

    explicit ImportProgressModel(QObject *parent = nullptr);

    void setManager(DocumentManager *manager);

    QHash<int, QByteArray> roleNames() const override;

    // Ends the import of `documentId` (a PDF's reader at once).
    Q_INVOKABLE void cancel(const QString &documentId);

private:
    void update();

    QPointer<DocumentManager> m_manager;
};

} // namespace quorvel
