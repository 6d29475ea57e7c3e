#pragma once

#include "FakeProviderServer.h"
#include "FakeProviderSettings.h"

#include "support/RunTask.h"
#include "support/TestEnvironment.h"

#include "platform/system/AppError.h"

#include <functional>
#include <vector>

namespace quorvel::test {

// A test environment (manual clock, temporary folders) with a fake provider
// server and settings pointing every provider at it. Calls started with
// start() are brought to an end before the environment goes, even when a
// test stops early.
class FakeProviderTest : public TestEnvironment
{
protected:
    void TearDown() override;

    template<typename T>
    StartedTask<T> start(QCoro::Task<T> task)
    {
        StartedTask<T> started(std::move(task));
        m_started.push_back([started] { return started.isFinished(); });
        return started;
    }

    // The AppError the task throws (a test failure when it throws none).
    template<typename T>
    static AppError failureOf(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const AppError &error) {
            return error;
        }
        ADD_FAILURE() << "the call did not fail";
        return AppError({}, 0, {});
    }

    // The AppError a started call ends with (a test failure when it ends without one).
    template<typename T>
    static AppError failureOf(StartedTask<T> &call)
    {
        try {
            call.result();
        } catch (const AppError &error) {
            return error;
        }
        ADD_FAILURE() << "the call did not fail";
        return AppError({}, 0, {});
    }

    // Follows a reply that trickles a piece every `interval` of the manual
    // clock: advances the clock `steps` times, each time until the call has
    // taken one more piece (`taken()` counts them). A test failure when the
    // call ends on the way.
    template<typename T>
    void followTrickle(const StartedTask<T> &call, const std::function<int()> &taken, int steps,
                       std::chrono::milliseconds interval)
    {
        for (int step = 1; step <= steps; ++step) {
            clock().advance(interval);
            processEventsUntil([&] { return taken() == step || call.isFinished(); });
            if (call.isFinished()) {
                ADD_FAILURE() << "the call ended after " << step * interval.count() / 1000 << " s";
                return;
            }
        }
    }

    // The request carries the provider's key in `header` after `prefix`
    // (checked without ever printing the key).
    static void expectKeyHeader(const RecordedRequest &request, const QByteArray &header, ProviderId provider,
                                const QByteArray &prefix = {});
    static QJsonObject json(const char *text);

    FakeProviderServer server;
    ProviderSettings settings = FakeProviderSettings::pointingAt(server);

private:
    std::vector<std::function<bool()>> m_started;
};

} // namespace quorvel::test
