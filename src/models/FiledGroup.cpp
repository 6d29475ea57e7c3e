/*
 * Picks the key by presence alone; an empty map gives "courseId".
 */
#include "FiledGroup.h"

namespace quorvel {

QString filedGroupKey(const store::Map &data)
{
    const QString current = QStringLiteral("taskId");
    return data.contains(current) ? current : QStringLiteral("courseId");
}

} // namespace quorvel
