#pragma once

#include <QString>

namespace quorvel {

// One line of a chat as the AI provider clients hold it in memory; never
// stored. Identified by `id`; equal when all four fields are equal.
struct ChatModel
{
    QString id;
    bool isAI = false;
    QString message;
    QString chatId;

    bool operator==(const ChatModel &) const = default;
};

} // namespace quorvel
