#include "shell/kinds/feature_kinds.h"

#include "company/coins/company_coins_services.h"
#include "company/telegram/telegram_services.h"
#include "company/users/company_users_services.h"
#include "shell/app_context.h"

namespace shell {

company::CompanyUsersServices companyUsersServices(AppContext &context)
{
    return company::CompanyUsersServices{context.session, context.backend, {}, &context.colorPreferences};
}

// The kinds of company/ (the company administration pages): each family's register…Kinds call goes
// here, with its services built from the context.
void registerCompanyFeatureKinds(AppContext &context)
{
    company::registerCompanyCoinsKinds(context.widgetKinds, company::CompanyCoinsServices{context.session, context.backend});
    company::registerCompanyUsersKinds(context.widgetKinds, companyUsersServices(context));
    company::registerTelegramKinds(context.widgetKinds, company::TelegramServices{context.session, context.backend, context.siteSettings});
}

} // namespace shell
