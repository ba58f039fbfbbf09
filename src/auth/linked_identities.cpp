/*
 * Reads the account's sign-in methods and derives from the reply how the user can prove who they
 * are. An account without a password is pointed to its first linked provider, and the sign-in with
 * that provider is then exchanged for a re-authentication token. The quiet fetch returns an
 * optional that reauthProviderOf() accepts as it is, so a failed read leads to the password path.
 */
#include "auth/linked_identities.h"

#include "api/api_client.h"
#include "auth/provider_sign_in_client.h"
#include "core/json_coercion.h"

#include <QDebug>

namespace auth {

QCoro::Task<json::Object> fetchLinkedIdentities(api::ApiClient &client)
{
    api::Call call;
    call.path = QStringLiteral("/users/me/identities");
    co_return co_await client.fetchObject(std::move(call));
}

QCoro::Task<std::optional<json::Object>> fetchIdentitiesQuietly(api::ApiClient &client, QString token)
{
    if (token.isEmpty())
        co_return std::nullopt;
    try {
        co_return co_await fetchLinkedIdentities(client);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unable to read the sign-in methods:" << e.what();
    }
    co_return std::nullopt;
}

bool identitiesHavePassword(const json::Object &identities)
{
    // The test is for a real JSON false: null, 0 or the text "false" still count as having a
    // password.
    const json::Value *value = json::find(identities, QStringLiteral("has_password"));
    return !(value && value->is_bool() && !value->get_bool());
}

std::optional<QString> reauthProviderOf(const std::optional<json::Object> &identities)
{
    if (!identities || identitiesHavePassword(*identities))
        return std::nullopt;
    const json::Value *list = json::find(*identities, QStringLiteral("identities"));
    if (!list || !list->is_array())
        return std::nullopt;
    // Entries that name no provider are passed over: 5, {"provider": ""}, {"provider": "b"} gives
    // "b".
    for (const json::Value &item : list->as_array()) {
        if (!item.is_object())
            continue;
        const std::optional<QString> provider = json::textOf(json::find(item.as_object(), QStringLiteral("provider")));
        if (provider && !provider->isEmpty())
            return provider;
    }
    return std::nullopt;
}

QCoro::Task<QString> reauthenticateWithProvider(api::ApiClient &client, QString provider, QString token)
{
    // Lives in the coroutine's frame, so it outlasts the wait for the browser sign-in.
    ProviderSignInClient providers(client);
    const ProviderSignInResult signIn = co_await providers.startProviderSignIn(provider, QStringLiteral("reauth"), token);
    const QString reauthToken = co_await completeReauthentication(client, token, signIn.handoffCode, signIn.codeVerifier);
    if (reauthToken.isEmpty())
        throw ProviderSignInError(QString::fromLatin1(kOidcRequestInvalid));
    co_return reauthToken;
}

} // namespace auth
