#pragma once
// The "Companies" page: the company's setup progress (for the owner) above the entries to the
// company's management screens, which the session's company role decides, and "Leave company"
// for every member of a company. It reads the SMC flag (owners and administrators) and the setup
// status (the owner) once per token and company, after the frame, and the status again whenever
// a page it opened is closed.
#include "company/common/company_api.h"
#include "company/common/company_setup_status.h"
#include "shell/admin_hubs.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui { class Card; }

namespace shell {

class AppContext;

// One factory per entry; each page is pushed with no arguments.
struct CompanyHubPages {
    std::function<QWidget *()> members;
    std::function<QWidget *()> signUpApproval;
    std::function<QWidget *()> memberGroups;
    std::function<QWidget *()> dashboard;
    std::function<QWidget *()> signInDesigner;
    std::function<QWidget *()> documentDesigner;
    std::function<QWidget *()> smcSetup;
    std::function<QWidget *()> telegramGroups;
    std::function<QWidget *()> memberCoins;
    std::function<QWidget *()> setupWizard;
    std::function<QWidget *()> profile;
};

class CompanyHubScreen : public HubScreen {
    Q_OBJECT
public:
    static constexpr char kSetupCard[] = "companies_setup_card";
    static constexpr char kSetupTitle[] = "companies-setup-title";
    static constexpr char kSetupLine[] = "companies-setup-line";
    static constexpr char kSetupProgress[] = "companies_setup_progress";
    static constexpr char kSetupBar[] = "companies-setup-bar";
    static constexpr char kSetupContinue[] = "companies_setup_continue";
    static constexpr char kMembers[] = "companies_members";
    static constexpr char kSignUpApproval[] = "companies_signup_approval";
    static constexpr char kMemberGroups[] = "companies_member_groups";
    static constexpr char kDashboard[] = "companies_dashboard";
    static constexpr char kAuthDesign[] = "companies_auth_design";
    static constexpr char kDocumentDesign[] = "companies_document_design";
    static constexpr char kSmcSetup[] = "companies_smc_setup";
    static constexpr char kTelegramGroups[] = "companies_telegram_groups";
    static constexpr char kDefaultCoins[] = "companies_default_coins";
    static constexpr char kSetup[] = "companies_setup";
    static constexpr char kProfile[] = "companies_profile";
    static constexpr char kLeaveCompany[] = "companies_leave";

    CompanyHubScreen(AppContext &context, CompanyHubPages pages, QWidget *parent = nullptr);

    // The last setup status that arrived, if any.
    const std::optional<company::CompanySetupStatus> &setupStatus() const { return m_status; }
    bool smcAvailable() const { return m_smcAvailable; }

protected:
    void pageClosed() override;
    void retranslate() override;

private:
    using LoadKey = std::pair<QString, QString>;  // (access token, company name)

    void follow();
    void showRows();
    void showCard();
    LoadKey currentKey() const;
    QCoro::Task<void> loadSmcAvailability();
    QCoro::Task<void> reloadSetupStatus();
    void startSetupStatusReload();

    AppContext &m_context;
    CompanyHubPages m_pages;
    company::CompanyApi m_api;
    std::optional<company::CompanySetupStatus> m_status;
    bool m_smcAvailable = false;
    std::optional<LoadKey> m_adminKey;
    std::optional<LoadKey> m_ownerKey;
    QString m_rowsShown;  // what the rows were built from: they are made again only when it changes

    ui::Card *m_card = nullptr;
    QLabel *m_cardTitle = nullptr;
    QLabel *m_cardLine = nullptr;
    QLabel *m_progressText = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_continue = nullptr;
};

} // namespace shell
