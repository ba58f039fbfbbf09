/*
 * Checks how the list of server regions is parsed, ordered, fetched, cached and used to choose the
 * address of the backend. The first half feeds JSON records and addresses to the free functions.
 * The second half runs ServerRegistry against fake region servers, each of which can be made to
 * fail, stay silent or send a different list. The built-in address, the base address override, the
 * trusted addresses and the stored preferences live outside a registry object, so a second
 * registry in the same test sees what the first one left behind. A test therefore sets the
 * built-in address before it loads, and the fixture methods put the shared state back around each
 * test.
 */
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/fake_regions.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "api/server_registry.h"
#include "build_settings.h"
#include "core/endpoints.h"
#include "platform/test_doubles.h"

#include <QTcpServer>
#include <QTest>

using namespace testsupport;
using api::ServerRegion;

namespace {

json::Object objectOf(const QByteArray &text) { return json::decode(text).as_object(); }

// Builds a region directly, without the checks of parseServerRegion(). Code, display name and
// English name are all the same text.
ServerRegion regionOf(const QString &code, const QString &baseUrl, int sortOrder = 100, bool companyList = false)
{
    ServerRegion r;
    r.regionCode = code;
    r.displayName = code;
    r.displayNames.insert(QStringLiteral("en"), code);
    r.baseUrl = baseUrl;
    r.sortOrder = sortOrder;
    r.companyList = companyList;
    return r;
}

// Keeps the order of the list, so comparing the result checks the order as well as the members.
QStringList codesOf(const QList<ServerRegion> &regions)
{
    QStringList out;
    for (const ServerRegion &r : regions)
        out << r.regionCode;
    return out;
}

// A loopback port with nobody listening.
QString closedAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    // The port has to be read before close(), because a server that is not listening reports port
    // 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// A server that never answers costs a test the whole limit, so both limits are cut to 1.5 s.
api::ServerRegistry::Timing shortTiming()
{
    api::ServerRegistry::Timing t;
    t.registryLimit = std::chrono::milliseconds(1500);
    t.probeLimit = std::chrono::milliseconds(1500);
    return t;
}

} // namespace

class ServerRegistryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    // Taken from the fixture again in init(). Tests use its preferences to plant stored values and
    // to read back what the registry wrote.
    platform::TestDoubles doubles;
    // Raised by the hook that init() installs. The registry tests expect it to stay 0 even when
    // servers fail.
    int serverTroubleCalls = 0;

    // Replaces the built-in backend address, which is the first place a registry asks for its
    // list.
    void useDefault(const QString &address)
    {
        endpoints::setTestOverride(endpoints::Service::Backend, address);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>(sessionScreen(QSize(640, 480), false));
        doubles = f->doubles;
        // A region chosen by an earlier test would otherwise still be the base address here.
        api::clearApiBaseUrlOverride();
        serverTroubleCalls = 0;
        api::setServerTroubleHook([this] { ++serverTroubleCalls; });
        useDefault(QStringLiteral("https://api.quorvane.example"));
    }
    void cleanup()
    {
        api::clearHooks();
        api::clearApiBaseUrlOverride();
        f.reset();
    }

    // ---- The region record ----

    void parseServerRegion_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("code");  // "" when rejected
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("names");  // tag=name pairs, sorted by tag
        QTest::addColumn<int>("sortOrder");
        QTest::addColumn<bool>("isDefault");

        const char *url = "\"base_url\":\"https://sg.example.com\"";
        // Wraps the fields in braces and fills in the values of an ordinary region. For a rejected
        // row only the empty code matters, since the test returns before it reads the other
        // columns.
        auto row = [&](const char *tag, const QByteArray &fields, const QString &code, const QString &names = {},
                       int order = 100, bool isDefault = false, const QString &base = QStringLiteral("https://sg.example.com")) {
            QTest::newRow(tag) << QByteArray("{" + fields + "}") << code << base << names << order << isDefault;
        };
        // Spaces around the code are removed as well: " A1 " becomes "a1".
        row("upper-case code is lowered", "\"region_code\":\" A1 \",\"display_name\":\"Asia\"," + QByteArray(url), "a1",
            "en=Asia");
        row("code starting with a digit", "\"region_code\":\"1a\",\"display_name\":\"X\"," + QByteArray(url), "");
        row("one-letter code", "\"region_code\":\"a\",\"display_name\":\"X\"," + QByteArray(url), "");
        row("33-letter code", "\"region_code\":\"" + QByteArray(33, 'a') + "\",\"display_name\":\"X\"," + url, "");
        // The longest code allowed. With the rows around it the limits are 2 to 32 characters:
        // "a1" and 32 letters pass, one letter and 33 are refused.
        row("32-letter code", "\"region_code\":\"" + QByteArray(32, 'b') + "\",\"display_name\":\"X\"," + url,
            QString(32, QLatin1Char('b')), "en=X");
        row("code with a dash", "\"region_code\":\"hong-kong\",\"display_name\":\"X\"," + QByteArray(url), "");
        row("blank display name", "\"region_code\":\"sg\",\"display_name\":\"  \"," + QByteArray(url), "");
        // Outer spaces and both slashes are removed before the address is checked, so this passes
        // although an address with a root slash fails isHttpsRootUrl() itself.
        row("trailing slashes go", "\"region_code\":\"sg\",\"display_name\":\"SG\",\"base_url\":\" https://sg.example.com// \"",
            "sg", "en=SG");
        row("path segment", "\"region_code\":\"sg\",\"display_name\":\"SG\",\"base_url\":\"https://sg.example.com/v1\"", "");
        row("plain http", "\"region_code\":\"sg\",\"display_name\":\"SG\",\"base_url\":\"http://sg.example.com\"", "");
        row("user information", "\"region_code\":\"sg\",\"display_name\":\"SG\",\"base_url\":\"https://u:p@sg.example.com\"", "");
        row("explicit port", "\"region_code\":\"sg\",\"display_name\":\"SG\",\"base_url\":\"https://sg.example.com:8443\"",
            "sg", "en=SG", 100, false, QStringLiteral("https://sg.example.com:8443"));
        row("no address", "\"region_code\":\"sg\",\"display_name\":\"SG\"", "");
        // Four cases in one row: the blank "en" is filled from display_name, "fr" is dropped
        // although it has text, "zh" is trimmed and the null "ms" is left out.
        row("display names kept and filled",
            "\"region_code\":\"sg\",\"display_name\":\"Singapore\",\"display_names\":{\"en\":\" \",\"fr\":\"Singapour\","
            "\"zh\":\" 新加坡 \",\"ms\":null}," + QByteArray(url),
            "sg", QStringLiteral("en=Singapore;zh=新加坡"));
        // A wrong type here does not reject the region. The names fall back to display_name under
        // "en".
        row("display names not an object",
            "\"region_code\":\"sg\",\"display_name\":\"SG\",\"display_names\":[\"x\"]," + QByteArray(url), "sg", "en=SG");
        // The fraction is cut off, not rounded: 10.7 gives 10, where rounding would give 11.
        row("real sort order truncated", "\"region_code\":\"sg\",\"display_name\":\"SG\",\"sort_order\":10.7," + QByteArray(url),
            "sg", "en=SG", 10);
        row("negative sort order", "\"region_code\":\"sg\",\"display_name\":\"SG\",\"sort_order\":-3," + QByteArray(url), "sg",
            "en=SG", -3);
        // The text "true" does not reject the region, it just leaves the flag false.
        row("only the boolean true is default",
            "\"region_code\":\"sg\",\"display_name\":\"SG\",\"is_default\":\"true\"," + QByteArray(url), "sg", "en=SG");
        row("default", "\"region_code\":\"sg\",\"display_name\":\"SG\",\"is_default\":true," + QByteArray(url), "sg", "en=SG",
            100, true);
        // The number 42 is accepted as a name and becomes the text "42".
        row("numbers read as text", "\"region_code\":\"sg\",\"display_name\":42," + QByteArray(url), "sg", "en=42");
    }
    void parseServerRegion()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, code);
        QFETCH(QString, baseUrl);
        QFETCH(QString, names);
        QFETCH(int, sortOrder);
        QFETCH(bool, isDefault);
        const std::optional<ServerRegion> region = api::parseServerRegion(objectOf(input));
        if (code.isEmpty()) {
            QVERIFY(!region);
            return;
        }
        QVERIFY(region);
        QCOMPARE(region->regionCode, code);
        QCOMPARE(region->baseUrl, baseUrl);
        QStringList pairs;
        for (auto it = region->displayNames.cbegin(); it != region->displayNames.cend(); ++it)
            pairs << it.key() + QLatin1Char('=') + it.value();
        QCOMPARE(pairs.join(QLatin1Char(';')), names);
        QCOMPARE(region->sortOrder, sortOrder);
        QCOMPARE(region->isDefault, isDefault);
        // No row has a company_list field, so this is the value for a missing one.
        QVERIFY(!region->companyList);

        // The JSON form reads back as the same region.
        QCOMPARE(api::parseServerRegion(api::serverRegionToJson(*region)), region);
    }

    // A sort order of the wrong type is stricter than other bad fields: it throws, where a bad
    // code or address only gives an empty result. For a loaded list this means that one such
    // record makes the whole reply unusable, as the row "a sort order as text" shows further down.
    void sortOrderOfAnotherTypeFailsTheParse_data()
    {
        QTest::addColumn<QByteArray>("sortOrder");
        QTest::newRow("text") << QByteArray("\"5\"");
        QTest::newRow("boolean") << QByteArray("true");
        QTest::newRow("list") << QByteArray("[1]");
    }
    void sortOrderOfAnotherTypeFailsTheParse()
    {
        QFETCH(QByteArray, sortOrder);
        const json::Object input = objectOf("{\"region_code\":\"sg\",\"display_name\":\"SG\",\"base_url\":"
                                            "\"https://sg.example.com\",\"sort_order\":" + sortOrder + "}");
        QVERIFY_THROWS_EXCEPTION(api::RegionFormatError, api::parseServerRegion(input));
        // Absent and null are the default.
        QCOMPARE(api::parseServerRegion(objectOf("{\"region_code\":\"sg\",\"display_name\":\"SG\",\"base_url\":"
                                                 "\"https://sg.example.com\",\"sort_order\":null}"))->sortOrder, 100);
    }

    // The field is left out of the JSON when false, and parsing reads a missing field as false, so
    // both values survive a round trip.
    void companyListIsWrittenOnlyWhenTrue()
    {
        ServerRegion r = regionOf(QStringLiteral("sg"), QStringLiteral("https://sg.example.com"));
        QVERIFY(!api::serverRegionToJson(r).contains("company_list"));
        r.companyList = true;
        const json::Object written = api::serverRegionToJson(r);
        QCOMPARE(written.at("company_list"), json::Value(true));
        QVERIFY(api::parseServerRegion(written)->companyList);
    }

    // Each address is put to three predicates. An HTTPS root and a loopback test root exclude each
    // other in these rows, and a region's address may be the first or, in a build with test hooks,
    // the second.
    void httpsRootRule_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("https");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("https host") << "https://api.example.com" << true << false;
        // The scheme is compared without regard to case.
        QTest::newRow("scheme in capitals") << "HTTPS://API.example.com" << true << false;
        QTest::newRow("explicit port") << "https://api.example.com:8443" << true << false;
        // The check itself is strict about a lone slash. Callers must strip it first, as parsing a
        // region does.
        QTest::newRow("root slash") << "https://api.example.com/" << false << false;
        QTest::newRow("path") << "https://api.example.com/v1" << false << false;
        QTest::newRow("query") << "https://api.example.com?a=1" << false << false;
        QTest::newRow("fragment") << "https://api.example.com#x" << false << false;
        QTest::newRow("user information") << "https://me@api.example.com" << false << false;
        QTest::newRow("plain http") << "http://api.example.com" << false << false;
        QTest::newRow("no host") << "https://" << false << false;
        QTest::newRow("not an address") << "api.example.com" << false << false;
        QTest::newRow("loopback test root") << "http://127.0.0.1:8080" << false << true;
        QTest::newRow("loopback without port") << "http://127.0.0.1" << false << false;
        QTest::newRow("loopback with path") << "http://127.0.0.1:8080/x" << false << false;
        QTest::newRow("localhost") << "http://localhost:8080" << false << false;
        // With HTTPS a loopback address is an ordinary root, so it counts under the first rule and
        // not the second.
        QTest::newRow("https loopback") << "https://127.0.0.1:8443" << true << false;
    }
    void httpsRootRule()
    {
        QFETCH(QString, address);
        QFETCH(bool, https);
        QFETCH(bool, loopback);
        QCOMPARE(api::isHttpsRootUrl(address), https);
        QCOMPARE(api::isLoopbackTestRootUrl(address), loopback);
        // Only a build with test hooks takes a plain-HTTP loopback root as a region's address.
        QCOMPARE(api::isRegionRootUrl(address), https || (loopback && buildsettings::kTestHooks));
    }

    void regionDisplayNameFor_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        // The region part alone selects Traditional Chinese here, since the tag names no script.
        QTest::newRow("zh-TW has no script") << "zh-TW" << "新加坡 (繁)";
        // The underscore form of a locale must work like the dash form.
        QTest::newRow("zh-HK") << "zh_HK" << "新加坡 (繁)";
        QTest::newRow("zh script Hant") << "zh_Hant" << "新加坡 (繁)";
        QTest::newRow("zh-CN") << "zh-CN" << "新加坡";
        QTest::newRow("plain zh") << "zh" << "新加坡";
        // The record has no "en" entry either. The English name comes from display_name, which
        // parsing fills in.
        QTest::newRow("ms without an entry") << "ms" << "Singapore";
        QTest::newRow("another language") << "fr-FR" << "Singapore";
    }
    void regionDisplayNameFor()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        const auto region = api::parseServerRegion(objectOf(
            "{\"region_code\":\"sg\",\"display_name\":\"Singapore\",\"base_url\":\"https://sg.example.com\","
            "\"display_names\":{\"zh\":\"新加坡\",\"zh_Hant\":\"新加坡 (繁)\"}}"));
        QCOMPARE(api::regionDisplayNameFor(*region, locale), expected);
        // Traditional Chinese falls back to Simplified, then to English.
        ServerRegion simplifiedOnly = *region;
        // Only the plain "zh" entry and the filled-in English name are left, so a wrong fallback
        // would show up as "Singapore".
        simplifiedOnly.displayNames.remove(QStringLiteral("zh_Hant"));
        QCOMPARE(api::regionDisplayNameFor(simplifiedOnly, QStringLiteral("zh_Hant")), QStringLiteral("新加坡"));
    }

    void displayOrderAndCompanyHome()
    {
        // The lower sort order goes first, so "zz" with 10 leads despite its code. "b" and "aa"
        // tie at 20 and end up in alphabetical order. Code and display name are equal in these
        // regions, so the test does not tell which of them breaks the tie.
        QList<ServerRegion> list{regionOf(QStringLiteral("b"), QStringLiteral("https://b.example.com"), 20),
                                 regionOf(QStringLiteral("zz"), QStringLiteral("https://z.example.com"), 10),
                                 regionOf(QStringLiteral("aa"), QStringLiteral("https://a.example.com"), 20)};
        api::sortRegionsForDisplay(list);
        QCOMPARE(codesOf(list), (QStringList{"zz", "aa", "b"}));

        // None has the built-in address and none is a company list: company_home goes first.
        const QList<ServerRegion> withHome = api::ensureCompanyHomeRegion(list);
        QCOMPARE(codesOf(withHome), (QStringList{"company_home", "zz", "aa", "b"}));
        const ServerRegion &home = withHome.first();
        // The added region has no name from a server, so it shows the host of the built-in
        // address.
        QCOMPARE(home.displayName, QStringLiteral("api.quorvane.example"));
        QCOMPARE(home.baseUrl, QStringLiteral("https://api.quorvane.example"));
        // Below the 10 and 20 used here, so sorting the list again would keep the home region
        // first.
        QCOMPARE(home.sortOrder, -1);
        QVERIFY(home.isDefault);

        // A region with the built-in address (after normalising), or a company list: unchanged.
        QList<ServerRegion> own{regionOf(QStringLiteral("main"), QStringLiteral("https://api.quorvane.example"))};
        // The region is stored without the slash, so this matches only if the built-in address is
        // normalised before it is compared.
        useDefault(QStringLiteral("https://api.quorvane.example/"));
        QCOMPARE(codesOf(api::ensureCompanyHomeRegion(own)), QStringList{"main"});
        // Index 1 is "aa" after the sort. No region has the built-in address at this point, so the
        // flag alone keeps company_home out.
        list[1].companyList = true;
        QCOMPARE(codesOf(api::ensureCompanyHomeRegion(list)), (QStringList{"zz", "aa", "b"}));
        // A built-in address without a host gives no home region.
        useDefault(QStringLiteral("not an address"));
        // The flag is taken back so that only the missing host can explain why no home region is
        // added.
        list[1].companyList = false;
        QCOMPARE(codesOf(api::ensureCompanyHomeRegion(list)), (QStringList{"zz", "aa", "b"}));
    }

    // ---- Registry state ----

    void baseAddressOnlyFromTheRegistry()
    {
        const QString builtIn = api::currentApiBaseUrl();
        // Nothing was read yet: no address is trusted.
        QVERIFY(!api::setApiBaseUrl(QStringLiteral("https://sg.example.com")));
        // Even the built-in address is refused while no list is known, although it is the one in
        // use.
        QVERIFY(!api::setApiBaseUrl(builtIn));
        QCOMPARE(api::currentApiBaseUrl(), builtIn);

        FakeRegions regions({QStringLiteral("sg"), QStringLiteral("eu")});
        useDefault(regions.baseUrl(0));
        api::ServerRegistry registry;
        registry.setTiming(shortTiming());
        QVERIFY(run(registry.loadServerRegistry()));
        // An exact set: the trusted addresses are those of the loaded regions and nothing else.
        QCOMPARE(api::trustedBaseUrls(), (QSet<QString>{regions.baseUrl(0), regions.baseUrl(1)}));
        QVERIFY(!api::setApiBaseUrl(QStringLiteral("https://elsewhere.example.com")));
        // A refused address changes nothing, so requests still go to the built-in server.
        QCOMPARE(api::currentApiBaseUrl(), regions.baseUrl(0));
        // The slash is removed before the address is looked up and stored. Otherwise it would not
        // be found, or apiUrl("/x") below would contain a double slash.
        QVERIFY(api::setApiBaseUrl(regions.baseUrl(1) + QStringLiteral("/")));
        QCOMPARE(api::currentApiBaseUrl(), regions.baseUrl(1));
        QCOMPARE(api::apiUrl(QStringLiteral("/x")).toString(), regions.baseUrl(1) + QStringLiteral("/x"));
    }

    void normalizeRegionPreference_data()
    {
        QTest::addColumn<QString>("stored");  // "<none>": nothing stored
        QTest::addColumn<bool>("withHongKong");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing") << "<none>" << true << "automatic";
        QTest::newRow("automatic") << "automatic" << true << "automatic";
        QTest::newRow("a listed code") << "sg" << true << "sg";
        QTest::newRow("an unknown code") << "mars" << true << "automatic";
        // The old spelling is mapped to the current code first and then has to be in the list like
        // any other. The next row takes the region away and gets "automatic".
        QTest::newRow("legacy hongKong") << "hongKong" << true << "hong_kong";
        QTest::newRow("legacy hongKong, no such region") << "hongKong" << false << "automatic";
    }
    void normalizeRegionPreference()
    {
        QFETCH(QString, stored);
        QFETCH(bool, withHongKong);
        QFETCH(QString, expected);
        FakeRegions regions(withHongKong ? QStringList{"sg", "hong_kong"} : QStringList{"sg"});
        useDefault(regions.baseUrl(0));
        api::ServerRegistry registry;
        // The preference can only be judged against a loaded list, so loading has to come first.
        QVERIFY(run(registry.loadServerRegistry()));
        const std::optional<QString> value = stored == QLatin1String("<none>") ? std::nullopt : std::optional(stored);
        QCOMPARE(registry.normalizeRegionPreference(value), expected);
    }

    // ---- Loading the list ----

    void loadTriesTheCandidatesInTurn()
    {
        FakeRegions regions({QStringLiteral("sg"), QStringLiteral("eu"), QStringLiteral("us")});
        useDefault(regions.baseUrl(0));
        api::ServerRegistry registry;
        registry.setTiming(shortTiming());
        // A new registry knows no regions, so the built-in server is the only one asked. Its reply
        // supplies the other candidates for the second load.
        QVERIFY(run(registry.loadServerRegistry()));
        QCOMPARE(codesOf(registry.regions()), (QStringList{"sg", "eu", "us"}));
        const RecordedRequest first = regions.server(0).requestsTo(QStringLiteral("/app-regions")).first();
        QCOMPARE(first.query.queryItemValue(QStringLiteral("site")), QString::fromUtf8(buildsettings::kSiteOrigin));
        // The list is fetched without the session token.
        QVERIFY(first.header("Authorization").isEmpty());

        // The built-in server stops answering, the second one fails: the third one's list wins.
        regions.server(0).on("GET", QStringLiteral("/app-regions"), FakeResponse::never());
        // The first candidate ends by its time limit and the second by an error status. Neither
        // may stop the search.
        regions.server(1).onJson("GET", QStringLiteral("/app-regions"), 500, "{}");
        regions[2].name = QStringLiteral("United States");
        // Changed before registryJson() is called below, so the new name and order are in that
        // reply. Only server 2 gets it, which shows whose list was used.
        regions[2].sortOrder = 5;
        regions.server(2).onJson("GET", QStringLiteral("/app-regions"), 200, regions.registryJson());
        QVERIFY(run(registry.loadServerRegistry()));
        QCOMPARE(codesOf(registry.regions()), (QStringList{"us", "sg", "eu"}));
        QCOMPARE(registry.regions().first().displayName, QStringLiteral("United States"));
        // Server 0 was asked in both loads. The counts of 1 for the other two come from the second
        // load alone, because the first one ended with the reply of server 0.
        QCOMPARE(regions.server(0).countOf(QStringLiteral("/app-regions")), 2);
        QCOMPARE(regions.server(1).countOf(QStringLiteral("/app-regions")), 1);
        QCOMPARE(regions.server(2).countOf(QStringLiteral("/app-regions")), 1);
        // The registry's own requests never report server trouble.
        QCOMPARE(serverTroubleCalls, 0);
    }

    void unusableRepliesAreSkipped_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray valid = "{\"region_code\":\"sg\",\"display_name\":\"SG\",\"base_url\":\"https://sg.example.com\"}";
        QTest::newRow("not a list") << 200 << QByteArray("{\"regions\":[]}");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>");
        QTest::newRow("empty list") << 200 << QByteArray("[]");
        QTest::newRow("no valid region") << 200 << QByteArray("[{\"region_code\":\"1\"}]");
        // One element of the wrong type spoils the whole reply. The valid region beside it is not
        // taken.
        QTest::newRow("an element not an object") << 200 << QByteArray("[" + valid + ",7]");
        QTest::newRow("a sort order as text") << 200
            << QByteArray("[" + valid + ",{\"region_code\":\"eu\",\"display_name\":\"EU\",\"base_url\":\"https://eu.example.com\","
                          "\"sort_order\":\"2\"}]");
        // The body would be a usable list, so the status alone has to rule it out.
        QTest::newRow("status 404") << 404 << QByteArray("[" + valid + "]");
    }
    void unusableRepliesAreSkipped()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        FakeRegions regions({QStringLiteral("sg"), QStringLiteral("eu")});
        useDefault(regions.baseUrl(0));
        api::ServerRegistry registry;
        registry.setTiming(shortTiming());
        QVERIFY(run(registry.loadServerRegistry()));
        // The built-in server now sends something unusable; the other one still has the list.
        regions.server(0).onJson("GET", QStringLiteral("/app-regions"), status, body);
        // Server 1 sends the same reply, so no candidate has a usable list and the load has to
        // fail.
        regions.server(1).onJson("GET", QStringLiteral("/app-regions"), status, body);
        QVERIFY(!run(registry.loadServerRegistry()));
        // A failed load leaves the earlier list in place instead of emptying it.
        QCOMPARE(codesOf(registry.regions()), (QStringList{"sg", "eu"}));
        // The single request belongs to the second load and shows that the bad reply of server 0
        // did not end the search.
        QCOMPARE(regions.server(1).countOf(QStringLiteral("/app-regions")), 1);
    }

    void cacheHoldsTheLastLiveList()
    {
        FakeRegions regions({QStringLiteral("sg"), QStringLiteral("eu")});
        api::ServerRegistry registry;
        registry.setTiming(shortTiming());
        useDefault(regions.baseUrl(0));
        QVERIFY(run(registry.loadServerRegistry()));
        // Read from the preferences directly, so this checks what was written and not what the
        // registry holds in memory.
        const QString stored = *doubles.preferences->getString(QString::fromLatin1(api::kServerRegistryCacheKey));
        const json::Array cached = json::decode(stored.toUtf8()).as_array();
        QCOMPARE(cached.size(), size_t(2));
        QCOMPARE(json::string(cached[0], QStringLiteral("region_code")), std::optional<QString>(QStringLiteral("sg")));

        // A list without the built-in address: company_home is in the registry, never in the cache.
        const QString elsewhere = closedAddress();
        api::clearApiBaseUrlOverride();
        useDefault(elsewhere);
        // A registry without regions of its own. Its only candidate is the closed address, so the
        // first load fails until the cached list is read.
        api::ServerRegistry fresh;
        fresh.setTiming(shortTiming());
        QVERIFY(!run(fresh.loadServerRegistry()));
        QVERIFY(fresh.loadCachedServerRegistry());
        // No cached region has the new built-in address and none is a company list, so
        // company_home is added in front while reading.
        QCOMPARE(codesOf(fresh.regions()), (QStringList{"company_home", "sg", "eu"}));
        QCOMPARE(fresh.regions().first().baseUrl, elsewhere);
        // Addresses from the cache become trusted just like those of a live list.
        QVERIFY(api::trustedBaseUrls().contains(regions.baseUrl(1)));
        QVERIFY(run(fresh.loadServerRegistry()));  // the cached regions are candidates too
        const json::Array again = json::decode(doubles.preferences->getString(
            QString::fromLatin1(api::kServerRegistryCacheKey))->toUtf8()).as_array();
        // Still 2 and not 3: the successful load wrote the cache again, without company_home.
        QCOMPARE(again.size(), size_t(2));

        // A cache that is not a list of objects is not used.
        for (const char *bad : {"", "{}", "[1]", "[{\"region_code\":\"1\"}]", "not json"}) {
            doubles.preferences->setString(QString::fromLatin1(api::kServerRegistryCacheKey), QString::fromLatin1(bad));
            // A new registry for each text, so that regions from an earlier round cannot hide a
            // failure.
            api::ServerRegistry other;
            QVERIFY2(!other.loadCachedServerRegistry(), bad);
            QVERIFY(!other.hasServerRegions());
        }
    }

    // ---- Start-up ----

    void initWithoutAnyRegistryIsUnavailable()
    {
        FakeBackend silent;
        QVERIFY(silent.start());
        // The server accepts the request but never replies, so start-up has to end by the time
        // limit.
        silent.on("GET", QStringLiteral("/app-regions"), FakeResponse::never());
        useDefault(silent.baseUrl());
        api::ServerRegistry registry;
        registry.setTiming(shortTiming());
        run(registry.initServerRegistry());
        QCOMPARE(registry.status(), std::optional<QString>(QStringLiteral("registry_unavailable")));
        // With no list and no cache, company_home is not added either: the registry stays empty.
        QVERIFY(!registry.hasServerRegions());
        // Start-up without a list keeps the built-in address, so the app still has a server to
        // talk to.
        QCOMPARE(api::currentApiBaseUrl(), silent.baseUrl());
        // The silent server is asked once. Start-up does not try it again.
        QCOMPARE(silent.countOf(QStringLiteral("/app-regions")), 1);
        QCOMPARE(serverTroubleCalls, 0);
    }

    // The "preference" column is what the registry holds in memory and "saved" is what the store
    // holds afterwards. The two can differ.
    void initAppliesTheStoredPreference_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("down");  // codes failing their health check
        QTest::addColumn<QString>("preference");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("saved");  // the stored preference afterwards
        QTest::addColumn<QString>("status");
        // "sg" is first in the list but fails its check, so automatic moves on to "eu".
        QTest::newRow("automatic, first healthy") << "automatic" << "sg" << "automatic" << "eu" << "automatic" << "";
        QTest::newRow("a healthy code") << "us" << "" << "us" << "us" << "us" << "";
        // The old spelling is translated in memory only. The stored text is not rewritten.
        QTest::newRow("legacy code") << "hongKong" << "" << "hong_kong" << "hong_kong" << "hongKong" << "";
        // The chosen server is down while others work, so the choice is given up for good:
        // "automatic" is also written to the store, and "sg" is the first healthy region.
        QTest::newRow("code down: automatic, saved") << "us" << "us" << "automatic" << "sg" << "automatic" << "";
        // With nothing healthy to switch to, the choice "us" is kept in memory and in the store.
        // The address falls back to "sg", the built-in server in this test, and the status reports
        // the problem.
        QTest::newRow("all down") << "us" << "sg,eu,us,hong_kong" << "us" << "sg" << "us" << "no_healthy_server";
    }
    void initAppliesTheStoredPreference()
    {
        QFETCH(QString, stored);
        QFETCH(QString, down);
        QFETCH(QString, preference);
        QFETCH(QString, current);
        QFETCH(QString, saved);
        QFETCH(QString, status);
        FakeRegions regions({QStringLiteral("sg"), QStringLiteral("eu"), QStringLiteral("us"), QStringLiteral("hong_kong")});
        // Splitting an empty text gives one empty entry, which matches no code, so an empty column
        // leaves every server healthy.
        for (int i = 0; i < regions.size(); ++i)
            if (down.split(QLatin1Char(',')).contains(regions[i].code))
                regions.setHealth(i, FakeRegions::Health::Failing);
        useDefault(regions.baseUrl(0));
        // Has to be stored before initServerRegistry(), which reads it.
        doubles.preferences->setString(QString::fromLatin1(api::kServerRegionPreferenceKey), stored);
        api::ServerRegistry registry;
        registry.setTiming(shortTiming());
        int notified = 0;
        connect(&registry, &ui::Notifier::changed, this, [&notified] { ++notified; });
        run(registry.initServerRegistry());
        QCOMPARE(registry.preference(), preference);
        QCOMPARE(registry.currentRegionCode(), std::optional<QString>(current));
        // The index comes from the registry's list but is used on the fake servers, so this relies
        // on both being in the same order.
        QCOMPARE(api::currentApiBaseUrl(), regions.baseUrl(codesOf(registry.regions()).indexOf(current)));
        QCOMPARE(*doubles.preferences->getString(QString::fromLatin1(api::kServerRegionPreferenceKey)), saved);
        // An absent status and an empty column compare equal here, so "" in the table means that
        // no problem was reported.
        QCOMPARE(registry.status().value_or(QString()), status);
        QCOMPARE(notified, 0);  // nothing listens yet
    }
};

QV_TEST_CLASS(ServerRegistryTest)
#include "server_registry_test.moc"
