/*
 * Gathers change notices into sets of hashed keys and answers whether a query or a document may be
 * touched by them. Queries and documents are hashed with the same keyOf() that the notices are
 * matched against, so the texts hashed here must be built exactly as the sender builds them. Doubt
 * goes towards reading again: an unreadable notice sets m_everything, which overrides the sets.
 */
#include "ForeignChanges.h"

#include <QCryptographicHash>

#include <algorithm>
#include <optional>

namespace quorvel::store {

namespace {

constexpr qsizetype keyBytes = 8;

bool isKey(const QByteArray &word)
{
    // Sixteen lowercase digits, the form toHex() gives eight bytes; uppercase digits are refused
    // because they would not match a key made here.
    return word.size() == 2 * keyBytes && std::all_of(word.begin(), word.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The text element a query's documents must hold in a top-level array, by
// the key a notice gives it; none when the query names no such element.
std::optional<QByteArray> requiredElement(const Query &query)
{
    for (const QueryFilter &filter : query.filters()) {
        if (filter.op() == QueryFilter::Operator::ArrayContains && filter.fieldPath().segments().size() == 1
            && filter.operand().type() == Value::Type::String) {
            return ForeignChanges::keyOf(query.collection().toString() + QLatin1Char('\n')
                                         + filter.fieldPath().segments().front() + QLatin1Char('\n')
                                         + filter.operand().toString());
        }
    }
    return std::nullopt;
}

} // namespace

ForeignChanges ForeignChanges::everything()
{
    ForeignChanges changes;
    changes.m_everything = true;
    return changes;
}

QByteArray ForeignChanges::keyOf(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).first(keyBytes).toHex();
}

void ForeignChanges::addNotice(const QByteArray &payload)
{
    const QList<QByteArray> words = payload.split(' ');
    const QList<QByteArray> elements = words.mid(2);
    const bool elementsLeftOut = elements == QList<QByteArray>{"*"};
    // The size test comes first because the two key lookups need both words. Two keys with no
    // elements are a valid notice, as all_of() accepts an empty list.
    if (words.size() < 2 || !isKey(words[0]) || !isKey(words[1])
        || (!elementsLeftOut && !std::all_of(elements.begin(), elements.end(), isKey))) {
        m_everything = true;
        return;
    }
    CollectionChanges &collection = m_collections[words[0]];
    m_documents.insert(words[1]);
    if (elementsLeftOut)
        collection.anyElements = true;
    else
        collection.elements.insert(elements.begin(), elements.end());
}

void ForeignChanges::add(const ForeignChanges &other)
{
    m_everything = m_everything || other.m_everything;
    for (const auto &[key, changes] : other.m_collections) {
        CollectionChanges &collection = m_collections[key];
        // Once a notice has left its elements out, the collection keeps that mark through later
        // merges.
        collection.anyElements = collection.anyElements || changes.anyElements;
        collection.elements.insert(changes.elements.begin(), changes.elements.end());
    }
    m_documents.insert(other.m_documents.begin(), other.m_documents.end());
}

bool ForeignChanges::affectsQuery(const Query &query) const
{
    if (m_everything)
        return true;
    const auto collection = m_collections.find(keyOf(query.collection().toString()));
    if (collection == m_collections.end())
        return false;
    // A document the query finds, before or after the change, holds the element.
    const std::optional<QByteArray> element = requiredElement(query);
    // With element keys A and B recorded, a query requiring C is unaffected, while a query
    // requiring no element is affected by a change anywhere in its collection.
    return !element || collection->second.anyElements || collection->second.elements.contains(*element);
}

bool ForeignChanges::affectsDocument(const DocumentPath &document) const
{
    return m_everything || m_documents.contains(keyOf(document.toString()));
}

} // namespace quorvel::store
