/*
 * Keeps the shared set of hooks, created on first use.
 */
#include "RecordingManagerHooks.h"

namespace quorvel {

RecordingManagerHooks &RecordingManagerHooks::installed()
{
    static RecordingManagerHooks hooks;
    return hooks;
}

} // namespace quorvel
