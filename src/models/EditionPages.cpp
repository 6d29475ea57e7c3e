/*
 * Chooses the web page of the running edition from two addresses set at build time.
 */
#include "EditionPages.h"

#include "Edition.h"
#include "WebAddress.h"

namespace quorvel {

EditionPages EditionPages::configured()
{
    // Both macros must expand to string literals, as QStringLiteral requires.
    return {QStringLiteral(QUORVEL_MEETING_EDITION_PAGE), QStringLiteral(QUORVEL_LECTURE_EDITION_PAGE)};
}

QUrl EditionPages::pageOf(bool lectureEdition) const
{
    return webAddress(lectureEdition ? lecture : meeting);
}

QUrl appStoreURL()
{
    return EditionPages::configured().pageOf(isLectureEdition());
}

} // namespace quorvel
