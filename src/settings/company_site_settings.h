#pragma once
// The site's company information (name, links, support address, sign-in design), kept locally and
// refreshed from the backend, with the open company workspace's brand layered over it.
#include "core/json.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace settings {

class LocaleController;
class SiteApi;

inline constexpr char kProductName[] = "Quorvane";
inline constexpr char kSiteInfoPref[] = "company_site_info_v4";

// The eleven site keys in their storage order.
const QStringList &siteInfoKeys();

// Each site key with a text or nothing.
using SiteInfo = QHash<QString, std::optional<QString>>;
// Objects become their JSON text, other values their text trimmed; empty or absent is nothing.
SiteInfo normalizeSiteInfo(const json::Object &object);

class CompanySiteSettings : public ui::Notifier {
    Q_OBJECT
public:
    explicit CompanySiteSettings(QObject *parent = nullptr);

    // Reads the stored list; notifies only when it was a list of exactly eleven texts.
    void loadCompanySiteSettings();
    // Replaces the site information, stores it, notifies.
    void saveCompanySiteInfo(const json::Object &object);
    void applyBrandSiteInfo(qint64 tenantId, const json::Object &object);
    // Replaces one key of the stored site information in memory and notifies; the stored
    // preference is not rewritten (the next load from the backend brings the same value).
    void replaceStoredSiteValue(const QString &key, std::optional<QString> value);
    void clearBrand();

    // The brand's value while a brand is in force, else the site's.
    std::optional<QString> siteSetting(const QString &key) const;
    std::optional<QString> companyNameSetting() const { return siteSetting(QStringLiteral("company_name")); }
    // The company name trimmed, else the product name.
    QString appDisplayName() const;

    const SiteInfo &storedSiteInfo() const { return m_siteInfo; }
    const std::optional<SiteInfo> &brandSiteInfo() const { return m_brandSiteInfo; }
    std::optional<qint64> brandTenantId() const { return m_brandTenantId; }

private:
    SiteInfo m_siteInfo;
    std::optional<SiteInfo> m_brandSiteInfo;
    std::optional<qint64> m_brandTenantId;
};

// The texts of a list ("languages"): every element through json::textOf; nothing for a non-list.
QStringList siteTextList(const json::Value *value);

// Refreshes the site information and the company's languages; failures are printed.
QCoro::Task<void> loadSiteInfo(SiteApi api, LocaleController &locale, CompanySiteSettings &site);

} // namespace settings
