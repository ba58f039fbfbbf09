/*
 * Wires the run's long-lived objects together and ties their lifetime to the backend's hook slots.
 * The client and the signals calls reach the session's token and key through callbacks rather than
 * copies, so a new sign-in needs no rewiring. installBackendHooks fills the slots and the
 * destructor empties them.
 */
#include "shell/app_context.h"

#include "platform/services.h"

#include "api/error_texts.h"
#include "dashboard/coin_picker.h"
#include "shell/company_branding_sync.h"
#include "ui/async.h"

namespace shell {

AppContext::AppContext(const QStringList &deviceLanguages)
    : backend([this] { return session.token(); }),
      locale(deviceLanguages),
      siteApi(backend),
      colorPreferences(platform::preferences()),
      cardLayouts(platform::preferences()),
      fallbackTickers(exchangeAvailability),
      tickerStore(fallbackTickers, exchangeAvailability),
      priceAlerts(fallbackTickers),
      rsiDivergenceAlerts(fallbackTickers),
      coinPicker(dashboard::showCoinPickerSheet),
      signalsApi(backend, [this] { return session.publicKey().value_or(QString()); }),
      m_brandingSync(std::make_unique<CompanyBrandingSync>(session, locale, siteSettings, siteApi))
{
}

AppContext::~AppContext()
{
    // A context that never filled the slots leaves them alone; filled ones capture this and must
    // not outlive it.
    if (m_hooksInstalled) {
        api::setSessionExpiredHook({});
        api::setTenantAccessDeniedHook({});
        api::setSiteCompanyNameHook({});
    }
    m_brandingSync.reset();
    tickerStore.disposeTickerStore();
}

void AppContext::installBackendHooks()
{
    m_hooksInstalled = true;
    api::setSessionExpiredHook([this] {
        // Both alert engines stop before the session is ended, which runs on as a detached task.
        priceAlerts.stopPriceAlertMonitor();
        rsiDivergenceAlerts.stopRsiDivergenceMonitor();
        ui::startDetached(&session, session.expireSessionLocally(), "Unable to end the expired session: ");
    });
    api::setTenantAccessDeniedHook([this] {
        ui::startDetached(&session, session.onTenantAccessDenied(), "Unable to recover the workspace: ");
    });
    api::setSiteCompanyNameHook([this] { return siteSettings.companyNameSetting(); });
}

} // namespace shell
