/*
 * Exercises the settings a company site shows in the app, which come from three places: a list of
 * texts kept in the preferences, the site info fetched from the backend, and the brand of the
 * tenant in the session. Each test builds its own settings object, feeds it from one or more of
 * these sources against a fake backend, and reads the outcome back through the getters, the locale
 * controller and the change signal. Stored and fetched values fill the site layer, and a brand
 * lies over it until it is cleared. The preference store and the backend are made anew before each
 * test.
 */
#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "build_settings.h"
#include "company/sign_in_page_design.h"
#include "core/endpoints.h"
#include "platform/test_doubles.h"
#include "shell/company_site_settings.h"
#include "shell/locale_controller.h"

#include <QSignalSpy>
#include <QTest>

using namespace testsupport;

namespace {
// JSON written with single quotes, to keep the texts readable.
QByteArray j(const char *text) { return QByteArray(text).replace('\'', '"'); }
} // namespace

class CompanySiteSettingsTest : public QObject {
    Q_OBJECT
    platform::PreferenceStore *prefs = nullptr;
    std::unique_ptr<FakeBackend> backend;

private Q_SLOTS:
    // Qt Test runs this before each test function. cleanup() leaves the platform doubles
    // installed, so they are removed here before new ones go in.
    void init()
    {
        platform::uninstallAll();
        prefs = platform::installTestDoubles().preferences;
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->start());
        // The override needs the backend's address, so it comes after start() has succeeded.
        endpoints::setTestOverride(endpoints::Service::Backend, backend->baseUrl());
    }
    void cleanup()
    {
        backend.reset();
        endpoints::clearTestOverrides();
    }

    // The stored list is taken only at its full length of eleven. Ten entries are ignored as a
    // whole: no signal, no company name, and the display name falls back to the built-in one.
    void localCopy()
    {
        shell::CompanySiteSettings settings;
        QSignalSpy spy(&settings, &ui::Notifier::changed);
        QStringList ten(10, QStringLiteral("x"));
        prefs->setStringList(QString::fromLatin1(shell::kSiteInfoPref), ten);
        settings.loadCompanySiteSettings();
        QCOMPARE(spy.size(), 0);
        QVERIFY(!settings.companyNameSetting());
        QCOMPARE(settings.appDisplayName(), QStringLiteral("Quorvane"));

        // Position decides the meaning: 0 is the company name, 3 the support email, 7 the Telegram
        // link. "  Acme  " is read as "Acme", and the three spaces at 3 count as not set.
        QStringList eleven(11, QString());
        eleven[0] = QStringLiteral("  Acme  ");
        eleven[3] = QStringLiteral("   ");
        eleven[7] = QStringLiteral("https://t.me/acme");
        prefs->setStringList(QString::fromLatin1(shell::kSiteInfoPref), eleven);
        settings.loadCompanySiteSettings();
        // The spy has been counting since before the ten-entry load, so one signal in total
        // belongs to the accepted list alone.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(settings.companyNameSetting(), QStringLiteral("Acme"));
        QVERIFY(!settings.siteSetting(QStringLiteral("support_email")));
        QCOMPARE(settings.siteSetting(QStringLiteral("telegram_url")), QStringLiteral("https://t.me/acme"));
    }

    void refreshFromBackend()
    {
        shell::CompanySiteSettings settings;
        shell::LocaleController locale;
        // Each value is a case of its own: a padded name, a number, a blank text, a nested object,
        // a null, and a language list holding an unsupported code.
        backend->onJson("GET", QStringLiteral("/app-site-info"), 200,
                        j("{'company_name':'  Acme Desk ','corp_id':12345678,'support_email':'   ', 'auth_design':{'theme':{'mode':'dark','primary':'#ff0000'}}, 'telegram_title':null,'languages':['ms','en','xx'],'default_language':'ms'}"));
        run(shell::loadSiteInfo(locale, settings));
        const auto requests = backend->requestsTo(QStringLiteral("/app-site-info"));
        QCOMPARE(requests.size(), 1);
        // The backend picks the site by the origin in the query. The request carries no bearer
        // token.
        QCOMPARE(requests.first().query.queryItemValue(QStringLiteral("site")), QString::fromUtf8(buildsettings::kSiteOrigin));
        QVERIFY(requests.first().header("Authorization").isEmpty());

        QCOMPARE(settings.companyNameSetting(), QStringLiteral("Acme Desk"));
        // The JSON number 12345678 is handed out as text, like every other setting read here.
        QCOMPARE(settings.siteSetting(QStringLiteral("corp_id")), QStringLiteral("12345678"));
        QVERIFY(!settings.siteSetting(QStringLiteral("support_email")));
        QVERIFY(!settings.siteSetting(QStringLiteral("telegram_title")));
        // The nested auth_design object goes through the settings as well, and "#ff0000" comes out
        // as red 255, green 0, blue 0.
        const auto design = company::readSignInDesign(settings);
        QCOMPARE(design.mode, QStringLiteral("dark"));
        QCOMPARE(design.color(QStringLiteral("primary")), QColor(0xFF, 0, 0));
        // Stored as eleven texts in key order.
        const auto stored = prefs->getStringList(QString::fromLatin1(shell::kSiteInfoPref));
        QVERIFY(stored);
        // The size is checked before the at() calls, because at(10) needs all eleven entries. A
        // blank email still takes its place at 3 as an empty text, which keeps the later positions
        // right.
        QCOMPARE(stored->size(), 11);
        QCOMPARE(stored->at(0), QStringLiteral("Acme Desk"));
        QCOMPARE(stored->at(3), QString());
        // The design is kept in the last entry as compact JSON, without a space after the colon.
        QVERIFY(stored->at(10).contains(QStringLiteral("\"mode\":\"dark\"")));
        // From ms, en, xx the unsupported xx is dropped, and the result does not follow the
        // backend's order.
        QCOMPARE(locale.companyLanguages(), (QStringList{QStringLiteral("en"), QStringLiteral("ms")}));
        QCOMPARE(locale.companyDefaultLanguage(), QStringLiteral("ms"));

        // A failing refresh keeps what is in force.
        backend->onJson("GET", QStringLiteral("/app-site-info"), 503, j("{'detail':'down'}"));
        run(shell::loadSiteInfo(locale, settings));
        QCOMPARE(settings.companyNameSetting(), QStringLiteral("Acme Desk"));
        // A second object reads only the preferences, which shows that the 503 left the stored
        // copy alone too.
        shell::CompanySiteSettings fresh;
        fresh.loadCompanySiteSettings();
        QCOMPARE(fresh.companyNameSetting(), QStringLiteral("Acme Desk"));
    }

    void brandFollowsTheWorkspace()
    {
        shell::CompanySiteSettings settings;
        json::Object site;
        site["company_name"] = json::str(QStringLiteral("Site Co"));
        site["support_email"] = json::str(QStringLiteral("help@site.example"));
        settings.saveCompanySiteInfo(site);
        shell::LocaleController locale;
        auth::SessionState session;
        backend->onJson("GET", QStringLiteral("/company/brand"), 200,
                        j("{'company_name':'Brand Co','languages':['zh'],'default_language':'ms'}"));
        shell::CompanyBrandingSync sync(session, locale, settings);
        QCOMPARE(backend->countOf(QStringLiteral("/company/brand")), 0);  // personal, signed out

        // The session's fields are set one by one and announced once, so the sync acts on the
        // complete new state.
        session.accessToken = QStringLiteral("tok-1");
        session.tenantId = 7;
        session.tenantType = QStringLiteral("COMPANY");
        session.tenantName = QStringLiteral("Seven Ltd");
        session.notifyChanged();
        QVERIFY(waitUntil([&] { return settings.brandTenantId() == 7; }));
        QCOMPARE(backend->requestsTo(QStringLiteral("/company/brand")).first().header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(settings.siteSetting(QStringLiteral("company_name")), QStringLiteral("Brand Co"));
        QVERIFY(!settings.siteSetting(QStringLiteral("support_email")));  // the site's is not consulted
        // The brand's default, ms, is not in its own list of languages, so the one allowed
        // language, zh, is used.
        QCOMPARE(locale.currentLanguageTag(), QStringLiteral("zh"));
        session.notifyChanged();  // same tenant and token: no new request
        // Gives an unwanted request time to arrive; counting at once could pass too early.
        pump(50);
        QCOMPARE(backend->countOf(QStringLiteral("/company/brand")), 1);

        // To the personal workspace: brand and its language restriction go at once.
        session.tenantType = QStringLiteral("PERSONAL");
        session.tenantId.reset();
        session.notifyChanged();
        // Checked without waiting: the brand has to be gone by the time notifyChanged() returns.
        QVERIFY(!settings.brandSiteInfo());
        QVERIFY(!locale.siteLanguages());
        QCOMPARE(settings.siteSetting(QStringLiteral("support_email")), QStringLiteral("help@site.example"));

        // Back again: fetched again; a failure still shows the workspace's name.
        backend->onJson("GET", QStringLiteral("/company/brand"), 500, "{}");
        session.tenantType = QStringLiteral("COMPANY");
        session.tenantId = 7;
        session.notifyChanged();
        // The count includes the first fetch, so the return to tenant 7 must make it two. Tenant
        // and token are the same as before, which means that the stay in the personal workspace
        // has to end the earlier match.
        QVERIFY(backend->waitForRequest(QStringLiteral("/company/brand"), 2));
        // The name comes from session.tenantName, set above and left in place during the personal
        // stay.
        QVERIFY(waitUntil([&] { return settings.companyNameSetting() == QStringLiteral("Seven Ltd"); }));
        QVERIFY(!settings.siteSetting(QStringLiteral("support_email")));
        QCOMPARE(sync.lastBrandKey(), QStringLiteral("7:tok-1"));
    }

    void displayName()
    {
        shell::CompanySiteSettings settings;
        json::Object site;
        site["company_name"] = json::str(QStringLiteral("   "));
        settings.saveCompanySiteInfo(site);
        QCOMPARE(settings.appDisplayName(), QStringLiteral("Quorvane"));
        // A brand's name wins over the site's and is trimmed in the same way.
        settings.applyBrandSiteInfo(3, json::Object{{"company_name", " Brand "}});
        QCOMPARE(settings.appDisplayName(), QStringLiteral("Brand"));
        // Created after the save and the brand, so it counts the clearing alone. The second
        // clearBrand() finds nothing to clear and must stay silent.
        QSignalSpy spy(&settings, &ui::Notifier::changed);
        settings.clearBrand();
        settings.clearBrand();
        QCOMPARE(spy.size(), 1);
    }
};

QV_TEST_CLASS(CompanySiteSettingsTest)
#include "company_site_settings_test.moc"
