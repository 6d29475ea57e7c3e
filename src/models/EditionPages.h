#pragma once

#include <QString>
#include <QUrl>

namespace quorvel {

// The web pages of the two editions, which the sign-in screen links to.
// There is no app store page per edition on Linux: each edition's page is an
// address set when the program is built (the CMake cache variables
// QUORVEL_MEETING_EDITION_PAGE and QUORVEL_LECTURE_EDITION_PAGE, empty by
// default).
struct EditionPages
{
    QString meeting;
    QString lecture;

    // The addresses this build was configured with.
    static EditionPages configured();

    // The lecture or the meeting edition's page; empty, so that no link is
    // shown, when its address is empty or not an http(s) web address.
    QUrl pageOf(bool lectureEdition) const;
};

// The running edition's page as this build configured it; empty when none.
QUrl appStoreURL();

} // namespace quorvel
