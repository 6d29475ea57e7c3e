/*
 * Holds the process-wide current environment and builds the default one on demand. Services reach
 * the clock, folders and preferences through current(), so a replacement has to be installed
 * before they are built.
 */
#include "Environment.h"

#include "SystemClock.h"

namespace quorvel {

namespace {
std::shared_ptr<Environment> &currentEnvironment()
{
    static std::shared_ptr<Environment> environment;
    return environment;
}
} // namespace

Environment::Environment(AppInfo appInfo, Paths paths, std::shared_ptr<Clock> clock,
                         std::shared_ptr<Preferences> preferences)
    : m_appInfo(appInfo)
    , m_paths(std::move(paths))
    , m_clock(std::move(clock))
    , m_preferences(std::move(preferences))
{
}

std::shared_ptr<Environment> Environment::makeDefault(const AppInfo &appInfo)
{
    // The folders follow from the edition's application id, so the edition must be settled first.
    return std::make_shared<Environment>(appInfo, Paths::fromEnvironment(appInfo.applicationId()),
                                         std::make_shared<SystemClock>(), std::make_shared<Preferences>());
}

Environment &Environment::current()
{
    auto &environment = currentEnvironment();
    // With nothing installed, the first call creates the default environment for the meeting
    // edition and keeps it for later calls.
    if (!environment)
        environment = makeDefault(AppInfo());
    return *environment;
}

// The previous environment loses this reference, so references from current() may dangle unless
// someone else shares it. Installing null makes the next current() build a default.
void Environment::install(std::shared_ptr<Environment> environment)
{
    currentEnvironment() = std::move(environment);
}

} // namespace quorvel
