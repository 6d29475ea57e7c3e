#pragma once

#include "app/components/SteppedListModel.h"

#include <QPointer>
#include <QString>
#include <QVariant>

namespace quorvel {

class ImportProgress;

struct ImportProgressRow
{
    QString importId;
    QString line;

    QString id() const { return importId; }
    QVariant value(int role) const;
};

// The imports under way (documents, audio and video), a row each, in the
// order they began: what the import is doing ("Reading “slides.pdf”: page 3
// of 40", "Copying “talk.wav”…") and the id its Cancel ends it by. Follows
// the ImportProgress row by row. While the
// pointer is over the rows (holdingPlaces), an import that ends leaves its
// row blank in its place instead of moving the rows below it up, so a click
// meant for one Cancel never lands on its neighbour's; the blank rows go
// once the pointer leaves.
class ImportProgressModel : public SteppedListModel<ImportProgressRow>
{
    Q_OBJECT
    Q_PROPERTY(bool holdingPlaces READ holdingPlaces WRITE setHoldingPlaces NOTIFY holdingPlacesChanged)
public:
    enum Role { ImportIdRole = Qt::UserRole + 1, LineRole };

    explicit ImportProgressModel(QObject *parent = nullptr);

    void setImports(ImportProgress *imports);

    QHash<int, QByteArray> roleNames() const override;

    // Ends the import of `importId` (a copy within a buffer's length, a
    // PDF's reader at once).
    Q_INVOKABLE void cancel(const QString &importId);

    bool holdingPlaces() const { return m_holdingPlaces; }
    void setHoldingPlaces(bool holding);

signals:
    void holdingPlacesChanged();

private:
    void update();

    QPointer<ImportProgress> m_imports;
    bool m_holdingPlaces = false;
};

} // namespace quorvel
