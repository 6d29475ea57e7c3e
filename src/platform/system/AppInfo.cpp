/*
 * Turns the program's file name into an edition, from which the application id and product name
 * are then chosen.
 */
#include "AppInfo.h"

#include <QFileInfo>

namespace quorvel {

AppInfo::AppInfo(Edition edition)
    : m_edition(edition)
{
}

AppInfo AppInfo::fromExecutableName(const QString &programPath)
{
    // The directory is dropped but a suffix stays: "/opt/Lectorix" gives the lecture edition,
    // "lectorix.exe" the meeting edition.
    const QString name = QFileInfo(programPath).fileName();
    return AppInfo(name.compare(QLatin1String("lectorix"), Qt::CaseInsensitive) == 0 ? Edition::Lecture
                                                                                     : Edition::Meeting);
}

QString AppInfo::applicationId() const
{
    return QString::fromLatin1(isLectureEdition() ? lectureApplicationId : meetingApplicationId);
}

QString AppInfo::productName() const
{
    return isLectureEdition() ? QStringLiteral("Lectorix") : QStringLiteral("Quorvel");
}

} // namespace quorvel
