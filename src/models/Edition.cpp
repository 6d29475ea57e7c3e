/*
 * Answers which edition is running by asking the current Environment at each call, and picks the
 * group nouns from that answer.
 */
#include "Edition.h"

#include "platform/system/Environment.h"

namespace quorvel {

bool isLectureEdition()
{
    return Environment::current().appInfo().isLectureEdition();
}

QString groupNounSingular()
{
    return isLectureEdition() ? QStringLiteral("Subject") : QStringLiteral("Project");
}

QString groupNounPlural()
{
    return isLectureEdition() ? QStringLiteral("Subjects") : QStringLiteral("Projects");
}

} // namespace quorvel
