#pragma once
// "Sign-up approval": the owner's switch that makes new sign-ups wait, and the sign-ups waiting
// for a decision, each approved at once or rejected after a question. Every reply of the backend
// is the whole registration state and replaces what is shown; the switch shows only the stored
// value. One save or decision at a time (every control is off meanwhile); a reload is not held.
#include "company/members/company_member_types.h"
#include "ui/generation.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QList>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace ui { class LoadingBody; class VirtualList; }

namespace company {

struct ActionHost;

struct SignUpApprovalServices {
    auth::SessionState &session;
    api::ApiClient &client;
};

// The card's second line: the name, only when not empty and not the e-mail.
QString signUpSubtitle(const PendingSignUp &signUp);

class SignUpApprovalScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kScreen[] = "SignUpApprovalScreen";
    static constexpr char kTitle[] = "company-signup-title";
    static constexpr char kRefresh[] = "company-signup-refresh";
    static constexpr char kLoading[] = "company-signup-loading";
    static constexpr char kPlatformNote[] = "company_signup_platform_note";
    static constexpr char kRequiresApproval[] = "company_signup_requires_approval";
    static constexpr char kNonePending[] = "company_signup_none_pending";
    static constexpr char kList[] = "company-signup-list";
    static constexpr char kCardPrefix[] = "company_signup_";            // + user id
    static constexpr char kRejectPrefix[] = "company_signup_reject_";    // + user id
    static constexpr char kApprovePrefix[] = "company_signup_approve_";  // + user id
    static constexpr char kRejectConfirm[] = "company_signup_reject_confirm";
    static constexpr char kRejectCancel[] = "company-signup-reject-cancel";
    static constexpr char kRejectDialog[] = "company-signup-reject-dialog";

    explicit SignUpApprovalScreen(SignUpApprovalServices services, QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool requiresApproval() const { return m_requiresApproval; }
    const QList<PendingSignUp> &pending() const { return m_pending; }
    // The waiting sign-ups' cards: only those in view are built.
    ui::VirtualList *cards() const { return m_cards; }

    QCoro::Task<void> loadRegistrationSettings();
    QCoro::Task<void> saveRequiresApproval(bool requiresApproval);
    QCoro::Task<void> decideSignUp(PendingSignUp signUp, bool approve);

protected:
    void retranslate() override;
    void restyle() override;

private:
    ActionHost actionHost();
    QCoro::Task<bool> askReject(QString email);
    void apply(RegistrationSettings settings);
    void setBusy(bool busy);
    void follow();
    void rebuildCards();
    QWidget *signUpCard(const PendingSignUp &signUp, QWidget *parent);
    void start(QCoro::Task<void> task, const char *prefix);

    SignUpApprovalServices m_services;
    bool m_loading = true;
    bool m_busy = false;
    bool m_requiresApproval = false;
    bool m_platform = false;
    QList<PendingSignUp> m_pending;
    ui::Mount m_mount;
    ui::Generation m_loads;

    QLabel *m_title = nullptr;
    ui::LoadingBody *m_body = nullptr;
    QLabel *m_explanation = nullptr;
    QLabel *m_platformNote = nullptr;
    QCheckBox *m_switch = nullptr;
    QLabel *m_heading = nullptr;
    QVBoxLayout *m_noneColumn = nullptr;  // "none pending" when nothing waits
    ui::VirtualList *m_cards = nullptr;
};

} // namespace company
