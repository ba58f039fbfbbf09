/*
 * Keeps site information in two layers: the site's own values, stored in the preferences, and a
 * company brand held only in memory that hides them while it is set. loadCompanySiteSettings
 * restores the first layer and loadSiteInfo refreshes it from the server. CompanyBrandingSync
 * follows the session and sets or clears the second. Readers go through siteSetting, and changes
 * to either layer are announced to the listeners.
 */
#include "shell/company_site_settings.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "build_settings.h"
#include "core/json_coercion.h"
#include "platform/services.h"
#include "shell/locale_controller.h"

#include <QDebug>
#include <QPointer>

namespace shell {

// The order is also the storage format, since the preferences hold bare values by position.
// Reordering keys would assign stored values to the wrong names; changing their number makes the
// loader ignore the old list.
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

// The result holds every known key, with nullopt for a missing or blank value, and drops unknown
// ones. Text is trimmed, so "  x " becomes "x". An object is kept as its encoded JSON text.
SiteInfo normalizeSiteInfo(const json::Object &object)
{
    SiteInfo info;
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

CompanySiteSettings &CompanySiteSettings::instance()
{
    // Created on first use with the application object as parent, so that object should exist
    // before the first call.
    static CompanySiteSettings *settings = new CompanySiteSettings(QCoreApplication::instance());
    return *settings;
}

// Restores all or nothing: values are collected in a local map, and a missing list, a wrong length
// or a single item that is not a string leaves the current information as it was.
void CompanySiteSettings::loadCompanySiteSettings()
{
    const json::Value stored = platform::preferences().value(QString::fromLatin1(kSiteInfoPref)).value_or(json::Value());
    const json::Array *list = stored.is_array() ? &stored.get_array() : nullptr;
    if (!list || list->size() != size_t(siteInfoKeys().size()))
        return;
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
    // An absent value is written as an empty string to keep the positions aligned; loading turns
    // it back into nullopt.
    for (const QString &key : siteInfoKeys())
        values << m_siteInfo.value(key).value_or(QString());
    platform::preferences().setStringList(QString::fromLatin1(kSiteInfoPref), values);
    notifyListeners();
}

// Replaces the whole brand layer and writes nothing to the preferences, so a brand does not
// outlive the process.
void CompanySiteSettings::applyBrandSiteInfo(qint64 tenantId, const json::Object &object)
{
    m_brandTenantId = tenantId;
    m_brandSiteInfo = normalizeSiteInfo(object);
    notifyListeners();
}

void CompanySiteSettings::clearBrand()
{
    // checkCompanyBrand calls this on every session change outside a company workspace, so
    // listeners are told only when there was a brand to remove.
    if (!m_brandSiteInfo && !m_brandTenantId)
        return;
    m_brandSiteInfo.reset();
    m_brandTenantId.reset();
    notifyListeners();
}

std::optional<QString> CompanySiteSettings::siteSetting(const QString &key) const
{
    // The layers are not mixed. If the brand lacks support_email, the answer is nullopt even when
    // the site has one.
    if (m_brandSiteInfo)
        return m_brandSiteInfo->value(key);
    return m_siteInfo.value(key);
}

QString CompanySiteSettings::appDisplayName() const
{
    const QString name = companyNameSetting().value_or(QString()).trimmed();
    return name.isEmpty() ? QString::fromLatin1(kProductName) : name;
}

QCoro::Task<json::Object> fetchAppSiteInfo(api::ApiClient &client)
{
    api::Call call;
    call.path = QStringLiteral("/app-site-info");
    call.query = {{QStringLiteral("site"), QString::fromUtf8(buildsettings::kSiteOrigin)}};
    co_return co_await client.fetchObject(std::move(call));
}

// The token is taken by value, so the coroutine keeps its own copy while the request runs.
QCoro::Task<json::Object> fetchCompanyBrand(api::ApiClient &client, QString token)
{
    api::Call call;
    call.path = QStringLiteral("/company/brand");
    call.token = token;
    co_return co_await client.fetchObject(std::move(call));
}

namespace {

// Keeps the order of the array and skips entries that have no text form.
QStringList textList(const json::Value *v)
{
    QStringList out;
    if (const json::Array *list = json::array(v))
        for (const json::Value &item : *list)
            if (auto t = json::textOf(&item))
                out << *t;
    return out;
}

} // namespace

QCoro::Task<void> loadSiteInfo(LocaleController &locale, CompanySiteSettings &settings)
{
    QPointer<LocaleController> guard(&locale);
    try {
        api::ApiClient client;
        const json::Object info = co_await fetchAppSiteInfo(client);
        settings.saveCompanySiteInfo(info);
        const QStringList languages = textList(json::find(info, QStringLiteral("languages")));
        const QString defaultTag = json::textOf(json::find(info, QStringLiteral("default_language"))).value_or(QStringLiteral("en"));
        // The locale controller may be gone by the time the reply arrives. An empty language list
        // is still passed on here, whereas syncCompanyBrand leaves the locale alone in that case.
        if (guard)
            guard->setCompanyLanguages(languages, defaultTag);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Unable to load the company site info: " + QString::fromUtf8(e.what());
    }
}

namespace {
// The QPointer turns null when the object is destroyed, so global() returns null both before
// setGlobal and after the object's end.
QPointer<CompanyBrandingSync> &globalSync()
{
    static QPointer<CompanyBrandingSync> sync;
    return sync;
}
} // namespace

CompanyBrandingSync::CompanyBrandingSync(auth::SessionState &session, LocaleController &locale,
                                         CompanySiteSettings &settings, QObject *parent)
    : QObject(parent), m_session(session), m_locale(locale), m_settings(settings),
      m_client(std::make_unique<api::ApiClient>())
{
    connect(&session, &auth::SessionState::changed, this, &CompanyBrandingSync::checkCompanyBrand);
    // The signal reports only later changes, so a session that is already open needs this first
    // check.
    checkCompanyBrand();
}

// Defined here, where api::ApiClient is a complete type, as the owning unique_ptr needs in order
// to delete it.
CompanyBrandingSync::~CompanyBrandingSync() = default;

CompanyBrandingSync *CompanyBrandingSync::global() { return globalSync(); }

void CompanyBrandingSync::setGlobal(CompanyBrandingSync *sync)
{
    // The assertion is compiled out in release builds, where a second call simply replaces the
    // pointer.
    Q_ASSERT_X(!globalSync(), "CompanyBrandingSync", "set once");
    globalSync() = sync;
}

void CompanyBrandingSync::checkCompanyBrand()
{
    if (m_session.hasToken() && m_session.isCompanyWorkspace()) {
        const QString key = (m_session.tenantId ? QString::number(*m_session.tenantId) : QStringLiteral("null"))
                            + QLatin1Char(':') + m_session.token();
        // Session changes that leave tenant and token alone end here without another request.
        if (m_lastBrandKey == key)
            return;
        m_lastBrandKey = key;
        // A QCoro task starts at once and runs on without being awaited, so the result can be
        // dropped; request errors are caught inside.
        syncCompanyBrand();
        return;
    }
    m_lastBrandKey.reset();
    m_settings.clearBrand();
    m_locale.clearSiteLanguages();
}

QCoro::Task<void> CompanyBrandingSync::syncCompanyBrand()
{
    if (!m_session.hasToken() || !m_session.tenantId || !m_session.isCompanyWorkspace())
        co_return;
    QPointer<CompanyBrandingSync> self(this);
    const qint64 tenantId = *m_session.tenantId;
    const QString token = m_session.token();
    m_lastBrandKey = QString::number(tenantId) + QLatin1Char(':') + token;
    // Tests the object first, because the session is reached through it. If tenant 7 was asked for
    // and tenant 9 is open when the reply comes, the reply is dropped.
    auto stillThere = [&]() {
        return self && m_session.tenantId == tenantId && m_session.isCompanyWorkspace();
    };
    try {
        const json::Object brand = co_await fetchCompanyBrand(*m_client, token);
        if (!stillThere())
            co_return;
        m_settings.applyBrandSiteInfo(tenantId, brand);
        const QStringList languages = textList(json::find(brand, QStringLiteral("languages")));
        // A brand without languages does not touch the locale. Otherwise the first language stands
        // in for a missing default.
        if (!languages.isEmpty()) {
            const QString defaultTag =
                json::textOf(json::find(brand, QStringLiteral("default_language"))).value_or(languages.first());
            m_locale.applySiteLanguages(languages, defaultTag);
        }
    } catch (const std::exception &e) {
        // The fallback holds only the company name, so normalizing it leaves the other keys empty,
        // and they hide the site's values as a real brand would.
        if (stillThere()) {
            json::Object fallback;
            fallback["company_name"] = json::str(m_session.tenantName.value_or(QString()));
            m_settings.applyBrandSiteInfo(tenantId, fallback);
        }
        qDebug().noquote() << "Unable to load the company brand: " + QString::fromUtf8(e.what());
    }
}

} // namespace shell
