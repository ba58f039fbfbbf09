#pragma once
// Handing the company to another member: the owner proves who they are with the account password
// or, for an account without one, with the first linked sign-in provider; the choice is made from
// the account's sign-in methods before the "Transfer ownership" dialog opens.
#include "auth/identity_confirm_dialog.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace company {

class CompanyMembersState;

// The content of the "Transfer ownership" dialog: a password field, or the provider note.
class OwnershipTransferDialog : public auth::IdentityConfirmDialog {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "ownership-transfer-dialog";
    static constexpr char kQuestion[] = "ownership-transfer-question";
    static constexpr char kPassword[] = "ownership_transfer_password";
    static constexpr char kProviderNote[] = "ownership-transfer-provider-note";
    static constexpr char kClose[] = "ownership-transfer-close";
    static constexpr char kTransfer[] = "ownership-transfer-confirm";

    OwnershipTransferDialog(const QString &email, bool withProvider, QWidget *parent = nullptr);
};

// The member menu's "Transfer ownership": reads the sign-in methods (a failure reads as none),
// asks, then lets the state prove and transfer.
QCoro::Task<void> transferOwnership(QWidget *screen, CompanyMembersState &state, json::Object member);

} // namespace company
