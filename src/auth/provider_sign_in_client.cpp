/*
 * Carries a provider sign-in through the browser with PKCE and makes the backend calls around it.
 * startProviderSignIn() makes a secret verifier, sends its hash and the port of the open local
 * listener, points the browser to the address the backend answers with and waits for the callback.
 * That brings a hand-off code, which is returned together with the verifier. The caller then
 * passes both to exchangeProviderHandoff() for a sign-in, or to completeReauthentication() for a
 * reauth token. Apart from the provider list, the requests go through postJsonWithToken().
 */
#include "auth/provider_sign_in_client.h"

#include "api/api_client.h"
#include "auth/device_context.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "platform/services.h"

#include <QUrlQuery>

#include <cstdint>

namespace auth {
namespace {

// 64 random bytes become 86 characters once encoded without padding, within the 43 to 128 that
// PKCE allows.
constexpr int kPkceVerifierBytes = 64;

QString base64UrlWithoutPadding(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

platform::LandingPage providerLandingPage()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
    return {l.accessGranted(), l.pageClosesAutomatically(), l.closePageManually()};
}

// A non-empty query value of the callback, decoded.
QString providerCallbackValue(const QUrlQuery &query, const QString &key)
{
    return query.hasQueryItem(key) ? query.queryItemValue(key, QUrl::FullyDecoded) : QString();
}

} // namespace

QString createPkceVerifier() { return base64UrlWithoutPadding(platform::secureRandomBytes(kPkceVerifierBytes)); }

QString pkceChallengeOf(const QString &verifier)
{
    // The hash is taken over the verifier's text, not the bytes behind it, as PKCE defines it; the
    // 32 hash bytes encode to 43 characters.
    return base64UrlWithoutPadding(platform::sha256(verifier.toLatin1()));
}

QCoro::Task<json::Object> postJsonWithToken(api::ApiClient &client, QString path, json::Object body,
                                            net::Headers extraHeaders, std::optional<QString> token)
{
    api::Call call;
    call.method = "POST";
    call.path = std::move(path);
    call.auth = api::Auth::None;
    call.body = json::Value(std::move(body));
    if (token)
        call.extraHeaders.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token->toUtf8()});
    call.extraHeaders.append(extraHeaders);
    call.rule = api::SuccessRule::Below400;
    co_return co_await client.fetchObject(std::move(call));
}

ProviderStartPath providerStartPath(const QString &provider, const QString &mode)
{
    const QString id = api::segment(provider);
    // Linking and reauthentication act on the signed-in user and so ask for the token; other
    // modes, unknown ones included, take the plain sign-in path.
    if (mode == u"link")
        return {QStringLiteral("/users/me/identities/") + id + QStringLiteral("/start"), true};
    if (mode == u"reauth")
        return {QStringLiteral("/users/me/reauth/") + id + QStringLiteral("/start"), true};
    return {QStringLiteral("/auth/oidc/") + id + QStringLiteral("/start"), false};
}

QCoro::Task<ProviderSignInResult> ProviderSignInClient::startProviderSignIn(QString provider, QString mode,
                                                                            std::optional<QString> token)
{
    const QString verifier = createPkceVerifier();
    // The listener is bound now and kept until the result: the port the backend learns stays ours.
    std::unique_ptr<platform::BrowserSignInSession> session = platform::browserSignIn().open();

    json::Object body;
    body["platform"] = json::str(QStringLiteral("windows"));
    body["code_challenge"] = json::str(pkceChallengeOf(verifier));
    body["loopback_port"] = json::Value(std::int64_t(session->port()));
    const ProviderStartPath start = providerStartPath(provider, mode);
    std::optional<QString> bearer;
    if (start.withToken)
        bearer = token.value_or(QString());
    const json::Object reply = co_await postJsonWithToken(m_client, start.path, std::move(body), {}, bearer);
    const QString authorizationUrl = json::textOf(json::find(reply, QStringLiteral("authorization_url"))).value_or(QString());
    // Only an https address is handed to the browser. The test is case-sensitive, and a reply
    // without the address gives an empty string, which fails it too.
    if (!authorizationUrl.startsWith(QLatin1String("https://")))
        throw ProviderSignInError(QString::fromLatin1(kOidcRequestInvalid));

    QUrl callback;
    try {
        callback = co_await session->waitForCallback(QUrl(authorizationUrl, QUrl::StrictMode), providerLandingPage(),
                                                     m_timeLimit);
    } catch (const platform::PlatformError &e) {
        // Cancelling gets a code of its own, on which runProviderSignIn() ends without a message;
        // other platform errors go on unchanged.
        if (e.code == u"CANCELED")
            throw ProviderSignInError(QString::fromLatin1(kOidcCancelled));
        throw;
    }
    // The callback is in, so the session can end now; on an exception the unique_ptr ends it.
    session.reset();

    const QUrlQuery query(callback);
    // An error wins over a hand-off code in the same callback: error=access_denied throws that
    // very code.
    const QString error = providerCallbackValue(query, QStringLiteral("error"));
    if (!error.isEmpty())
        throw ProviderSignInError(error);
    const QString handoff = providerCallbackValue(query, QStringLiteral("handoff"));
    if (handoff.isEmpty())
        throw ProviderSignInError(QString::fromLatin1(kOidcRequestInvalid));
    co_return ProviderSignInResult{handoff, verifier};
}

QCoro::Task<QString> completeReauthentication(api::ApiClient &client, QString token, QString handoffCode,
                                              QString codeVerifier)
{
    json::Object body;
    body["handoff_code"] = json::str(handoffCode);
    body["code_verifier"] = json::str(codeVerifier);
    const json::Object reply = co_await postJsonWithToken(client, QStringLiteral("/users/me/reauth/complete"),
                                                          std::move(body), {}, token);
    const json::Value *reauth = json::find(reply, QStringLiteral("reauth_token"));
    // A reply without the token gives an empty string and no exception, so the caller has to test
    // for it.
    co_return json::textOf(reauth).value_or(QString());
}

QCoro::Task<QStringList> fetchSignInProviders(api::ApiClient &client)
{
    api::Call call;
    call.path = QStringLiteral("/auth/oidc/providers");
    call.auth = api::Auth::None;
    const json::Object reply = co_await client.fetchObject(std::move(call));
    QStringList ids;
    const json::Value *providers = json::find(reply, QStringLiteral("providers"));
    // A missing list, or one that is not an array, leaves the result empty, and the sign-in row
    // then shows no buttons.
    if (providers && providers->is_array())
        for (const json::Value &item : providers->as_array())
            ids << json::textOf(&item).value_or(QString());
    co_return ids;
}

QCoro::Task<json::Object> exchangeProviderHandoff(api::ApiClient &client, QString handoffCode, QString codeVerifier,
                                                  QString locale, QString timezone)
{
    // The verifier must be the one returned with this hand-off code, since the backend was given
    // its hash at the start.
    json::Object body;
    body["handoff_code"] = json::str(handoffCode);
    body["code_verifier"] = json::str(codeVerifier);
    body["locale"] = json::str(locale);
    body["timezone"] = json::str(timezone);
    body["device_context"] = co_await buildDeviceContext();
    co_return co_await postJsonWithToken(client, QStringLiteral("/auth/oidc/exchange"), std::move(body),
                                         api::appSiteHeaders());
}

} // namespace auth
