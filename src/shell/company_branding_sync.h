#pragma once
// Follows the session: while a company workspace is open its brand is fetched and laid over the
// site information, and its languages restrict the locale.
#include "ui/generation.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace auth { class SessionState; }
namespace settings {
class CompanySiteSettings;
class LocaleController;
class SiteApi;
}

namespace shell {

class CompanyBrandingSync : public QObject {
    Q_OBJECT
public:
    // Checks at once and after every token or workspace change.
    CompanyBrandingSync(auth::SessionState &session, settings::LocaleController &locale,
                        settings::CompanySiteSettings &site, settings::SiteApi &api, QObject *parent = nullptr);

    void checkCompanyBrand();
    QCoro::Task<void> syncCompanyBrand();
    const std::optional<QString> &lastBrandKey() const { return m_lastBrandKey; }

private:
    auth::SessionState &m_session;
    settings::LocaleController &m_locale;
    settings::CompanySiteSettings &m_site;
    settings::SiteApi &m_api;
    std::optional<QString> m_lastBrandKey;
    ui::Generation m_brandReplies;
};

} // namespace shell
