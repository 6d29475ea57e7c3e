#include "EndProcess.h"

#include <cstdio>
#include <cstdlib>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace quorvel {

void endProcess(int status)
{
#ifdef __SANITIZE_ADDRESS__
    // The check LeakSanitizer would make at exit, which _Exit skips.
    __lsan_do_leak_check();
#endif
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace quorvel
