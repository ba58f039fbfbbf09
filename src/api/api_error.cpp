/*
 * Builds the texts of the backend errors in their constructors, because what() returns a bare
 * pointer and the text behind it must live as long as the error.
 */
#include "api/api_error.h"

namespace api {

ApiError::ApiError(QString code, std::optional<QString> message, json::Object params)
    : m_code(std::move(code)), m_message(std::move(message)), m_params(std::move(params))
{
    QString text = QStringLiteral("ApiError(") + m_code;
    if (m_message)
        text += QStringLiteral(": ") + *m_message;
    text += QLatin1Char(')');
    m_what = text.toStdString();
}

ApiError ApiError::requestTimeout() { return ApiError(QString::fromLatin1(kRequestTimeout)); }
ApiError ApiError::networkUnavailable() { return ApiError(QString::fromLatin1(kNetworkUnavailable)); }

// m_message is declared before m_what, so it is already filled when its text is copied.
ApiPlainFailure::ApiPlainFailure(QString message) : m_message(std::move(message)), m_what(m_message.toStdString()) {}

} // namespace api
