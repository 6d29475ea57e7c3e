#pragma once

namespace quorvel::test {

// Sets the process's umask while it lives.
class ScopedUmask
{
public:
    explicit ScopedUmask(unsigned mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    unsigned m_previous;
};

} // namespace quorvel::test
