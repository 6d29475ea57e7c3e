#pragma once

#include <functional>
#include <memory>

namespace quorvel {

// Tests start every case from fresh shared instances: each SharedInstance
// registers itself here and resetAll() drops them all.
class SharedInstanceRegistry
{
public:
    static void add(std::function<void()> reset);
    static void resetAll();
};

// Holds the one instance of a long-lived service, created on first use from
// the current Environment. Use as a function-local static in T::shared().
template<typename T>
class SharedInstance
{
public:
    T &get()
    {
        if (!m_instance)
            set(std::make_unique<T>());
        return *m_instance;
    }

    // Makes `instance` the one instance: the composition root's choice of
    // how it is made, before anything used get().
    void set(std::unique_ptr<T> instance)
    {
        m_instance = std::move(instance);
        if (!m_registered) {
            m_registered = true;
            SharedInstanceRegistry::add([this] { m_instance.reset(); });
        }
    }

    bool exists() const { return m_instance != nullptr; }

private:
    std::unique_ptr<T> m_instance;
    bool m_registered = false;
};

} // namespace quorvel
