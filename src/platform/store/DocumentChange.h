#pragma once

#include "DocumentSnapshot.h"

namespace quorvel::store {

// One change between two deliveries of a query listener. The indexes follow
// the usual convention of document database listeners: changes are listed
// removals first, then additions, then modifications; oldIndex is the
// document's position before this change (assuming the earlier changes of
// the list were applied), newIndex its position after it; -1 where the
// document is not in the result.
class DocumentChange
{
public:
    enum class Type { Added, Modified, Removed };

    DocumentChange(Type type, DocumentSnapshot document, int oldIndex, int newIndex);

    Type type() const { return m_type; }
    const DocumentSnapshot &document() const { return m_document; }
    int oldIndex() const { return m_oldIndex; }
    int newIndex() const { return m_newIndex; }

private:
    Type m_type;
    DocumentSnapshot m_document;
    int m_oldIndex;
    int m_newIndex;
};

} // namespace quorvel::store
