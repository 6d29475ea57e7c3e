/*
 * Swaps the process's umask on construction, keeping the one that umask() returns, and puts it
 * back on destruction.
 */
#include "ScopedUmask.h"

#include <sys/stat.h>

namespace quorvel::test {

ScopedUmask::ScopedUmask(unsigned mask)
    : m_previous(::umask(mode_t(mask)))
{
}

ScopedUmask::~ScopedUmask()
{
    ::umask(mode_t(m_previous));
}

} // namespace quorvel::test
