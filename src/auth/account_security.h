#pragma once
// The two account-security actions of the profile hub: changing the password and deleting the
// account. Both first read the account's sign-in methods: an account without a password is told
// how to set one instead of changing it, and confirms its deletion with its provider. Each dialog
// sends its request itself and stays open, busy and not dismissible, until it succeeds; a check
// that fails or a refusal shows under the field it is about, or else on the dialog's message line,
// and every field keeps what was typed.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace ui {
class BusyRing;
class FormSave;
}

namespace auth {

class PasswordField;
class SessionState;

// POST /change-password {current_password, new_password}: the reply object.
QCoro::Task<json::Object> changePasswordRequest(api::ApiClient &client, QString currentPassword, QString newPassword);
// DELETE /account with {reauth_token} when one was obtained, else {password}.
QCoro::Task<void> deleteAccountRequest(api::ApiClient &client, std::optional<QString> reauthToken, QString password);

// What both dialogs' contents share: the session, client and token they send with, the form's save
// (the failures it prints follow `failurePrefix`; a refusal naming one of `fieldNames` shows under
// that field, any other on the message line after "Error: "), the dialog's column, and the row of
// Cancel, the confirming button and the ring shown in that button's place while busy.
class AccountSecurityForm : public QWidget {
    Q_OBJECT
public:
    bool busy() const;

protected:
    AccountSecurityForm(SessionState &session, api::ApiClient &client, QString token, QStringList fieldNames,
                        const char *failurePrefix, QWidget *parent);
    // The message line (key `messageKey`), then Cancel (`cancelKey`), `confirm` and the ring
    // (`busyKey`) at the end of the column. Cancel closes the dialog; `confirm` calls submit() and
    // is the default button, so Enter in a field presses it.
    void addActions(QPushButton *confirm, const char *messageKey, const char *cancelKey, const char *busyKey);
    virtual void submit() = 0;

    SessionState &m_session;
    api::ApiClient &m_client;
    QString m_token;
    ui::FormSave *m_saving = nullptr;
    QVBoxLayout *m_column = nullptr;
    ui::BusyRing *m_ring = nullptr;
};

// The content of the change dialog: current, new and confirmed password, Cancel and Save. A
// refusal naming `current_password` or `new_password` shows under that field.
class ChangePasswordDialog : public AccountSecurityForm {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "change-password-dialog";
    static constexpr char kNoPasswordDialog[] = "change-password-no-password";
    static constexpr char kNoPasswordClose[] = "change-password-no-password-close";
    static constexpr char kCurrent[] = "change-password-current";
    static constexpr char kNew[] = "change-password-new";
    static constexpr char kConfirm[] = "change-password-confirm";
    static constexpr char kCancel[] = "change-password-cancel";
    static constexpr char kSave[] = "change-password-save";
    static constexpr char kBusy[] = "change-password-busy";
    static constexpr char kMessage[] = "change-password-message";
    static constexpr int kMinimumLength = 8;

    ChangePasswordDialog(SessionState &session, api::ApiClient &client, QString token, QWidget *parent = nullptr);

    QLineEdit *currentInput() const;

private:
    // Save: the checks in order, then the request; the dialog closes on success with the text to
    // show.
    void submit() override;

    PasswordField *m_current = nullptr;
    PasswordField *m_new = nullptr;
    PasswordField *m_confirm = nullptr;
};

// The content of the deletion dialog: the warning, the password or the provider's note, Cancel
// and the red confirmation. Confirm: re-authentication with the provider or the typed password,
// the deletion, then a local sign-out (no logout request); a refusal naming `password` shows
// under the password. A closed provider page shows nothing. The deletion and the sign-out go on
// when the dialog is closed by other means meanwhile (the session ending); the root then shows
// the sign-in screen as for any sign-out.
class AccountDeletionDialog : public AccountSecurityForm {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "account-deletion-dialog";
    static constexpr char kWarning[] = "account-deletion-warning";
    static constexpr char kPassword[] = "account-deletion-password";
    static constexpr char kProviderNote[] = "account-deletion-provider-note";
    static constexpr char kCancel[] = "account-deletion-cancel";
    static constexpr char kConfirm[] = "account-deletion-confirm";
    static constexpr char kBusy[] = "account-deletion-busy";
    static constexpr char kMessage[] = "account-deletion-message";

    AccountDeletionDialog(SessionState &session, api::ApiClient &client, QString token,
                          std::optional<QString> provider, QWidget *parent = nullptr);

    const std::optional<QString> &provider() const { return m_provider; }
    // The password input; null when the account confirms with its provider.
    QLineEdit *passwordInput() const;

private:
    void submit() override;

    std::optional<QString> m_provider;
    PasswordField *m_password = nullptr;
};

// The hub's flows: read the sign-in methods, then show the matching dialog over `hub`'s window
// and return when it has closed. Nothing is shown when the hub is gone by then.
QCoro::Task<void> showChangePasswordDialog(QWidget *hub, SessionState &session, api::ApiClient &client);
QCoro::Task<void> confirmAccountDeletion(QWidget *hub, SessionState &session, api::ApiClient &client);

} // namespace auth
