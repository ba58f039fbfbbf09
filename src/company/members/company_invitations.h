#pragma once
// Inviting people into the company from the members screen: the "Invite member" dialog with its
// e-mail check, the "Invitation created" dialog with the link to copy, and the flows behind the
// invite button and an invitation row's resend and revoke buttons.
#include "company/members/company_member_types.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace ui { class FormField; class FormSave; }

namespace company {

class CompanyMembersState;

// The content of the "Invite member" dialog. Send creates the invitation through the opener's
// `send` and the dialog stays open, busy, until it succeeds: it then closes with the creation
// reply as JSON text. A refusal shows under the address (when it names the e-mail) or on the
// dialog's message line, and the address and role stay as chosen.
class InviteMemberDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "invite-member-dialog";
    static constexpr char kEmail[] = "company_invitation_email";
    static constexpr char kRole[] = "company-invitation-role";
    static constexpr char kClose[] = "company-invitation-close";
    static constexpr char kSend[] = "send_company_invitation";
    static constexpr char kMessage[] = "company-invitation-message";

    // Creates the invitation and gives the creation reply.
    using Send = std::function<QCoro::Task<CreatedInvitation>(QString email, QString role)>;

    // `owner`: the role list starts with Administrator.
    InviteMemberDialog(bool owner, Send send, QWidget *parent = nullptr);
    bool saving() const;

    // The typed address without surrounding blanks.
    QString email() const;
    QString role() const;

private:
    void follow();
    void submit();

    Send m_sender;
    ui::FormSave *m_saving = nullptr;
    ui::FormField *m_email = nullptr;
    QComboBox *m_role = nullptr;
    QPushButton *m_send = nullptr;
};

// The content of the "Invitation created" dialog.
class InvitationCreatedDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "invitation-created-dialog";
    static constexpr char kDelivery[] = "invitation-created-delivery";
    static constexpr char kUrl[] = "invitation-created-url";
    static constexpr char kCopy[] = "copy-invitation-link";

    explicit InvitationCreatedDialog(const CreatedInvitation &created, QWidget *parent = nullptr);
};

// The invite button: asks, creates, reloads, then shows what was created.
QCoro::Task<void> openInviteMemberDialog(QWidget *screen, CompanyMembersState &state);
// A resend is a new invitation for the same address and role (MEMBER when missing); nothing
// without an e-mail.
QCoro::Task<void> resendInvitation(QWidget *screen, CompanyMembersState &state, CompanyInvitation invitation);

} // namespace company
