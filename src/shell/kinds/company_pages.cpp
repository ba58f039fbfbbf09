#include "shell/kinds/company_pages.h"

#include "company/members/company_members_screen.h"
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
    pages.signUpApproval = makeSignUpApprovalScreen;
    pages.dashboard = makeCompanyDashboardSettingsScreen;
    pages.signInDesigner = makeSignInDesignerScreen;
    pages.documentDesigner = makeDocumentDesignerScreen;
    pages.smcSetup = makeCompanySmcSetupScreen;
    pages.telegramGroups = makeTelegramGroupsScreen;
    pages.memberCoins = [c] { return makeKindPage(*c, widget_kit::kind::kCompanyCoins); };
    pages.setupWizard = makeCompanySetupWizardScreen;
    pages.profile = makeCompanyProfileScreen;
    return pages;
}

} // namespace shell
