#pragma once

#include "platform/system/AppError.h"

#include <QString>

namespace quorvel {

// How a failed call is reported in the chat and in the log. A service's own
// text (an error body, the message of an error event) is never copied into a
// chat, where every participant would get a copy, nor into a log line: the
// chat gets a short fixed text and the log the status. The application's own
// failure texts (a timeout, a refused model, no configuration) are shown as
// they are.
class FailureReport
{
public:
    static constexpr auto serviceFailureText = "The AI service could not answer this request.";

    // What an error reply says after "Error (<model id>): ".
    static QString chatText(const AppError &error);

    // A console line's worth: "<domain> answered with status <status>." or
    // "<domain> reported an error in its reply." for a service's failure,
    // the description for any other.
    static QString logText(const AppError &error);

    // The printed form of an error value: "<domain> (code <code>):
    // <description>", or logText() for a service's failure.
    static QString printed(const AppError &error);
};

} // namespace quorvel
