#pragma once

#include "RunTask.h"
#include "TestEnvironment.h"

#include <memory>

namespace quorvel::test {

// A test's own graph of services, built on first use from the test's
// environment (so a test can first lay out files) and ended before the
// environment goes. `Graph` is the application's AppServices or a smaller
// graph of the layer under test.
template<typename Graph, typename Base = TestEnvironment>
class WithServices : public Base
{
protected:
    void TearDown() override
    {
        m_services.reset();
        Base::TearDown();
    }

    Graph &services()
    {
        if (!m_services)
            m_services = makeServices();
        return *m_services;
    }
    // A fixture whose graph takes fakes makes it here.
    virtual std::unique_ptr<Graph> makeServices() { return std::make_unique<Graph>(); }
    bool hasServices() const { return m_services != nullptr; }
    // Signs up the test account "ada@example.org" and waits for its
    // session, which it returns (null when signing up failed).
    auto signUpAda()
    {
        runTask(services().auth().createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                                QStringLiteral("Ada"), QString()));
        processEventsUntil([this] { return services().sessions().session() != nullptr; });
        return services().sessions().session();
    }
    // Ends the graph; the next services() builds a new one, as a restart would.
    void endServices() { m_services.reset(); }
    // The services end with the environment they were built from.
    void useEdition(AppInfo::Edition edition)
    {
        endServices();
        Base::useEdition(edition);
    }

private:
    std::unique_ptr<Graph> m_services;
};

} // namespace quorvel::test
