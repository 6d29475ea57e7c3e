#pragma once

#include <chrono>

namespace quorvel {

// How long one provider call may take, measured on the environment's clock.
//
// `inactivity` restarts whenever bytes are sent or received, so a long stream
// or upload that keeps moving is never cut, while a server that goes silent
// is stopped. `deadline` counts from the start of the call and never
// restarts: it stops a server that keeps a call alive forever by trickling a
// byte now and then.
struct CallTimeouts
{
    std::chrono::milliseconds inactivity;
    std::chrono::milliseconds deadline;
};

} // namespace quorvel
