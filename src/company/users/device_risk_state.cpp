/*
 * Fetches the risk report of one account and notifies listeners when the report or the loading
 * flag changes. A load takes a ticket from m_loads and checks it together with the mount ticket
 * after the await, so a superseded or disposed load changes nothing. A failure is logged and, if
 * showMessage is set, shown in localized form.
 */
#include "company/users/device_risk_state.h"

#include "api/error_texts.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"

#include <QDebug>

namespace company {

DeviceRiskState::DeviceRiskState(Setup setup, QObject *parent)
    : ui::Notifier(parent), m_setup(std::move(setup)), m_api(m_setup.services.client)
{
}

void DeviceRiskState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    notifyListeners();
}

QCoro::Task<void> DeviceRiskState::loadDeviceRisk()
{
    const ui::Generation::Ticket mounted = m_mount.ticket();
    auth::SessionState &session = m_setup.services.session;
    if (!mounted || !session.hasToken())
        co_return;
    // Only the newest load applies: an older reply (an earlier refresh) is dropped.
    const ui::Generation::Ticket ticket = m_loads.next();
    // m_loading starts out true, so the first load sends no notification here; a refresh after a
    // finished load does.
    setLoading(true);
    try {
        json::Object reply = co_await m_api.fetchDeviceRisk(m_setup.userId, session.timezone());
        if (!mounted || !ticket)
            co_return;
        m_report = readDeviceRiskReply(std::move(reply));
        m_loading = false;
        notifyListeners();
    } catch (const std::exception &e) {
        if (!mounted || !ticket)
            co_return;
        qDebug().noquote() << "Error fetching device risk:" << e.what();
        setLoading(false);
        if (m_setup.showMessage) {
            const l10n::AppLocalizations &l = m_setup.texts ? m_setup.texts() : l10n::catalogueOf(this);
            m_setup.showMessage(l.deviceRiskErrorFetching(api::localizedErrorMessage(l, e)));
        }
    }
}

} // namespace company
