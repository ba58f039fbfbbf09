#include "shell/company_hub_screen.h"

#include "auth/leave_company.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "shell/app_context.h"

namespace shell {
namespace {

using L = l10n::AppLocalizations;

} // namespace

CompanyHubScreen::CompanyHubScreen(AppContext &context, QWidget *parent)
    : HubScreen("CompanyHubScreen", [](const L &l) { return l.companies(); }, parent), m_context(context)
{
    connect(&context.session, &auth::SessionState::workspaceChanged, this, &CompanyHubScreen::follow);
    follow();
    applyTextsAndStyle();
}

void CompanyHubScreen::follow()
{
    const bool company = m_context.session.isCompanyWorkspace();
    if (company == m_showsLeave)
        return;
    m_showsLeave = company;
    QList<HubRow> rows;
    if (company) {
        HubRow leave{QStringLiteral("exit_to_app"), [](const L &l) { return l.leaveCompany(); },
                     [](const L &l) { return l.leaveCompanySubtitle(); }, QString::fromLatin1(kLeaveCompany), nullptr};
        leave.run = [this] {
            runFlow([this] { return auth::confirmAndLeaveCompany(this, m_context.session, m_context.backend); },
                    "Leaving the company failed: ");
        };
        rows.append(leave);
    }
    setRows(std::move(rows));
}

} // namespace shell
