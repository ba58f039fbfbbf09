#pragma once
// The proof of identity that a sensitive company change carries in its own request: the account
// password typed again, or a token from a fresh sign-in with the linked outside provider (for an
// account without a password of its own). The backend judges the proof together with the change.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;

namespace api { class ApiClient; }

namespace auth {

class PasswordField;
class SessionState;

// Exactly one of the two is set. No confirmation at all means the change must not be sent.
struct IdentityConfirmation {
    std::optional<QString> password;
    std::optional<QString> reauthToken;
};

// Adds `password` or `reauth_token` to a request body, whichever the confirmation holds.
void addIdentityProof(json::Object &body, const IdentityConfirmation &proof);

// The provider to re-authenticate with, or nothing when the password is to be asked for (also
// when the identities cannot be read).
QCoro::Task<std::optional<QString>> findReauthProvider(api::ApiClient &client, QString token);
// The provider sign-in in re-authentication mode; its errors reach the caller unchanged, and an
// empty token fails as "oidc_request_invalid".
QCoro::Task<QString> obtainProviderReauthToken(api::ApiClient &client, QString token, QString provider);

// The whole step for `screen`: nothing without a session token, when the screen closed during
// the lookup or when the password dialog was cancelled (or left empty). The password goes back as
// typed, blanks included. Errors of the provider road are not caught.
QCoro::Task<std::optional<IdentityConfirmation>> confirmIdentity(QWidget *screen, SessionState &session,
                                                                 api::ApiClient &client);

// "Confirm with your password": one masked field, Cancel, and Confirm (the default button,
// enabled only with text). Its answer is the password as a QString; anything else is no answer.
class PasswordConfirmDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "PasswordConfirmDialog";
    static constexpr char kPassword[] = "company_email_reauth_password";
    static constexpr char kConfirm[] = "company_email_reauth_confirm";
    static constexpr char kCancel[] = "company_email_reauth_cancel";

    explicit PasswordConfirmDialog(QWidget *parent = nullptr);

    PasswordField *field() const { return m_field; }

private:
    PasswordField *m_field = nullptr;
    QPushButton *m_confirm = nullptr;
};

// Shows the dialog over `context` with the field focused; the typed password, or nothing.
QCoro::Task<std::optional<QString>> askPasswordConfirmation(QWidget *context);

} // namespace auth
