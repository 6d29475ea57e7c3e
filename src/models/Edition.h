#pragma once

#include <QString>

namespace quorvel {

// True in the lecture edition (application id "com.velmont.lectorix"). The
// edition is fixed when the program starts, so the flag never changes during
// a run; tests switch it by installing another Environment.
bool isLectureEdition();

// The word for a group of recordings: "Subject"/"Subjects" in the lecture
// edition, "Project"/"Projects" in the meeting edition. Shown as it is,
// never translated, so both editions read the same in every language.
QString groupNounSingular();
QString groupNounPlural();

} // namespace quorvel
