#pragma once

#include <QString>

namespace quorvel::store {

// The validated path of a collection: an odd number of segments
// ("chatrooms", "users/<uid>/contacts").
class CollectionPath
{
public:
    CollectionPath() = default;

    // Throws an AppError (invalid argument) for a path that breaks the rules
    // of PathSegments.
    static CollectionPath fromString(const QString &path);

    const QString &toString() const { return m_path; }
    bool isEmpty() const { return m_path.isEmpty(); }

    bool operator==(const CollectionPath &) const = default;
    bool operator<(const CollectionPath &other) const { return m_path < other.m_path; }

private:
    explicit CollectionPath(QString path)
        : m_path(std::move(path))
    {
    }

    QString m_path;
};

} // namespace quorvel::store
