#pragma once
// The dialog shown over the dashboard right after a sign-in: first, when an agreement is due, the
// "User Agreement" page that cannot be skipped, then three "Tips of the Day" (authenticator, My
// Coins, support). It makes no backend call: accepting, signing out and the tip actions are given.
#include "ui/future.h"
#include "ui/navigator.h"
#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace ui { class BusyRing; }

namespace auth {

struct FirstLoginPromptsInputs {
    std::optional<QString> supportEmail;
    std::function<void()> onSetUpAuthenticator;
    std::function<void()> onConfigureCoins;
    std::function<void()> onContactUs;
    bool agreementRequired = false;
    // The agreement to show as plain text; none shows the built-in agreement.
    std::optional<QString> agreementText;
    std::function<QCoro::Task<void>()> onAgree;
    std::function<void()> onDisagree;
};

inline constexpr int kFirstLoginDialogWidth = 460;
inline constexpr int kAgreementBoxMaxHeight = 200;
inline constexpr int kTipIconSize = 36;
inline constexpr int kTipBadgeRadius = 34;
inline constexpr int kPageFadeMs = 180;
inline constexpr int kPageDotHeight = 8;
inline constexpr int kPageDotCurrentWidth = 20;

// The built-in agreement in the catalogue's language: the opening, six clauses and the closing.
QString builtInAgreementText(const class QWidget *context);

class FirstLoginPromptsScreen : public ui::Screen {
    Q_OBJECT
public:
    static constexpr char kDialog[] = "first-login-prompts";
    static constexpr char kTitle[] = "first_login_title";
    static constexpr char kClose[] = "first_login_tips_close";
    static constexpr char kDisagree[] = "first_login_agreement_disagree";
    static constexpr char kAgree[] = "first_login_agreement_agree";
    static constexpr char kBack[] = "first_login_tips_back";
    static constexpr char kNext[] = "first_login_tips_next";
    static constexpr char kActionPrefix[] = "first_login_tips_action_";
    static constexpr char kCheckbox[] = "first_login_agreement_checkbox";
    static constexpr char kAgreementPage[] = "agreement";
    static constexpr char kAgreementText[] = "first_login_agreement_text";
    static constexpr char kAgreementError[] = "first_login_agreement_error";
    static constexpr char kTipTitle[] = "first_login_tip_title";
    static constexpr char kTipBody[] = "first_login_tip_body";
    static constexpr char kTipDetail[] = "first_login_tip_detail";

    explicit FirstLoginPromptsScreen(FirstLoginPromptsInputs inputs, QWidget *parent = nullptr);

    int pageIndex() const { return m_pageIndex; }
    int pageCount() const { return m_inputs.agreementRequired ? 4 : 3; }
    bool onAgreementPage() const { return m_inputs.agreementRequired && m_pageIndex == 0; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &errorText() const { return m_error; }

    QCoro::Task<void> onAgreePressed();
    void onDisagreePressed();

protected:
    void retranslate() override;
    void restyle() override;

private:
    void showPage(int index);
    QWidget *buildAgreementPage();
    QWidget *buildTipPage(int tip);
    void refreshButtons();
    void closeThenRun(const std::function<void()> &action);

    FirstLoginPromptsInputs m_inputs;
    int m_pageIndex = 0;
    bool m_ticked = false;
    bool m_busy = false;
    std::optional<QString> m_error;
    QLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    QWidget *m_pageHolder = nullptr;
    QWidget *m_page = nullptr;
    QCheckBox *m_checkbox = nullptr;
    QLabel *m_errorLabel = nullptr;
    QPushButton *m_disagree = nullptr;
    QPushButton *m_agree = nullptr;
    ui::BusyRing *m_agreeBusy = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
};

// Shows the dialog over the window of `context`; a tap outside does not close it, and Escape
// closes it only on a tip page.
ui::Future<ui::RouteResult> showFirstLoginPrompts(QWidget *context, FirstLoginPromptsInputs inputs);

} // namespace auth
