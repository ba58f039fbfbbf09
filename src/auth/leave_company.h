#pragma once
// Leaving the company workspace the session works in. The member confirms in a dialog with their
// password, or with a linked provider when the account has no password; the backend then moves
// them to another workspace with a new token, signs them out, or, when this was their last
// company and the account exists only for it, deletes the account.
#include "auth/identity_confirm_dialog.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

namespace api { class ApiClient; }

namespace auth {

class SessionState;

enum class LeaveCompanyOutcome { Switched, SignedOut, AccountDeleted };

// True when leaving would leave the user without a company and the account exists only for it:
// fewer than two company memberships and either the first `company_only` flag among them is true
// or, when none carries one, no personal membership. False without memberships.
bool isOnlyCompany(const SessionState &session);

// POST /company/me/leave; `password` and `reauthToken` are sent only when not empty.
QCoro::Task<json::Object> leaveCompanyRequest(api::ApiClient &client, QString password, QString reauthToken);

// Sends the leave request (only with a token in a company workspace; otherwise nothing is sent
// and the outcome is Switched) and applies its reply: a reset for the signed-out outcomes, the
// workspace of the reply and a reload of the workspace list for a switch.
QCoro::Task<LeaveCompanyOutcome> leaveCompany(SessionState &session, api::ApiClient &client,
                                              std::optional<QString> password, std::optional<QString> reauthToken);
// Its two halves: the request (its reply; nothing when nothing was sent) and the reply applied.
QCoro::Task<std::optional<json::Object>> sendLeaveCompany(SessionState &session, api::ApiClient &client,
                                                          std::optional<QString> password,
                                                          std::optional<QString> reauthToken);
QCoro::Task<LeaveCompanyOutcome> applyLeaveCompanyReply(SessionState &session, std::optional<json::Object> reply);

// The content of the confirmation dialog.
class LeaveCompanyDialog : public IdentityConfirmDialog {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "leave-company-dialog";
    static constexpr char kWarning[] = "leave-company-warning";
    static constexpr char kPassword[] = "leave-company-password";
    static constexpr char kProviderNote[] = "leave-company-provider-note";
    static constexpr char kClose[] = "leave-company-close";
    static constexpr char kLeave[] = "leave-company-leave";
    static constexpr char kMessage[] = "leave-company-message";

    LeaveCompanyDialog(bool onlyCompany, bool withProvider, Confirm confirm, QWidget *parent = nullptr);
};

// The company hub's "Leave company": reads the sign-in methods (and the memberships when the
// session holds none), asks; the dialog proves the identity and sends the leave, staying open
// with its refusal; once the leave went through its reply is applied and the outcome shown. `hub` is the
// page that offers the row; a switch closes it, the signed-out outcomes end on the sign-in screen.
QCoro::Task<void> confirmAndLeaveCompany(QWidget *hub, SessionState &session, api::ApiClient &client);

} // namespace auth
