#pragma once

#include <QString>

namespace quorvel {

// FFmpeg's own words for one of its negative error codes ("No such file or
// directory", "Invalid data found when processing input").
QString ffmpegErrorText(int code);

} // namespace quorvel
