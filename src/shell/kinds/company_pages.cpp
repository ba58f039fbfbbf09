/*
 * Fills CompanyHubPages with factories instead of screens, so calling companyHubPages builds no
 * widget: a screen is made when its factory is called, and a second call makes a second screen.
 * Each factory puts its services together at that moment from the context's session and backend,
 * with site settings or locale where the screen takes them. Two entries work differently:
 * memberCoins asks the widget registry through makeKindPage, and setupWizard passes on a second
 * set of factories, one for each of its steps.
 */
#include "shell/kinds/company_pages.h"

#include "company/documents/document_designer_screen.h"
#include "company/groups/company_dashboard_settings_screen.h"
#include "company/groups/company_smc_setup_screen.h"
#include "company/groups/member_groups_screen.h"
#include "company/members/company_members_screen.h"
#include "company/members/signup_approval_screen.h"
#include "company/setup/agreement_settings_screen.h"
#include "company/setup/app_store_info_screen.h"
#include "company/setup/company_app_icon_screen.h"
#include "company/setup/company_email_screen.h"
#include "company/setup/company_languages_screen.h"
#include "company/setup/company_profile_screen.h"
#include "company/setup/company_setup_wizard.h"
#include "company/setup/support_legal_screen.h"
#include "company/sign_in_designer/sign_in_designer_screen.h"
#include "company/telegram/telegram_groups_screen.h"
#include "l10n/catalogue.h"
#include "dashboard/widget_access_policy.h"
#include "shell/app_context.h"
#include "shell/kinds/kind_pages.h"
#include "widget_kit/widget_kinds.h"

namespace shell {

CompanyHubPages companyHubPages(AppContext &context)
{
    // The factories copy this pointer, not the context, and run long after this function has
    // returned. The context must therefore outlive the returned pages and the screens made from
    // them.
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
            // The key is built when the refresh runs, not when the screen is made, so a workspace
            // changed in between is the one that is read. As a local of the coroutine it also
            // stays alive until the awaited call ends.
            const QString key = dashboard::widgetAccessKey(c->session.tenantId(), c->session.workspaceRevision());
            co_await c->widgetAccess.refreshDashboardRestriction(c->backend, true, key);
        };
        return new company::CompanyDashboardSettingsScreen(
            company::CompanyDashboardSettingsServices{c->session, c->backend, std::move(refresh)});
    };
    pages.signInDesigner = [c] {
        return new company::SignInDesignerScreen(company::SignInDesignerServices{c->session, c->backend, c->siteSettings});
    };
    pages.documentDesigner = [c] {
        return new company::DocumentDesignerScreen(company::DocumentDesignerServices{c->session, c->backend});
    };
    pages.smcSetup = [c] { return new company::CompanySmcSetupScreen(company::CompanySmcSetupServices{c->session, c->backend}); };
    pages.telegramGroups = [c] {
        return new company::TelegramGroupsScreen(company::TelegramGroupsServices{c->session, c->backend, &c->siteSettings});
    };
    // Unlike the other factories this one can return null, when the registry makes no widget for
    // the kind.
    pages.memberCoins = [c] { return makeKindPage(*c, widget_kit::kind::kCompanyCoins); };
    // Kept in a variable because the hub and the wizard's first assigned step both use it. The
    // explicit return type makes it yield a plain QWidget pointer.
    const auto profile = [c]() -> QWidget * {
        return new company::CompanyProfileScreen(company::CompanyProfileServices{c->session, c->backend});
    };
    // The step factories are put together anew for each wizard; the step screens themselves are
    // not built here.
    pages.setupWizard = [c, profile] {
        company::CompanySetupPages steps;
        steps.profile = profile;
        steps.email = [c] { return new company::CompanyEmailScreen(company::CompanyEmailServices{c->session, c->backend}); };
        steps.languages = [c] {
            return new company::CompanyLanguagesScreen(company::CompanyLanguagesServices{c->session, c->backend, &c->locale});
        };
        steps.support = [c] { return new company::SupportLegalScreen(company::SupportLegalServices{c->session, c->backend, &c->siteSettings}); };
        // The locale is handed over as a function, so the screen gets the value current at the
        // time it asks, not the one from when it was made.
        steps.agreement = [c] {
            // The same locale key as the members' agreement check.
            return new company::AgreementSettingsScreen(
                company::AgreementSettingsServices{c->session, c->backend, [c] { return c->locale.locale(); }});
        };
        // The same screen as the hub's signUpApproval page, but a separate instance.
        steps.signup = [c] { return new company::SignUpApprovalScreen(company::SignUpApprovalServices{c->session, c->backend}); };
        steps.appIcon = [c] { return new company::CompanyAppIconScreen(company::CompanyAppIconServices{c->session, c->backend}); };
        steps.appStore = [c] { return new company::AppStoreInfoScreen(company::AppStoreInfoServices{c->session, c->backend}); };
        // The steps are moved into the services, so all of them have to be assigned before this
        // line.
        return new company::CompanySetupWizard(company::CompanySetupServices{c->session, c->backend, std::move(steps)});
    };
    pages.profile = profile;
    return pages;
}

} // namespace shell
