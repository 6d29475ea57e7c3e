#include "Edition.h"

#include "platform/system/Environment.h"

namespace quorvel {

bool isLectureEdition()
{
    return Environment::current().appInfo().isLectureEdition();
}

} // namespace quorvel
