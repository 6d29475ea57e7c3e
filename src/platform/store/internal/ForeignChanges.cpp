#include "ForeignChanges.h"

#include <QCryptographicHash>

#include <algorithm>

namespace quorvel::store {

namespace {

constexpr qsizetype keyBytes = 8;

bool isKey(const QByteArray &word)
{
    return word.size() == 2 * keyBytes
        && std::all_of(word.begin(), word.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

ForeignChanges ForeignChanges::everything()
{
    ForeignChanges changes;
    changes.m_everything = true;
    return changes;
}

QByteArray ForeignChanges::keyOf(const QString &path)
{
    return QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).first(keyBytes).toHex();
}

void ForeignChanges::addNotice(const QByteArray &payload)
{
    const QList<QByteArray> words = payload.split(' ');
    if (words.size() != 2 || !isKey(words[0]) || !isKey(words[1])) {
        m_everything = true;
        return;
    }
    m_collections.insert(words[0]);
    m_documents.insert(words[1]);
}

void ForeignChanges::add(const ForeignChanges &other)
{
    m_everything = m_everything || other.m_everything;
    m_collections.insert(other.m_collections.begin(), other.m_collections.end());
    m_documents.insert(other.m_documents.begin(), other.m_documents.end());
}

bool ForeignChanges::affectsCollection(const CollectionPath &collection) const
{
    return m_everything || m_collections.contains(keyOf(collection.toString()));
}

bool ForeignChanges::affectsDocument(const DocumentPath &document) const
{
    return m_everything || m_documents.contains(keyOf(document.toString()));
}

} // namespace quorvel::store
