#pragma once
// Preference keys made personal per account and company workspace.
#include <QString>
#include <optional>

namespace auth { class SessionState; }

namespace widget_kit {

// The e-mail trimmed and lower-cased, with ".workspace." and the tenant id appended in a
// company workspace; nothing without an e-mail.
std::optional<QString> preferenceScope(const auth::SessionState &session);
// key + "_" + scope when there is a scope, else the bare key.
QString userScopedPrefKey(const auth::SessionState &session, const QString &key);
// The same for `key` (Latin-1); without a session, the bare key.
QString userScopedPrefKey(const auth::SessionState *session, const char *key);

} // namespace widget_kit
