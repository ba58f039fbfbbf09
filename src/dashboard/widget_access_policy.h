#pragma once
// The member side of a company's dashboard rules: which sections, and which views inside them,
// the signed-in user's group may see in the current workspace. One object for the whole run; it
// starts unrestricted. It only decides what the dashboard shows: the backend answers every
// request by the user's own rights.
#include "dashboard/widget_access_types.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace api { class ApiClient; }
namespace auth { class SessionState; }

namespace dashboard {

class WidgetAccessPolicy : public ui::Notifier {
    Q_OBJECT
public:
    using ui::Notifier::Notifier;

    // The rules are enforced; while false everything is allowed.
    bool restricted() const { return m_restricted; }
    // The sections a restricted user may see, each with the views allowed in it.
    const QHash<QString, QStringList> &allowedViewsBySection() const { return m_allowedViewsBySection; }
    // Closed sections that another group sees, with that group's name.
    const QHash<QString, QString> &lockedGroupBySection() const { return m_lockedGroupBySection; }
    // Whether closed sections of other groups are shown locked.
    bool showLocked() const { return m_showLocked; }
    // The workspace key of the last refresh: tenant id ":" workspace revision.
    const std::optional<QString> &policyKey() const { return m_policyKey; }

    // "overview" always; otherwise, when restricted, whether the section is listed.
    bool widgetAccessAllowsSection(const QString &section) const;
    // When restricted, whether the section's list holds the view (false for an unlisted section).
    bool widgetAccessAllowsView(const QString &section, const QString &view) const;

    // Restricted, showing locked sections, the section refused and listed with another group's name.
    bool isSectionLocked(const QString &section) const;
    // The name of the group that sees a locked section; empty when it is not locked.
    QString lockedGroupName(const QString &section) const;

    // Refreshes the rules for a workspace through `client`, bound to the session: nothing while the
    // session has no token, nor when not forced and the key is the last one; a new key first resets
    // to unrestricted; the reply is applied only while its key is still current; failures leave the
    // policy as it is.
    QCoro::Task<void> refreshDashboardRestriction(api::ApiClient &client, bool force, QString key);
    // The refresh for the session's current workspace (widgetAccessKey of its tenant and
    // revision). A personal workspace has no company rules: the backend is not asked (it refuses
    // the request there), a new key resets the policy to unrestricted.
    QCoro::Task<void> refreshForWorkspace(api::ApiClient &client, const auth::SessionState &session, bool force);
    // The session ended: the answer held was the signed-out user's. Unrestricted, with no key, so
    // that the next sign-in asks again even for the same workspace key.
    void forgetAnswer();
    // The rules as read (readDashboardRestrictionReply), both maps replaced whole. Notifies once.
    void applyDashboardRestriction(const DashboardRestriction &rules);

private:
    // A key other than the held one: held from now on, and the policy is unrestricted until an
    // answer for it is applied.
    void adoptKey(const QString &key);

    bool m_restricted = false;
    QHash<QString, QStringList> m_allowedViewsBySection;
    QHash<QString, QString> m_lockedGroupBySection;
    bool m_showLocked = false;
    std::optional<QString> m_policyKey;
};

// The key of a workspace for the policy: the tenant id (empty when none), ":" and the revision.
QString widgetAccessKey(std::optional<qint64> tenantId, int workspaceRevision);

} // namespace dashboard
