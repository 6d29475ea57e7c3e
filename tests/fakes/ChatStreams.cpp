/*
 * Builds streamed chat replies for the fake server; chatStream() wraps the event data that
 * chatDelta() makes.
 */
#include "ChatStreams.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel::test {

// "Hi" gives {"choices":[{"delta":{"content":"Hi"}}]}, compact so that the event's data stays on
// one line.
QByteArray chatDelta(const QString &content)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("choices"),
                                      QJsonArray{QJsonObject{{QStringLiteral("delta"),
                                                              QJsonObject{{QStringLiteral("content"), content}}}}}}})
        .toJson(QJsonDocument::Compact);
}

FakeReply chatStream(const QString &text)
{
    return FakeReply::stream().sendEvent(chatDelta(text)).sendEvent("[DONE]");
}

} // namespace quorvel::test
