/*
 * Gives each test a temporary folder with an Environment built over it, and lets the test drive
 * time by hand. SetUp() makes the folder before install(), which derives the paths and the
 * preferences file from it and starts a new clock. settleUntil() and letWaitsEnd() both alternate
 * between running events and advancing a manual clock.
 */
#include "TestEnvironment.h"

#include "RunTask.h"

#include <QCoreApplication>
#include <QDir>

namespace quorvel::test {

void TestEnvironment::SetUp()
{
    m_folder = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_folder->isValid());
    QDir(m_folder->path()).mkpath(QStringLiteral("data/Documents"));
    install(AppInfo::Edition::Meeting);
}

void TestEnvironment::TearDown()
{
    // processEvents() does not carry out deleteLater() requests made outside an event loop, so
    // these are sent by name first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void TestEnvironment::useEdition(AppInfo::Edition edition)
{
    install(edition);
}

void TestEnvironment::usePreferencesFile(const QString &file)
{
    Environment::install(std::make_shared<Environment>(environment().appInfo(), environment().paths(), m_clock,
                                                       std::make_shared<Preferences>(file)));
}

void TestEnvironment::install(AppInfo::Edition edition)
{
    // The clock is replaced too, so a reference taken from clock() before useEdition() no longer
    // belongs to the installed environment.
    m_clock = std::make_shared<ManualClock>();
    auto preferences = std::make_shared<Preferences>(m_folder->filePath(QStringLiteral("preferences.ini")));
    Environment::install(
        std::make_shared<Environment>(AppInfo(edition), Paths(dataFolder(), documentsFolder()), m_clock, preferences));
}

QString TestEnvironment::dataFolder() const
{
    return m_folder->filePath(QStringLiteral("data"));
}

QString TestEnvironment::documentsFolder() const
{
    return m_folder->filePath(QStringLiteral("data/Documents"));
}

bool TestEnvironment::settleUntil(const std::function<bool()> &done)
{
    for (int round = 0; round < 400; ++round) {
        if (processEventsUntil(done, 10))
            return true;
        clock().advance(std::chrono::milliseconds(250));
    }
    // The last advance may have been the one that was needed, so the condition is checked once
    // more.
    return done();
}

void letWaitsEnd(ManualClock &clock)
{
    // The first round runs even without an active timer, so that events already queued are
    // handled; the limit of ten stops a wait that keeps restarting.
    for (int round = 0; round < 10 && (round == 0 || clock.activeTimerCount() > 0); ++round) {
        clock.advance(std::chrono::hours(1));
        processEventsUntil([] { return false; }, 5);
    }
}

} // namespace quorvel::test
