#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

namespace quorvel {

// The library window. For now its frame: the product name and the signed-in
// user, with signing out.
class LibraryViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY userChanged)
public:
    explicit LibraryViewModel(QObject *parent = nullptr);

    QString productName() const;
    QString userName() const;
    QString userEmail() const;

    Q_INVOKABLE void signOut();

signals:
    void userChanged();
};

} // namespace quorvel
