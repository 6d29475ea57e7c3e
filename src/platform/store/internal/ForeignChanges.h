#pragma once

#include "StoreInternals.h"

#include "platform/store/DocumentPath.h"
#include "platform/store/Query.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <set>

namespace quorvel::store {

// What commits of other connections changed, as far as their notices say,
// or everything when a notice said nothing this code reads (an older
// server's notice, notices that may have been missed, a file's changed
// data version). A listener reads again only when the changes may affect it.
//
// A server's notice names one changed document: the key of its collection,
// the key of its path, and the keys of the text elements of its top-level
// arrays before and after the change ("<collection>\n<field>\n<element>"),
// or "*" when they did not fit the notice. So a change of a room reaches the
// queries of the participants it had or has (array-contains), not every
// query of the collection. A key is the first 8 bytes of the SHA-256 of the
// UTF-8 text, in hexadecimal, as the server's quorvel.notice_key makes it: a
// notice goes to every connection that listens, and names nothing in the
// clear.
class ForeignChanges
{
public:
    static ForeignChanges everything();
    static QByteArray keyOf(const QString &text);

    // Takes one notice: "<collection key> <document key>" and then the
    // element keys or "*"; anything else counts as a change of everything.
    void addNotice(const QByteArray &payload);
    void add(const ForeignChanges &other);
    bool isEmpty() const { return !m_everything && m_documents.empty(); }

    bool affectsQuery(const Query &query) const;
    bool affectsDocument(const DocumentPath &document) const;

private:
    // The changes to one collection's documents.
    struct CollectionChanges
    {
        bool anyElements = false; // a notice left its elements out
        std::set<QByteArray> elements;
    };

    bool m_everything = false;
    std::map<QByteArray, CollectionChanges> m_collections;
    std::set<QByteArray> m_documents;
};

} // namespace quorvel::store
