#pragma once

#include <QString>

namespace quorvel {

class AppError;

// Whether a provider refused a request because it is too large: status
// 413, or a description that holds "request_too_large" or "request entity
// too large" in any letter case.
bool isRequestTooLarge(int code, const QString &description);
bool isRequestTooLarge(const AppError &error);

} // namespace quorvel
