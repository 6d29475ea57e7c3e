/*
 * Carries a failure's domain, code and description, with a UTF-8 copy ready for what().
 */
#include "AppError.h"

namespace quorvel {

AppError::AppError(QString domain, int code, QString description)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_description(std::move(description))
    , m_what(m_description.toUtf8())
{
}

// The pointer refers to m_what, so it is valid only while this error lives.
const char *AppError::what() const noexcept
{
    return m_what.constData();
}

} // namespace quorvel
