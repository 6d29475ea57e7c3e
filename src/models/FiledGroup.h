#pragma once

#include "platform/store/Value.h"

#include <QString>

namespace quorvel {

// Where a stored item names the group it is filed under. Everything is filed
// under "taskId"; study documents were once filed under "courseId", which is
// still read for a document that has no "taskId" at all (a null "taskId" is
// an item taken out of its group and stays so).
QString filedGroupKey(const store::Map &data);

} // namespace quorvel
