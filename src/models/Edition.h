#pragma once

namespace quorvel {

// True in the lecture edition (application id "com.velmont.lectorix"). The
// edition is fixed when the program starts, so the flag never changes during
// a run; tests switch it by installing another Environment.
bool isLectureEdition();

} // namespace quorvel
