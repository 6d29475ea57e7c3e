#include "SharedInstance.h"

#include <vector>

namespace quorvel {

namespace {
std::vector<std::function<void()>> &resetters()
{
    static std::vector<std::function<void()>> list;
    return list;
}
} // namespace

void SharedInstanceRegistry::add(std::function<void()> reset)
{
    resetters().push_back(std::move(reset));
}

void SharedInstanceRegistry::resetAll()
{
    // Newest first: later services may depend on earlier ones.
    auto &list = resetters();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        (*it)();
}

} // namespace quorvel
