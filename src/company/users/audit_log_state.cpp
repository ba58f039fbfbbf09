/*
 * Loads audit pages and keeps the last good one. A change in the search field starts a one-shot
 * timer that loads page 1, while paging and refresh call `loadPage()` at once. A load checks two
 * tickets after its wait, one for the state's life and one for being the newest, before it changes
 * anything.
 */
#include "company/users/audit_log_state.h"

#include "api/error_texts.h"
#include "auth/session_state.h"
#include "company/users/audit_log_types.h"
#include "l10n/catalogue.h"
#include "ui/async.h"

#include <QDebug>

namespace company {

AuditLogState::AuditLogState(Setup setup, QObject *parent)
    : ui::Notifier(parent), m_setup(std::move(setup)), m_api(m_setup.services.client)
{
    m_searchTimer = m_setup.services.timers ? m_setup.services.timers() : timing::makeQtOneShotTimer();
}

AuditLogState::~AuditLogState() { dispose(); }

// Runs twice when the page goes: from the page's destructor and from this class's own.
void AuditLogState::dispose()
{
    m_mount.unmount();
    if (m_searchTimer)
        m_searchTimer->cancel();
}

const l10n::AppLocalizations &AuditLogState::texts() const
{
    return m_setup.texts ? m_setup.texts() : l10n::catalogueOf(this);
}

bool AuditLogState::searchPending() const { return m_searchTimer && m_searchTimer->isActive(); }

void AuditLogState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    notifyListeners();
}

void AuditLogState::onSearchChanged()
{
    if (!m_mount.isMounted())
        return;
    m_searchTimer->start(kUserSearchDelay, [this] { ui::startDetached(this, loadPage(1), "Loading the audit log failed: "); });
}

QCoro::Task<void> AuditLogState::loadPage(std::optional<int> page)
{
    // Taken before the first wait, so that a `dispose()` during the request shows afterwards.
    const ui::Generation::Ticket mounted = m_mount.ticket();
    auth::SessionState &session = m_setup.services.session;
    if (!mounted || !session.hasToken())
        co_return;
    // Only the newest load applies: an older reply (an earlier page or search) is dropped.
    const ui::Generation::Ticket ticket = m_loads.next();
    const int asked = page.value_or(m_page);
    // `m_loading` starts out true, so the first load sends no notification here.
    setLoading(true);
    const QString zone = session.timezone();
    try {
        json::Object reply;
        if (m_setup.userId)
            reply = co_await m_api.fetchUserAuditLogs(*m_setup.userId, asked, zone);
        else
            reply = co_await m_api.fetchAuditLogs(asked, m_search, zone);
        if (!mounted || !ticket)
            co_return;
        // Parsed before any member changes: a malformed reply throws and leaves the old rows, page
        // and total.
        AuditPage parsed = parseAuditPage(std::move(reply), asked);
        m_entries = std::move(parsed.entries);
        m_total = parsed.total;
        m_page = parsed.page;
        // Set directly, so that one notification covers the new entries and the end of loading.
        m_loading = false;
        notifyListeners();
    } catch (const std::exception &e) {
        // A failure that was overtaken stays silent and leaves the loading flag to the newer load.
        if (!mounted || !ticket)
            co_return;
        qDebug().noquote() << "Error fetching audit log:" << e.what();
        setLoading(false);
        if (m_setup.showMessage)
            m_setup.showMessage(texts().auditErrorFetching(api::localizedErrorMessage(texts(), e)));
    }
}

} // namespace company
