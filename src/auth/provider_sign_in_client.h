#pragma once
// Sign-in with an outside identity provider through the system browser, with PKCE (S256): the
// backend builds the provider's authorization address for this attempt's challenge, the browser
// shows the provider's page, and the answer comes back to a loopback listener as a one-time
// hand-off code. The caller then trades that code and the verifier at the backend (sign-in,
// identity link or re-authentication). No provider token ever reaches this client.
#include "api/api_error.h"
#include "core/http.h"
#include "core/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace api { class ApiClient; }

namespace auth {

inline constexpr char kOidcCancelled[] = "oidc_cancelled";
inline constexpr char kOidcRequestInvalid[] = "oidc_request_invalid";

// A provider sign-in that did not give a hand-off code: cancelled, refused by the provider page
// (its `error` code) or invalid. An ApiError, so its code reads as any server code does.
class ProviderSignInError : public api::ApiError {
public:
    explicit ProviderSignInError(QString code) : api::ApiError(std::move(code)) {}
};

struct ProviderSignInResult {
    QString handoffCode;
    QString codeVerifier;
};

// 64 secure random bytes, base64url without "=": 86 characters.
QString createPkceVerifier();
// base64url(SHA-256(verifier)) without "=": 43 characters.
QString pkceChallengeOf(const QString &verifier);

// POST `path` with the JSON `body`: Content-Type, then Authorization "Bearer <token>" when a token
// is given, then the extra headers (each replacing an earlier one of its name). Below 400 is
// success; the reply as a JSON object.
QCoro::Task<json::Object> postJsonWithToken(api::ApiClient &client, QString path, json::Object body,
                                            net::Headers extraHeaders = {}, std::optional<QString> token = std::nullopt);

class ProviderSignInClient {
public:
    static constexpr std::chrono::milliseconds kCallbackTimeLimit{300000};

    explicit ProviderSignInClient(api::ApiClient &client) : m_client(client) {}

    // `mode` "login" (the default, and any unknown mode), "link" or "reauth"; the last two need the
    // session's `token`. Throws ProviderSignInError, or the start request's API errors.
    QCoro::Task<ProviderSignInResult> startProviderSignIn(QString provider, QString mode = QStringLiteral("login"),
                                                          std::optional<QString> token = std::nullopt);

    // How long the browser may take (tests shorten it).
    void setCallbackTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

private:
    api::ApiClient &m_client;
    std::chrono::milliseconds m_timeLimit = kCallbackTimeLimit;
};

// The start request of one mode: its path (the provider percent-encoded) and whether it carries the token.
struct ProviderStartPath {
    QString path;
    bool withToken = false;
};
ProviderStartPath providerStartPath(const QString &provider, const QString &mode);

// POST /users/me/reauth/complete {handoff_code, code_verifier} with the bearer token: the reply's
// `reauth_token` as text, "" when it has none.
QCoro::Task<QString> completeReauthentication(api::ApiClient &client, QString token, QString handoffCode,
                                              QString codeVerifier);

// GET /auth/oidc/providers without headers: the provider ids of `providers` (items as text; empty
// when it is not a list).
QCoro::Task<QStringList> fetchSignInProviders(api::ApiClient &client);

// POST /auth/oidc/exchange {handoff_code, code_verifier, locale, timezone, device_context} with
// the site headers and no token: the sign-in reply.
QCoro::Task<json::Object> exchangeProviderHandoff(api::ApiClient &client, QString handoffCode, QString codeVerifier,
                                                  QString locale, QString timezone);

} // namespace auth
