#include "HttpStatusError.h"

namespace quorvel {

HttpStatusError::HttpStatusError(QString domain, int status, QString body)
    : AppError(std::move(domain), status, std::move(body))
{
}

} // namespace quorvel
