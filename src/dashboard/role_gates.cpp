#include "dashboard/role_gates.h"

#include "auth/session_state.h"
#include "dashboard/widget_access_policy.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/role_gates.h"

namespace dashboard {

bool canSeeShadowBookSections(const auth::SessionState &session) { return session.isAdmin() || session.isSubadmin(); }

bool passesSubadminTradeGate(const auth::SessionState &session)
{
    return canSeeShadowBookSections(session) || widget_kit::isCompanyOwnerOrAdmin(session);
}

bool canSeeOpenTrades(const auth::SessionState &session, const WidgetAccessPolicy &policy)
{
    if (passesSubadminTradeGate(session))
        return true;
    return policy.restricted() &&
           policy.widgetAccessAllowsView(widget_kit::sectionId(widget_kit::section::kTrendsInfo), widget_kit::sectionId(widget_kit::view::kOpenTrades));
}

QStringList availableInternalSections(const auth::SessionState &session)
{
    return canSeeShadowBookSections(session) ? widget_kit::internalSections() : QStringList();
}

bool isSectionAllowed(const QString &id, const QStringList &sectionOrder, const auth::SessionState &session,
                      const WidgetAccessPolicy &policy)
{
    if (sectionOrder.contains(id) && policy.widgetAccessAllowsSection(id))
        return true;
    return availableInternalSections(session).contains(id);
}

} // namespace dashboard
