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
