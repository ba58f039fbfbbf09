#pragma once
// Handing the company to another member: the owner proves who they are with the account password
// or, for an account without one, with the first linked sign-in provider; the choice is made from
// the account's sign-in methods before the "Transfer ownership" dialog opens. The dialog sends the
// transfer and stays open until it goes through, so a wrong password is corrected, not retyped.
#include "auth/identity_confirm_dialog.h"
#include "company/members/company_member_types.h"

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
    static constexpr char kMessage[] = "ownership-transfer-message";

    OwnershipTransferDialog(const QString &email, bool withProvider, Confirm confirm, QWidget *parent = nullptr);
};

// The member menu's "Transfer ownership": reads the sign-in methods (a failure reads as none),
// asks; the dialog lets the state prove and transfer, and once it went through the state reads
// the workspaces and the list again.
QCoro::Task<void> transferOwnership(QWidget *screen, CompanyMembersState &state, CompanyMember member);

} // namespace company
