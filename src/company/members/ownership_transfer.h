#pragma once
// Handing the company to another member: the owner proves who they are with the account password
// or, for an account without one, with the first linked sign-in provider; the choice is made from
// the account's sign-in methods before the "Transfer ownership" dialog opens.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace company {

class CompanyMembersState;

// The content of the "Transfer ownership" dialog: a password field, or the provider note. Its
// answer is the typed password as a QString ("" with a provider); Close and a dismissal answer no.
class OwnershipTransferDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "ownership-transfer-dialog";
    static constexpr char kQuestion[] = "ownership-transfer-question";
    static constexpr char kPassword[] = "ownership_transfer_password";
    static constexpr char kProviderNote[] = "ownership-transfer-provider-note";
    static constexpr char kClose[] = "ownership-transfer-close";
    static constexpr char kTransfer[] = "ownership-transfer-confirm";

    OwnershipTransferDialog(const QString &email, bool withProvider, QWidget *parent = nullptr);

    QString typedPassword() const;
    QLineEdit *passwordInput() const { return m_password; }

private:
    void follow();

    bool m_withProvider;
    QLineEdit *m_password = nullptr;
    QPushButton *m_transfer = nullptr;
};

// The member menu's "Transfer ownership": reads the sign-in methods (a failure reads as none),
// asks, then lets the state prove and transfer.
QCoro::Task<void> transferOwnership(QWidget *screen, CompanyMembersState &state, json::Object member);

} // namespace company
