/*
 * Fetches the brand of the open company workspace and passes it to the site settings and the
 * locale. Token and workspace signals lead to checkCompanyBrand, which either starts
 * syncCompanyBrand or takes the brand away. The last key stops repeated fetches for the same
 * session, and the generation counter makes replies that were overtaken count as stale.
 */
#include "shell/company_branding_sync.h"

#include "auth/session_state.h"
#include "core/json_coercion.h"
#include "settings/company_site_settings.h"
#include "settings/locale_controller.h"
#include "settings/site_api.h"
#include "ui/async.h"

#include <QDebug>

namespace shell {

CompanyBrandingSync::CompanyBrandingSync(auth::SessionState &session, settings::LocaleController &locale,
                                         settings::CompanySiteSettings &site, settings::SiteApi &api, QObject *parent)
    : QObject(parent), m_session(session), m_locale(locale), m_site(site), m_api(api)
{
    connect(&session, &auth::SessionState::tokenChanged, this, &CompanyBrandingSync::checkCompanyBrand);
    connect(&session, &auth::SessionState::workspaceChanged, this, &CompanyBrandingSync::checkCompanyBrand);
    checkCompanyBrand();
}

void CompanyBrandingSync::checkCompanyBrand()
{
    if (m_session.hasToken() && m_session.isCompanyWorkspace()) {
        // Tenant 42 with token "abc" gives "42:abc". Both signals may fire for one change, and the
        // second then finds the same key and stops.
        const QString key = (m_session.tenantId() ? QString::number(*m_session.tenantId()) : QStringLiteral("null"))
                            + QLatin1Char(':') + m_session.token();
        if (m_lastBrandKey == key)
            return;
        m_lastBrandKey = key;
        ui::startDetached(this, syncCompanyBrand(), "Unable to load the company brand: ");
        return;
    }
    m_lastBrandKey.reset();
    m_brandReplies.next();  // a brand still on its way is for a workspace that is no longer open
    m_site.clearBrand();
    m_locale.clearSiteLanguages();
}

QCoro::Task<void> CompanyBrandingSync::syncCompanyBrand()
{
    // Checked again because this method is public and the tenant id is dereferenced below.
    if (!m_session.hasToken() || !m_session.tenantId() || !m_session.isCompanyWorkspace())
        co_return;
    const qint64 tenantId = *m_session.tenantId();
    m_lastBrandKey = QString::number(tenantId) + QLatin1Char(':') + m_session.token();
    // Taken before the wait, so a later sync or a closed workspace outdates this ticket and the
    // reply is dropped.
    const ui::Generation::Ticket ticket = m_brandReplies.next();
    try {
        const json::Object brand = co_await m_api.companyBrand();
        if (!ticket)
            co_return;
        m_site.applyBrandSiteInfo(tenantId, brand);
        const QStringList languages = settings::siteTextList(json::find(brand, QStringLiteral("languages")));
        // An empty list leaves the locale alone, and it also guards first(), which needs an entry.
        if (!languages.isEmpty()) {
            const QString defaultTag =
                json::textOf(json::find(brand, QStringLiteral("default_language"))).value_or(languages.first());
            m_locale.applySiteLanguages(languages, defaultTag);
        }
    } catch (const std::exception &e) {
        // A failed fetch still shows the company's name. The key stays set, so checkCompanyBrand
        // does not try again for the same tenant and token.
        if (ticket) {
            json::Object fallback;
            fallback["company_name"] = json::str(m_session.tenantName().value_or(QString()));
            m_site.applyBrandSiteInfo(tenantId, fallback);
        }
        qDebug().noquote() << "Unable to load the company brand: " + QString::fromUtf8(e.what());
    }
}

} // namespace shell
