/*
 * Answers access questions by combining the session's roles with the company's widget policy,
 * keeping no state of its own. The role gates at the top feed canSeeOpenTrades() and
 * isSectionOpenToUser(), and isSectionAllowed() adds the user's section order on top of the
 * latter.
 */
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
    // Unless the policy is enforced its answer does not count here, so an unrestricted company
    // opens no trades to ordinary members.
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
    // Internal sections need not be in the user's order; the role alone decides.
    if (widget_kit::internalSections().contains(id))
        return isSectionOpenToUser(id, QString(), session, policy);
    return sectionOrder.contains(id) && isSectionOpenToUser(id, QString(), session, policy);
}

bool isSectionOpenToUser(const QString &id, const QString &viewId, const auth::SessionState &session,
                         const WidgetAccessPolicy &policy)
{
    using namespace widget_kit;
    // Internal sections are judged by role and never put to the policy.
    if (internalSections().contains(id)) {
        if (!canSeeShadowBookSections(session))
            return false;
    } else if (!policy.widgetAccessAllowsSection(id)) {
        return false;
    }
    if (viewId.isEmpty())
        return true;
    // An id outside the section's own view list is refused before any role or policy is asked.
    if (!workspaceViews(id).contains(viewId))
        return false;
    if (id == QLatin1String(section::kTrendsInfo)) {
        if (viewId == QLatin1String(view::kOpenTrades))
            return canSeeOpenTrades(session, policy);
        if (viewId == QLatin1String(view::kPnl))
            return passesSubadminTradeGate(session);
        return true;
    }
    return policy.widgetAccessAllowsView(id, viewId);
}

} // namespace dashboard
