#pragma once

#include <QString>
#include <QtGlobal>

namespace quorvel {

// A file size as file managers write it: decimal units (1 KB = 1000 bytes),
// whole kilobytes, megabytes with one decimal, larger units with two, no
// trailing zeros, in the user's number format: "Zero KB", "1 byte",
// "500 bytes", "960 KB", "2.4 MB", "1.25 GB".
QString formatByteCount(qint64 bytes);

} // namespace quorvel
