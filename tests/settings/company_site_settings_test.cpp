/*
 * Checks how company site details reach the app: from the locally stored copy, from the backend's
 * site reply, and from a workspace's brand laid over both. Replies are scripted on a fake backend
 * before the request that consumes them, then pass through the site API into the site settings and
 * the locale controller. The test preferences carry the stored copy from one settings object to
 * the next. Each test builds its own settings objects on a new fixture.
 */
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "build_settings.h"
#include "settings/sign_in_page_design.h"
#include "core/endpoints.h"
#include "platform/test_doubles.h"
#include "settings/company_site_settings.h"
#include "settings/locale_controller.h"
#include "settings/site_api.h"
#include "shell/company_branding_sync.h"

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
    // Owns the fake backend and gives access to the preferences, so the two raw pointers are
    // usable only between init and cleanup.
    std::unique_ptr<ScreenFixture> f;
    FakeBackend *backend = nullptr;

private Q_SLOTS:
    // Qt Test calls this before each test function, so stored preferences and scripted replies
    // don't leak between tests.
    void init()
    {
        f = std::make_unique<ScreenFixture>(sessionScreen(QSize(640, 480), false));
        backend = &f->backend;
        prefs = f->doubles.preferences;
    }
    void cleanup()
    {
        backend = nullptr;
        f.reset();
    }

    void localCopy()
    {
        settings::CompanySiteSettings siteSettings;
        QSignalSpy spy(&siteSettings, &ui::Notifier::changed);
        // One entry short of the eleven the stored form needs. The list is refused whole: no
        // notification, no name, and the display name falls back to the built-in one. The entries
        // are non-blank so that accepting them would show up as the name "x".
        QStringList ten(10, QStringLiteral("x"));
        prefs->setStringList(QString::fromLatin1(settings::kSiteInfoPref), ten);
        siteSettings.loadCompanySiteSettings();
        QCOMPARE(spy.size(), 0);
        QVERIFY(!siteSettings.companyNameSetting());
        QCOMPARE(siteSettings.appDisplayName(), QStringLiteral("Quorvane"));

        // Position decides meaning here: index 0 is the company name and index 7 the Telegram
        // link. Texts are trimmed on reading, and one that is blank after trimming counts as
        // unset.
        QStringList eleven(11, QString());
        eleven[0] = QStringLiteral("  Acme  ");
        eleven[3] = QStringLiteral("   ");
        eleven[7] = QStringLiteral("https://t.me/acme");
        prefs->setStringList(QString::fromLatin1(settings::kSiteInfoPref), eleven);
        siteSettings.loadCompanySiteSettings();
        // The spy has watched since before the first load, so a count of one also shows again that
        // the refused list stayed silent.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(siteSettings.companyNameSetting(), QStringLiteral("Acme"));
        QVERIFY(!siteSettings.siteSetting(QStringLiteral("support_email")));
        QCOMPARE(siteSettings.siteSetting(QStringLiteral("telegram_url")), QStringLiteral("https://t.me/acme"));
    }

    void refreshFromBackend()
    {
        settings::CompanySiteSettings siteSettings;
        settings::LocaleController locale;
        api::ApiClient client;
        // One reply mixes the awkward cases: a padded name, a numeric id, a blank text, a null, a
        // nested design object and an unsupported language.
        backend->onJson("GET", QStringLiteral("/app-site-info"), 200,
                        j("{'company_name':'  Acme Desk ','corp_id':12345678,'support_email':'   ', 'auth_design':{'theme':{'mode':'dark','primary':'#ff0000'}}, 'telegram_title':null,'languages':['ms','en','xx'],'default_language':'ms'}"));
        run(settings::loadSiteInfo(settings::SiteApi(client), locale, siteSettings));
        const auto requests = backend->requestsTo(QStringLiteral("/app-site-info"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().query.queryItemValue(QStringLiteral("site")), QString::fromUtf8(buildsettings::kSiteOrigin));
        // The client was built without a token source, so the site request goes out anonymously.
        QVERIFY(requests.first().header("Authorization").isEmpty());

        QCOMPARE(siteSettings.companyNameSetting(), QStringLiteral("Acme Desk"));
        // The JSON number is kept as text, so callers read every setting the same way.
        QCOMPARE(siteSettings.siteSetting(QStringLiteral("corp_id")), QStringLiteral("12345678"));
        QVERIFY(!siteSettings.siteSetting(QStringLiteral("support_email")));
        QVERIFY(!siteSettings.siteSetting(QStringLiteral("telegram_title")));
        const auto design = settings::readSignInDesign(siteSettings);
        QCOMPARE(design.mode, QStringLiteral("dark"));
        QCOMPARE(design.color(QStringLiteral("primary")), QColor(0xFF, 0, 0));
        // Stored as eleven texts in key order.
        const auto stored = prefs->getStringList(QString::fromLatin1(settings::kSiteInfoPref));
        // QVERIFY returns from the test on failure, which keeps the dereferences below from
        // touching an empty result.
        QVERIFY(stored);
        QCOMPARE(stored->size(), 11);
        QCOMPARE(stored->at(0), QStringLiteral("Acme Desk"));
        QCOMPARE(stored->at(3), QString());
        // The nested design is kept as compact JSON text in the last slot. A serializer that put a
        // space after the colon would break this match.
        QVERIFY(stored->at(10).contains(QStringLiteral("\"mode\":\"dark\"")));
        // The reply's ms, en, xx becomes en, ms: the unsupported code is dropped and the rest take
        // the app's own order, not the server's.
        QCOMPARE(locale.companyLanguages(), (QStringList{QStringLiteral("en"), QStringLiteral("ms")}));
        QCOMPARE(locale.companyDefaultLanguage(), QStringLiteral("ms"));

        // A failing refresh keeps what is in force.
        backend->onJson("GET", QStringLiteral("/app-site-info"), 503, j("{'detail':'down'}"));
        run(settings::loadSiteInfo(settings::SiteApi(client), locale, siteSettings));
        QCOMPARE(siteSettings.companyNameSetting(), QStringLiteral("Acme Desk"));
        // A second object knows only what the preferences hold, so this shows that the failed
        // refresh left the stored copy intact too.
        settings::CompanySiteSettings fresh;
        fresh.loadCompanySiteSettings();
        QCOMPARE(fresh.companyNameSetting(), QStringLiteral("Acme Desk"));
    }

    void brandFollowsTheWorkspace()
    {
        settings::CompanySiteSettings siteSettings;
        json::Object site;
        // The site has both a name and a support address, while the brand below has only a name.
        // That difference shows which source answers a lookup.
        site["company_name"] = json::str(QStringLiteral("Site Co"));
        site["support_email"] = json::str(QStringLiteral("help@site.example"));
        siteSettings.saveCompanySiteInfo(site);
        settings::LocaleController locale;
        auth::SessionState session;
        backend->onJson("GET", QStringLiteral("/company/brand"), 200,
                        j("{'company_name':'Brand Co','languages':['zh'],'default_language':'ms'}"));
        // The lambda reads the token through a reference to the session at call time, so the
        // session must outlive the client. The sync object comes last because it refers to the
        // objects above, and is therefore destroyed first.
        api::ApiClient client([&session] { return session.token(); });
        settings::SiteApi siteApi(client);
        shell::CompanyBrandingSync sync(session, locale, siteSettings, siteApi);
        QCOMPARE(backend->countOf(QStringLiteral("/company/brand")), 0);  // personal, signed out

        auth::Workspace seven;
        seven.tenantId = 7;
        seven.tenantType = QStringLiteral("COMPANY");
        seven.tenantName = QStringLiteral("Seven Ltd");
        session.setWorkspace(seven);
        session.setToken(QStringLiteral("tok-1"));
        // The brand arrives asynchronously after the token is set, so the event loop has to run
        // until it is applied.
        QTRY_COMPARE(siteSettings.brandTenantId(), std::optional<qint64>(7));
        QCOMPARE(backend->requestsTo(QStringLiteral("/company/brand")).first().header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(siteSettings.siteSetting(QStringLiteral("company_name")), QStringLiteral("Brand Co"));
        QVERIFY(!siteSettings.siteSetting(QStringLiteral("support_email")));  // the site's is not consulted
        // The brand allows only zh and names ms as its default. A default outside the list is not
        // used.
        QCOMPARE(locale.currentLanguageTag(), QStringLiteral("zh"));
        session.setIsAdmin(true);  // same tenant and token: no new request
        // Gives an unwanted request time to show up; counting at once could pass too early.
        pump(50);
        QCOMPARE(backend->countOf(QStringLiteral("/company/brand")), 1);

        // To the personal workspace: brand and its language restriction go at once.
        session.setWorkspace(auth::Workspace{});
        // Checked without waiting, since clearing must not depend on a reply.
        QVERIFY(!siteSettings.brandSiteInfo());
        QVERIFY(!locale.siteLanguages());
        QCOMPARE(siteSettings.siteSetting(QStringLiteral("support_email")), QStringLiteral("help@site.example"));

        // Back again: fetched again; a failure still shows the workspace's name.
        backend->onJson("GET", QStringLiteral("/company/brand"), 500, "{}");
        session.setWorkspace(seven);
        // The first visit made one request, so two are awaited. Returning fetches again even
        // though tenant and token are the same as before.
        QVERIFY(backend->waitForRequest(QStringLiteral("/company/brand"), 2));
        QTRY_COMPARE(siteSettings.companyNameSetting(), std::optional<QString>(QStringLiteral("Seven Ltd")));
        // Even after a failed fetch the workspace hides the site's values, so the site's support
        // address must not reappear under another company's name.
        QVERIFY(!siteSettings.siteSetting(QStringLiteral("support_email")));
        // The key joins tenant id and token, here 7 and tok-1, and is recorded although the fetch
        // failed.
        QCOMPARE(sync.lastBrandKey(), QStringLiteral("7:tok-1"));
    }

    void displayName()
    {
        settings::CompanySiteSettings siteSettings;
        json::Object site;
        site["company_name"] = json::str(QStringLiteral("   "));
        siteSettings.saveCompanySiteInfo(site);
        QCOMPARE(siteSettings.appDisplayName(), QStringLiteral("Quorvane"));
        // A brand takes precedence over the saved site info, and its name is trimmed as well.
        siteSettings.applyBrandSiteInfo(3, json::Object{{"company_name", " Brand "}});
        QCOMPARE(siteSettings.appDisplayName(), QStringLiteral("Brand"));
        QSignalSpy spy(&siteSettings, &ui::Notifier::changed);
        siteSettings.clearBrand();
        // The second call finds no brand to remove and must not notify, hence one signal for two
        // calls.
        siteSettings.clearBrand();
        QCOMPARE(spy.size(), 1);
    }
};

QV_TEST_CLASS(CompanySiteSettingsTest)
#include "company_site_settings_test.moc"
