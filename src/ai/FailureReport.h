#pragma once

#include "platform/system/AppError.h"

#include <QString>

namespace quorvel {

// How a failed call is reported in the chat, to the asker and in the log. A
// service's own text (an error body, the message of an error event) is never
// copied into a chat, where every participant would get a copy, nor into a
// log line: the chat gets a short fixed text and the log the status. A
// failure on the asker's computer (a timeout, a file that could not be
// read, the store) may name local things, files and addresses: the chat
// gets a fixed text, the asker's screen and the log the detail. The refusal
// of a model outside the catalogue and a service that is not set up (which
// names the service and Settings > Models) reach the chat as they are, so
// that an error card says what is missing. A service that could not be
// reached at all is said as such, with where its address is set, and the
// address's trouble only on the asker's screen and in the log.
class FailureReport
{
public:
    static constexpr auto serviceFailureText = "The AI service could not answer this request.";
    static constexpr auto localFailureText = "The request could not be completed on the asking computer.";
    static constexpr auto unreachableText =
        "The AI service could not be reached. Check its address in Settings > Models.";

    // What an error reply says after "Error (<model id>): ".
    static QString chatText(const AppError &error);

    // What the asker is shown: the fixed text for a service's failure, the
    // description for any other.
    static QString screenText(const AppError &error);

    // A console line's worth: "<domain> answered with status <status>." or
    // "<domain> reported an error in its reply." for a service's failure,
    // the description for any other.
    static QString logText(const AppError &error);

    // The printed form of an error value: "<domain> (code <code>):
    // <description>", or logText() for a service's failure.
    static QString printed(const AppError &error);
};

} // namespace quorvel
