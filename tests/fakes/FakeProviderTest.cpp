#include "FakeProviderTest.h"

#include <QJsonDocument>

namespace quorvel::test {

void FakeProviderTest::TearDown()
{
    // A call still waiting on the server would otherwise resume in the next
    // test, after this test's clock is gone. That holds for calls nobody
    // awaits any more, too (the uploads a cancelled run leaves behind): a call
    // keeps its timeouts running on this clock until it has ended.
    server.shutDown();
    EXPECT_TRUE(processEventsUntil([this] {
        return clock().activeTimerCount() == 0
            && std::all_of(m_started.begin(), m_started.end(), [](const auto &finished) { return finished(); });
    })) << "work of this test is still running";
    TestEnvironment::TearDown();
}

void FakeProviderTest::expectKeyHeader(const RecordedRequest &request, const QByteArray &header, ProviderId provider,
                                       const QByteArray &prefix)
{
    EXPECT_TRUE(request.header(header) == prefix + FakeProviderSettings::key(provider).toLatin1())
        << "the " << header.toStdString() << " header does not carry the " << providerName(provider).toStdString()
        << " key";
}

QJsonObject FakeProviderTest::json(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

} // namespace quorvel::test
