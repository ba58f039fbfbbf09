#pragma once
// The "Companies" page. So far it holds the one entry every member of a company has: "Leave
// company", offered while the session works in a company workspace.
#include "shell/admin_hubs.h"

namespace shell {

class AppContext;

class CompanyHubScreen : public HubScreen {
    Q_OBJECT
public:
    static constexpr char kLeaveCompany[] = "companies-leave-company";

    explicit CompanyHubScreen(AppContext &context, QWidget *parent = nullptr);

private:
    void follow();

    AppContext &m_context;
    bool m_showsLeave = false;
};

} // namespace shell
