#pragma once

#include "AppInfo.h"
#include "Clock.h"
#include "Paths.h"
#include "Preferences.h"

#include <memory>

namespace quorvel {

// The set of platform backends the services are built from: the clock, the
// folders, the preferences and the edition. The composition root builds the
// services from the current Environment; tests install their own (temporary
// folders, manual clock) and build their services after it.
class Environment
{
public:
    Environment(AppInfo appInfo, Paths paths, std::shared_ptr<Clock> clock, std::shared_ptr<Preferences> preferences);

    // The real environment for the edition: system clock, standard folders,
    // native preferences.
    static std::shared_ptr<Environment> makeDefault(const AppInfo &appInfo);

    static Environment &current();
    // Makes `environment` current: services built from now on read it.
    static void install(std::shared_ptr<Environment> environment);

    const AppInfo &appInfo() const { return m_appInfo; }
    const Paths &paths() const { return m_paths; }
    Clock &clock() const { return *m_clock; }
    Preferences &preferences() const { return *m_preferences; }

private:
    AppInfo m_appInfo;
    Paths m_paths;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<Preferences> m_preferences;
};

} // namespace quorvel
