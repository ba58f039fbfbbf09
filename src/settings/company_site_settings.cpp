/*
 * Keeps the site's texts under a fixed list of keys, plus an optional brand set that hides them.
 * Backend objects pass through normalizeSiteInfo, and the site set is also written to the
 * preferences as a bare list that loading reads back by position. Readers go through siteSetting,
 * which picks one of the two sets. loadSiteInfo runs the refresh: fetch, save, then hand the
 * languages to the locale controller.
 */
#include "settings/company_site_settings.h"

#include "core/json_coercion.h"
#include "platform/services.h"
#include "settings/locale_controller.h"
#include "settings/site_api.h"

#include <QDebug>
#include <QPointer>

namespace settings {

// The order is the storage format, since the saved list holds values without keys: index 2 is read
// back as site_url. Reordering would put stored texts under the wrong keys, while adding or
// removing a key makes loading reject older lists by their length.
const QStringList &siteInfoKeys()
{
    static const QStringList keys{QStringLiteral("company_name"),        QStringLiteral("corp_id"),
                                  QStringLiteral("site_url"),            QStringLiteral("support_email"),
                                  QStringLiteral("privacy_url"),         QStringLiteral("terms_url"),
                                  QStringLiteral("account_deletion_url"), QStringLiteral("telegram_url"),
                                  QStringLiteral("telegram_title"),      QStringLiteral("telegram_description"),
                                  QStringLiteral("auth_design")};
    return keys;
}

SiteInfo normalizeSiteInfo(const json::Object &object)
{
    SiteInfo info;
    // Each known key gets an entry, even if it is nothing, and other keys of the object are
    // dropped. "  News " becomes "News" and a blank text becomes nothing.
    for (const QString &key : siteInfoKeys()) {
        const json::Value *v = json::find(object, key);
        std::optional<QString> text;
        if (v && v->is_object())
            text = json::encodeText(*v);
        else if (auto t = json::textOf(v))
            text = t->trimmed();
        info.insert(key, text && !text->isEmpty() ? text : std::nullopt);
    }
    return info;
}

CompanySiteSettings::CompanySiteSettings(QObject *parent) : ui::Notifier(parent) {}

void CompanySiteSettings::loadCompanySiteSettings()
{
    const json::Value stored = platform::preferences().value(QString::fromLatin1(kSiteInfoPref)).value_or(json::Value());
    const json::Array *list = stored.is_array() ? &stored.get_array() : nullptr;
    if (!list || list->size() != size_t(siteInfoKeys().size()))
        return;
    // Filled aside and assigned after the last item passes, so a bad item halfway leaves the
    // current values as they were.
    SiteInfo info;
    for (qsizetype i = 0; i < siteInfoKeys().size(); ++i) {
        const json::Value &item = (*list)[size_t(i)];
        if (!item.is_string())
            return;
        const QString text = json::toQString(item.get_string()).trimmed();
        info.insert(siteInfoKeys().at(i), text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    }
    m_siteInfo = info;
    notifyListeners();
}

void CompanySiteSettings::saveCompanySiteInfo(const json::Object &object)
{
    m_siteInfo = normalizeSiteInfo(object);
    QStringList values;
    // Nothing is written as an empty text to keep one slot per key; loading turns it back into
    // nothing.
    for (const QString &key : siteInfoKeys())
        values << m_siteInfo.value(key).value_or(QString());
    platform::preferences().setStringList(QString::fromLatin1(kSiteInfoPref), values);
    notifyListeners();
}

void CompanySiteSettings::replaceStoredSiteValue(const QString &key, std::optional<QString> value)
{
    m_siteInfo.insert(key, std::move(value));
    notifyListeners();
}

// Held in memory only. Both fields are set before the notification, so listeners see a matching
// pair.
void CompanySiteSettings::applyBrandSiteInfo(qint64 tenantId, const json::Object &object)
{
    m_brandTenantId = tenantId;
    m_brandSiteInfo = normalizeSiteInfo(object);
    notifyListeners();
}

void CompanySiteSettings::clearBrand()
{
    if (!m_brandSiteInfo && !m_brandTenantId)
        return;
    m_brandSiteInfo.reset();
    m_brandTenantId.reset();
    notifyListeners();
}

std::optional<QString> CompanySiteSettings::siteSetting(const QString &key) const
{
    // A brand replaces the whole set: a key it lacks gives nothing, not the site's value.
    if (m_brandSiteInfo)
        return m_brandSiteInfo->value(key);
    return m_siteInfo.value(key);
}

QString CompanySiteSettings::appDisplayName() const
{
    const QString name = companyNameSetting().value_or(QString()).trimmed();
    return name.isEmpty() ? QString::fromLatin1(kProductName) : name;
}

QStringList siteTextList(const json::Value *value)
{
    QStringList out;
    if (const json::Array *list = json::array(value))
        for (const json::Value &item : *list)
            if (auto t = json::textOf(&item))
                out << *t;
    return out;
}

QCoro::Task<void> loadSiteInfo(SiteApi api, LocaleController &locale, CompanySiteSettings &site)
{
    // Either object may be destroyed during the wait, so the references are used afterwards only
    // if their guards still hold. The api is taken by value and lives in the coroutine.
    QPointer<LocaleController> localeGuard(&locale);
    QPointer<CompanySiteSettings> siteGuard(&site);
    try {
        const json::Object info = co_await api.appSiteInfo();
        if (!siteGuard)
            co_return;
        site.saveCompanySiteInfo(info);
        const QStringList languages = siteTextList(json::find(info, QStringLiteral("languages")));
        const QString defaultTag = json::textOf(json::find(info, QStringLiteral("default_language"))).value_or(QStringLiteral("en"));
        if (localeGuard)
            locale.setCompanyLanguages(languages, defaultTag);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unable to load the company site info: " + QString::fromUtf8(e.what());
    }
}

} // namespace settings
