#pragma once

namespace quorvel {

// Ends the process with `status` once its own objects are closed: output is
// flushed and, in a sanitizer build, leaks are checked; the libraries' static
// destructors do not run. Qt Multimedia 6.4 tears its PulseAudio engine down
// there without the lock of the engine's main loop, whose thread still runs,
// and libpulse then at times aborts (docs/ci.md).
[[noreturn]] void endProcess(int status);

} // namespace quorvel
