#pragma once

#include "FakeReply.h"

#include <QByteArray>
#include <QString>

namespace quorvel::test {

// One piece of a streamed OpenAI-style chat reply, as the data of its event.
QByteArray chatDelta(const QString &content);
// A whole streamed chat reply of one piece, then the end mark.
FakeReply chatStream(const QString &text);

} // namespace quorvel::test
