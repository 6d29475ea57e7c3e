#pragma once

#include "platform/system/Environment.h"
#include "platform/system/ManualClock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace quorvel::test {

// A fixture that installs a fresh Environment for each test: temporary data
// and documents folders, preferences in a temporary file, and a manual clock.
// The services a test uses are its own (WithServices).
class TestEnvironment : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Reinstalls the environment for the other edition.
    void useEdition(AppInfo::Edition edition);
    // Reinstalls the environment (same edition and clock) with its
    // preferences in `file`, e.g. on a full disk.
    void usePreferencesFile(const QString &file);

    ManualClock &clock() { return *m_clock; }
    Environment &environment() { return Environment::current(); }
    QString dataFolder() const;
    QString documentsFolder() const;
    // Runs events and moves the clock on a quarter second whenever nothing
    // else happens, until `done` holds (at most 100 s of the clock): the
    // application's waits (a chat's debounce, the wait after an analysis)
    // pass without real waiting.
    bool settleUntil(const std::function<bool()> &done);

private:
    void install(AppInfo::Edition edition);

    std::unique_ptr<QTemporaryDir> m_folder;
    std::shared_ptr<ManualClock> m_clock;
};

// Moves `clock` on until no wait is pending on it: a wait that ends may
// start another (the summary check sends its request, then waits for the
// reply). For the end of a test, so that no suspended work outlives it.
void letWaitsEnd(ManualClock &clock);

} // namespace quorvel::test
