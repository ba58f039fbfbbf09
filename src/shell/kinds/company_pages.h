#pragma once
// The composition root's part of the company screens: the pages the company hub opens, made on
// the run's context.
#include "shell/company_hub_screen.h"

namespace shell {

class AppContext;

CompanyHubPages companyHubPages(AppContext &context);

} // namespace shell
