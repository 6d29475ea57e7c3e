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

// The document imports under way, a row each, in the order they began:
// what the import is doing ("Reading “slides.pdf”: page 3 of 40") and the id
// its Cancel ends it by. Follows the manager's imports row by row. While the
// pointer is over the rows (holdingPlaces), an import that ends leaves its
// row blank in its place instead of moving the rows below it up, so a click
// meant for one Cancel never lands on its neighbour's; the blank rows go
// once the pointer leaves.
class ImportProgressModel : public SteppedListModel<ImportProgressRow>
{
    Q_OBJECT
    Q_PROPERTY(bool holdingPlaces READ holdingPlaces WRITE setHoldingPlaces NOTIFY holdingPlacesChanged)
public:
    enum Role { DocumentIdRole = Qt::UserRole + 1, LineRole };

    explicit ImportProgressModel(QObject *parent = nullptr);

    void setManager(DocumentManager *manager);

    QHash<int, QByteArray> roleNames() const override;

    // Ends the import of `documentId` (a PDF's reader at once).
    Q_INVOKABLE void cancel(const QString &documentId);

    bool holdingPlaces() const { return m_holdingPlaces; }
    void setHoldingPlaces(bool holding);

signals:
    void holdingPlacesChanged();

private:
    void update();

    QPointer<DocumentManager> m_manager;
    bool m_holdingPlaces = false;
};

} // namespace quorvel
