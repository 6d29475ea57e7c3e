#pragma once

#include "StoreInternals.h"

#include "platform/store/DocumentPath.h"

#include <QByteArray>
#include <QString>

#include <set>

namespace quorvel::store {

// What commits of other connections changed, as far as their notices say:
// the documents they name, each by the key of its collection and the key of
// its path, or everything when a notice named nothing readable (an older
// server's notice, one that may have been missed, a file's changed data
// version). A listener reads again only when the changes may affect it.
//
// A key is the first 8 bytes of the SHA-256 of the path's UTF-8 text, in
// hexadecimal, as the server's quorvel.notice_key makes it: a notice goes to
// every connection that listens, so it names no path in the clear.
class ForeignChanges
{
public:
    static ForeignChanges everything();
    static QByteArray keyOf(const QString &path);

    // Takes one notice: "<collection key> <document key>"; anything else
    // counts as a change of everything.
    void addNotice(const QByteArray &payload);
    void add(const ForeignChanges &other);
    bool isEmpty() const { return !m_everything && m_documents.empty(); }

    bool affectsCollection(const CollectionPath &collection) const;
    bool affectsDocument(const DocumentPath &document) const;

private:
    bool m_everything = false;
    std::set<QByteArray> m_collections;
    std::set<QByteArray> m_documents;
};

} // namespace quorvel::store
