#include "shell/kinds/company_pages.h"

#include "company/groups/company_dashboard_settings_screen.h"
#include "company/groups/member_groups_screen.h"
#include "company/members/company_members_screen.h"
#include "company/members/signup_approval_screen.h"
#include "company/setup/company_setup_wizard.h"
#include "l10n/catalogue.h"
#include "dashboard/widget_access_policy.h"
#include "shell/app_context.h"
#include "shell/kinds/kind_pages.h"
#include "shell/stand_in_screens.h"
#include "widget_kit/widget_kinds.h"

namespace shell {

CompanyHubPages companyHubPages(AppContext &context)
{
    AppContext *c = &context;
    CompanyHubPages pages;
    pages.members = [c] {
        return new company::CompanyMembersScreen(company::CompanyMembersServices{c->session, c->backend, {}});
    };
    pages.signUpApproval = [c] { return new company::SignUpApprovalScreen(company::SignUpApprovalServices{c->session, c->backend}); };
    pages.memberGroups = [c] { return new company::MemberGroupsScreen(company::MemberGroupsServices{c->session, c->backend}); };
    pages.dashboard = [c] {
        // After a save the user's own restriction is read again for the current workspace.
        auto refresh = [c]() -> QCoro::Task<void> {
            const QString key = dashboard::widgetAccessKey(c->session.tenantId(), c->session.workspaceRevision());
            co_await c->widgetAccess.refreshDashboardRestriction(c->backend, true, key);
        };
        return new company::CompanyDashboardSettingsScreen(
            company::CompanyDashboardSettingsServices{c->session, c->backend, std::move(refresh)});
    };
    pages.signInDesigner = makeSignInDesignerScreen;
    pages.documentDesigner = makeDocumentDesignerScreen;
    pages.smcSetup = makeCompanySmcSetupScreen;
    pages.telegramGroups = makeTelegramGroupsScreen;
    pages.memberCoins = [c] { return makeKindPage(*c, widget_kit::kind::kCompanyCoins); };
    pages.setupWizard = [c] {
        using L = l10n::AppLocalizations;
        // The steps whose screens are not built yet open titled pages.
        const auto standIn = [](const char *name, QString (L::*title)() const) {
            return [name, title]() -> QWidget * { return new StandInScreen(name, [title](const L &l) { return (l.*title)(); }); };
        };
        company::CompanySetupPages steps;
        steps.profile = makeCompanyProfileScreen;
        steps.email = standIn("CompanyEmailScreen", &L::setupStepEmail);
        steps.languages = standIn("CompanyLanguagesScreen", &L::setupStepLanguages);
        steps.support = standIn("SupportLegalScreen", &L::setupStepSupport);
        steps.agreement = standIn("AgreementSettingsScreen", &L::setupStepAgreement);
        steps.signup = [c] { return new company::SignUpApprovalScreen(company::SignUpApprovalServices{c->session, c->backend}); };
        steps.appIcon = standIn("CompanyAppIconScreen", &L::setupAppIcon);
        steps.appStore = standIn("AppStoreInfoScreen", &L::setupAppStore);
        return new company::CompanySetupWizard(company::CompanySetupServices{c->session, c->backend, std::move(steps)});
    };
    pages.profile = makeCompanyProfileScreen;
    return pages;
}

} // namespace shell
