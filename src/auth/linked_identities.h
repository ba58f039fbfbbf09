#pragma once
// The sign-in methods of the signed-in account (GET /users/me/identities): whether it has a
// password and which outside providers are linked. The account-security flows read them before
// they ask for a proof of identity: an account without a password confirms with a provider.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace api { class ApiClient; }

namespace auth {

// GET /users/me/identities with the session's token: {has_password, identities, available_providers}.
QCoro::Task<json::Object> fetchLinkedIdentities(api::ApiClient &client);
// The same without a word: nothing without a token (and no request), nothing on any failure.
QCoro::Task<std::optional<json::Object>> fetchIdentitiesQuietly(api::ApiClient &client, QString token);

// Only `has_password` false counts as no password; a missing key counts as having one.
bool identitiesHavePassword(const json::Object &identities);
// The provider to confirm with: for an account without a password, the provider of the first
// linked identity that names one; nothing otherwise (the password is asked for).
std::optional<QString> reauthProviderOf(const std::optional<json::Object> &identities);

// Confirms the user's identity with `provider` in the browser (mode "reauth") and gives the
// backend's re-authentication token. A completion without a token is refused with
// ProviderSignInError "oidc_request_invalid": an empty proof is never sent on.
QCoro::Task<QString> reauthenticateWithProvider(api::ApiClient &client, QString provider, QString token);

} // namespace auth
