/*
 * Stores one listener change as given, without checking the indexes against the type.
 */
#include "DocumentChange.h"

namespace quorvel::store {

DocumentChange::DocumentChange(Type type, DocumentSnapshot document, int oldIndex, int newIndex)
    : m_type(type)
    , m_document(std::move(document))
    , m_oldIndex(oldIndex)
    , m_newIndex(newIndex)
{
}

} // namespace quorvel::store
