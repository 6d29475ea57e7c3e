#pragma once

#include <QString>

namespace quorvel {

// Trouble with the stored data found at start that the user must hear of
// rather than find their data silently reset: the file concerned and what is
// wrong with it, as a phrase ("the file is empty").
struct StartupProblem
{
    QString filePath;
    QString reason;

    friend bool operator==(const StartupProblem &, const StartupProblem &) = default;
};

} // namespace quorvel
