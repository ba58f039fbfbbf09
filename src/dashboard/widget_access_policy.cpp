/*
 * Turns the backend's dashboard reply into section and view rules, and keeps those rules tied to
 * one workspace key. A refresh adopts the key first, which drops the rules of any other workspace,
 * then waits for the reply and applies it only if the key still matches. New rules and resets
 * alike go through applyDashboardRestriction, so listeners are told from one place. The queries
 * read only the held state and never fetch.
 */
#include "dashboard/widget_access_policy.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "dashboard/dashboard_api.h"
#include "widget_kit/dashboard_sections.h"

#include <QDebug>
#include <QPointer>

#include <exception>

namespace dashboard {

bool WidgetAccessPolicy::widgetAccessAllowsSection(const QString &section) const
{
    // Tested before the restriction, so a reply that leaves the overview out cannot close it.
    // Views have no such exception.
    if (section == QLatin1String(widget_kit::section::kOverview))
        return true;
    return !m_restricted || m_allowedViewsBySection.contains(section);
}

bool WidgetAccessPolicy::widgetAccessAllowsView(const QString &section, const QString &view) const
{
    if (!m_restricted)
        return true;
    const auto it = m_allowedViewsBySection.constFind(section);
    return it != m_allowedViewsBySection.constEnd() && it->contains(view);
}

bool WidgetAccessPolicy::isSectionLocked(const QString &section) const
{
    // A refused section missing from the locked map is simply closed, not locked.
    return m_restricted && m_showLocked && !widgetAccessAllowsSection(section) && m_lockedGroupBySection.contains(section);
}

QString WidgetAccessPolicy::lockedGroupName(const QString &section) const
{
    return isSectionLocked(section) ? m_lockedGroupBySection.value(section) : QString();
}

QCoro::Task<void> WidgetAccessPolicy::refreshDashboardRestriction(api::ApiClient &client, bool force, QString key)
{
    // The key is held before the reply arrives, so an unforced call for the same key returns here
    // while a fetch is pending, and also after one has failed.
    if (client.bearerToken().isEmpty() || (!force && m_policyKey == key))
        co_return;
    adoptKey(key);
    QPointer<WidgetAccessPolicy> self(this);
    try {
        DashboardApi api(client);
        json::Object reply = co_await api.fetchCompanyDashboard();
        // The policy may be gone or on another workspace after the wait; a late reply for an old
        // key is dropped.
        if (self && self->m_policyKey == key)
            self->applyDashboardRestriction(readDashboardRestrictionReply(reply));
    } catch (const std::exception &e) {
        // A display rule: a failed fetch leaves what is in force (unrestricted after a new key).
        qDebug().noquote() << QStringLiteral("Unable to refresh the dashboard access rules: ") + QString::fromUtf8(e.what());
    }
}

QCoro::Task<void> WidgetAccessPolicy::refreshForWorkspace(api::ApiClient &client, const auth::SessionState &session, bool force)
{
    const QString key = widgetAccessKey(session.tenantId(), session.workspaceRevision());
    if (session.isCompanyWorkspace()) {
        co_await refreshDashboardRestriction(client, force, key);
        co_return;
    }
    if (!client.bearerToken().isEmpty())
        adoptKey(key);
}

void WidgetAccessPolicy::forgetAnswer()
{
    if (!m_policyKey && !m_restricted)
        return;
    // Cleared before the notification, so listeners already see no key; a reply still under way no
    // longer matches either.
    m_policyKey.reset();
    applyDashboardRestriction(DashboardRestriction{});
}

void WidgetAccessPolicy::adoptKey(const QString &key)
{
    if (m_policyKey == key)
        return;
    m_policyKey = key;
    applyDashboardRestriction(DashboardRestriction{});
}

DashboardRestriction readDashboardRestrictionReply(const json::Object &reply)
{
    DashboardRestriction rules;
    const json::Value *restricted = json::find(reply, QStringLiteral("restricted"));
    rules.restricted = restricted && restricted->is_bool() && restricted->get_bool();
    if (const json::Object *sections = json::object(json::find(reply, QStringLiteral("sections")))) {
        for (const auto &entry : *sections) {
            QStringList views;
            if (entry.value().is_array()) {
                for (const json::Value &item : entry.value().as_array())
                    views << json::textOf(&item).value_or(QStringLiteral("null"));
            }
            // A section whose value is no list is still inserted, so the section itself is allowed
            // while its views are refused.
            rules.allowedViewsBySection.insert(json::toQString(entry.key()), views);
        }
    }
    if (const json::Object *locked = json::object(json::find(reply, QStringLiteral("locked")))) {
        for (const auto &entry : *locked)
            rules.lockedGroupBySection.insert(json::toQString(entry.key()), json::textOf(&entry.value()).value_or(QStringLiteral("null")));
    }
    const json::Value *showLocked = json::find(reply, QStringLiteral("show_locked"));
    rules.showLocked = showLocked && showLocked->is_bool() && showLocked->get_bool();
    return rules;
}

void WidgetAccessPolicy::applyDashboardRestriction(const DashboardRestriction &rules)
{
    // All four fields are set before listeners are told, so they never see a mix of old and new
    // rules.
    m_restricted = rules.restricted;
    m_allowedViewsBySection = rules.allowedViewsBySection;
    m_lockedGroupBySection = rules.lockedGroupBySection;
    m_showLocked = rules.showLocked;
    notifyListeners();
}

QString widgetAccessKey(std::optional<qint64> tenantId, int workspaceRevision)
{
    // Tenant 12 at revision 3 gives "12:3", no tenant gives ":3"; the colon keeps 1 and 23 apart
    // from 12 and 3.
    return (tenantId ? QString::number(*tenantId) : QString()) + QLatin1Char(':') + QString::number(workspaceRevision);
}

} // namespace dashboard
