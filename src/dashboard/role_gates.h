#pragma once
// Who may open what on the dashboard: pure functions of the session's roles, the company's access
// policy and the user's section order.
#include <QString>
#include <QStringList>

namespace auth { class SessionState; }

namespace dashboard {

class WidgetAccessPolicy;

// Administrators and sub-administrators: the internal sections.
bool canSeeShadowBookSections(const auth::SessionState &session);
// Administrators, sub-administrators, and company owners and administrators: Today's PnL.
bool passesSubadminTradeGate(const auth::SessionState &session);
// The trade gate, or else an enforced policy that allows trends_info's open_trades view.
bool canSeeOpenTrades(const auth::SessionState &session, const WidgetAccessPolicy &policy);
// macd_shadow_books and leverage_flush for those who may see them, else nothing.
QStringList availableInternalSections(const auth::SessionState &session);
// A section of the order that the policy allows, or an internal section the user may see.
bool isSectionAllowed(const QString &id, const QStringList &sectionOrder, const auth::SessionState &session,
                      const WidgetAccessPolicy &policy);
// What the roles and the policy leave open of a section, or of one view of it (`viewId` empty:
// the section alone), whatever the user's own choice of sections: an internal section for those
// who may see it, another when the policy allows it. Trends Info's views follow the trade gates
// (the policy does not thin its tabs); the other workspaces' views follow the policy.
bool isSectionOpenToUser(const QString &id, const QString &viewId, const auth::SessionState &session,
                         const WidgetAccessPolicy &policy);

} // namespace dashboard
