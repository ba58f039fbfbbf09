// What a company member meets in the real quorvane_app, against the fake backend and the fake
// exchange: the sign-in lands in the personal workspace and the home moves to the build's site
// company (the personal workspace never asks for the company's dashboard rules); the member opens
// Trends Info through the app search and its guide, then the company takes Trends Info from the
// member's group and the session expires (a 401 to the refresh that F5 starts): the guide goes with
// the dashboard. The member signs in again by keyboard alone (the e-mail field has the focus), the
// home moves to the site company again, and
// the dashboard shows the Market Brief in place of the stored Trends Info. The app search then
// finds a section's tab ("Scanner Signal Insights"), and Va Zerud's coin picker takes what is
// typed as it opens (five coins). Saves e2e_access_*.png in the working folder.
// With QV_E2E_HOLD_SECONDS set it then keeps the program open that long, for someone to use it by
// hand on the same display.
//   e2e_access_probe <bundle> [xdotool]
// Qt's headers before X11's, whose macros (Status, None, Bool) clash with them.
#include "fake_home_site.h"
#include "e2e_support.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>

#include <cstdio>

namespace {

const char kCompany[] = "Access Desk";
const char kEmail[] = "hana@example.com";
const char kPassword[] = "access-pass";
const char kPersonalToken[] = "e2e-access-personal";
const char kCompanyToken[] = "e2e-access-company";
const char kRulesPath[] = "/company/dashboard";
constexpr QSize kWindow(1280, 800);
// Va Zerud's coin quick pick, below the coin tabs.
const QPoint kChartCoinPicker(157, 252);
// Trends Info's "How to read" button.
const QPoint kTrendsGuide(1255, 118);

QByteArray siteCompany()
{
    return QByteArray(R"({"id":5,"name":"Site Co","tenant_type":"COMPANY","role":"MEMBER","corp_id":")") + QV_E2E_CORP_ID + "\"}";
}

int requestsWithToken(const testsupport::FakeBackend &backend, const QString &path, const char *token)
{
    int count = 0;
    for (const testsupport::RecordedRequest &r : backend.requestsTo(path))
        count += r.header("Authorization") == QByteArray("Bearer ") + token ? 1 : 0;
    return count;
}

// The user-scoped dashboard selection the program keeps in its preference file.
QString storedSelection(const QString &home)
{
    QDirIterator files(home, {QStringLiteral("preferences.json")}, QDir::Files, QDirIterator::Subdirectories);
    if (!files.hasNext())
        return {};
    QFile file(files.next());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject prefs = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = prefs.begin(); it != prefs.end(); ++it)
        if (it.key().startsWith(QLatin1String("dashboard_selected_section_")) && it.key().contains(QLatin1String(".workspace.5")))
            return it.value().toString();
    return {};
}

// A workspace with the scanner ticker scrolling above it never rests: the waits for the
// window at rest end after this.
constexpr int kRestMs = 3000;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    e2e::Probe probe("access");
    if (const int code = probe.readArguments(argc, argv); code >= 0)
        return code;
    e2e::FakeHomeSite site;
    if (!site.start(kCompany, kPersonalToken)) {
        std::fprintf(stderr, "FAIL: no loopback port\n");
        return 1;
    }
    testsupport::FakeBackend &backend = site.backend;
    backend.onJson("POST", QStringLiteral("/login"), 200,
                   QByteArray(R"({"access_token":")") + kPersonalToken +
                       R"(","name":"Hana Lim","timezone":"UTC","tenant_id":1,"tenant_name":"Hana","tenant_type":"PERSONAL"})");
    backend.onJson("GET", QStringLiteral("/tenants"), 200,
                   QByteArray(R"([{"id":1,"name":"Hana","tenant_type":"PERSONAL"},)") + siteCompany() + "]");
    const qint64 expiry = QDateTime::currentSecsSinceEpoch() + 86400;
    backend.onJson("POST", QStringLiteral("/auth/select-company"), 200,
                   QByteArray(R"({"tenant":)") + siteCompany() + R"(,"access_token":")" + kCompanyToken +
                       R"(","public_key_expiry":)" + QByteArray::number(expiry) + "}");
    bool trendsTaken = false;
    backend.onHandler("GET", QString::fromLatin1(kRulesPath), [&trendsTaken](const testsupport::RecordedRequest &) {
        return testsupport::FakeResponse::json(
            200, trendsTaken ? R"({"restricted":true,"sections":{"market_pulse":["pulse"],"price_candlestick":[],)"
                               R"("scanner_intelligence":["intelligence","insights"]}})"
                             : R"({"restricted":true,"sections":{"market_pulse":["pulse"],"price_candlestick":[],)"
                               R"("scanner_intelligence":["intelligence","insights"],"trends_info":["records"]}})");
    });
    bool expireNext = false;
    backend.onHandler("GET", QStringLiteral("/dashboard-data"), [&expireNext](const testsupport::RecordedRequest &) {
        if (!expireNext)
            return testsupport::FakeResponse::json(200, R"({"is_admin":false})");
        expireNext = false;
        return testsupport::FakeResponse::json(401, R"({"error":{"code":"access_token_expired"}})");
    });

    // Va Zerud offers five coins: its coin picker's search takes the keyboard all the same.
    backend.onHandler("GET", QStringLiteral("/dashboard/price-candles"), [](const testsupport::RecordedRequest &r) {
        const qint64 nowHour = QDateTime::currentMSecsSinceEpoch() / e2e::kHourMs * e2e::kHourMs;
        QJsonArray symbols;
        for (const char *coin : {"BTC", "ETH", "SOL", "XRP", "ADA"})
            symbols.append(QString::fromLatin1(coin) + QStringLiteral("USDT"));
        const QString symbol = r.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded);
        const QJsonObject page{{QStringLiteral("symbol"), symbol.isEmpty() ? QStringLiteral("BTCUSDT") : symbol},
                               {QStringLiteral("timeframe"), QStringLiteral("1h")},
                               {QStringLiteral("available_symbols"), symbols},
                               {QStringLiteral("available_timeframes"), QJsonArray{QStringLiteral("1h"), QStringLiteral("4h")}},
                               {QStringLiteral("data"), e2e::waveCandles(nowHour, 300)},
                               {QStringLiteral("has_more_history"), false}};
        return testsupport::FakeResponse::json(200, QJsonDocument(page).toJson(QJsonDocument::Compact));
    });

    e2e::RunningApp &app = probe.app;
    if (const QString failed = probe.startSignedInOn(site, kCompany, kWindow, QString::fromLatin1(kEmail), QString::fromLatin1(kPassword), 0);
        !failed.isEmpty())
        return probe.fail(failed);
    if (!e2e::waitFor(20000, [&] { return backend.countOf(QStringLiteral("/auth/select-company")) == 1; }))
        return probe.failWithPicture("the home did not move to the build's site company");
    if (!e2e::waitFor(20000, [&] { return requestsWithToken(backend, QString::fromLatin1(kRulesPath), kCompanyToken) > 0; }))
        return probe.failWithPicture("the company workspace never asked for its dashboard rules");
    probe.rested(kRestMs);

    // Trends Info through the search; the section is stored as the one shown.
    if (const QString failed = probe.search(QStringLiteral("Trends Info"), kRestMs); !failed.isEmpty())
        return probe.fail(failed);
    if (!e2e::waitFor(10000, [&] { return storedSelection(app.home.path()) == QLatin1String("trends_info"); }))
        return probe.failWithPicture("the search did not open Trends Info");
    probe.rested(kRestMs);
    e2e::saveWindowPicture(app.display, app.window, QDir::current().filePath(QStringLiteral("e2e_access_trends.png")));

    // The section's guide is open over the dashboard when the session ends.
    const QImage beforeGuide = probe.shown();
    if (!app.click(kTrendsGuide.x(), kTrendsGuide.y()))
        return probe.fail("xdotool could not click the guide");
    if (!probe.changed(beforeGuide, {}, kRestMs))
        return probe.failWithPicture("the guide did not open");
    e2e::saveWindowPicture(app.display, app.window, QDir::current().filePath(QStringLiteral("e2e_access_guide.png")));

    // The group loses Trends Info; F5's refresh meets an expired session.
    trendsTaken = true;
    expireNext = true;
    const QImage beforeExpiry = probe.shown();
    if (!app.key(QStringLiteral("F5")))
        return probe.fail("xdotool could not press F5");
    if (!e2e::waitFor(15000, [&] { return !expireNext; }))
        return probe.failWithPicture("F5 started no refresh of the account checks");
    if (!probe.changed(beforeExpiry, {}, kRestMs))
        return probe.failWithPicture("the expired session left the dashboard shown");
    e2e::saveWindowPicture(app.display, app.window, QDir::current().filePath(QStringLiteral("e2e_access_expired.png")));

    // Signed in again by keyboard alone: the e-mail field has the focus.
    const int briefsBefore = requestsWithToken(backend, QStringLiteral("/dashboard/coin-status"), kCompanyToken);
    if (!e2e::signInByKeyboard(app, QString::fromLatin1(kEmail), QString::fromLatin1(kPassword)))
        return probe.fail("xdotool could not type");
    if (!e2e::waitFor(15000, [&] { return backend.countOf(QStringLiteral("/login")) == 2; }))
        return probe.failWithPicture("typing after the expiry sent no /login (the e-mail field had no focus)");
    if (!backend.requestsTo(QStringLiteral("/login")).last().body.contains(kEmail))
        return probe.failWithPicture("the second /login did not carry the e-mail typed after the expiry");
    if (!e2e::waitFor(20000, [&] { return backend.countOf(QStringLiteral("/auth/select-company")) == 2; }))
        return probe.failWithPicture("after the expiry the home stayed in the personal workspace");
    if (!e2e::waitFor(20000, [&] { return requestsWithToken(backend, QStringLiteral("/dashboard/coin-status"), kCompanyToken) > briefsBefore; }))
        return probe.failWithPicture("the dashboard did not show the Market Brief in place of the hidden Trends Info");
    probe.rested(kRestMs);
    e2e::saveWindowPicture(app.display, app.window, QDir::current().filePath(QStringLiteral("e2e_access_after_expiry.png")));
    if (const int personal = requestsWithToken(backend, QString::fromLatin1(kRulesPath), kPersonalToken); personal > 0)
        return probe.failWithPicture(qPrintable(QStringLiteral("the personal workspace asked for the company's rules %1 times").arg(personal)));

    // A section's tab is found by its name.
    const QImage beforeSearch = probe.shown();
    if (!app.click(e2e::searchButtonIn(kWindow.width()).x(), e2e::searchButtonIn(kWindow.width()).y()))
        return probe.fail("xdotool could not click the search button");
    if (!probe.changed(beforeSearch, {}, kRestMs))
        return probe.failWithPicture("the search button opened nothing");
    if (!app.type(QStringLiteral("Scanner Signal Insights")))
        return probe.fail("xdotool could not type the search");
    probe.rested(kRestMs);
    if (!e2e::waitFor(e2e::Probe::kOpenMs, [&] { return probe.hitsShown(); }))
        return probe.failWithPicture("the search found nothing for the tab's name");
    probe.rested(kRestMs);
    e2e::saveWindowPicture(app.display, app.window, QDir::current().filePath(QStringLiteral("e2e_access_search_tab.png")));
    if (!app.key(QStringLiteral("Return")))
        return probe.fail("xdotool could not press Enter");
    if (!e2e::waitFor(10000, [&] { return storedSelection(app.home.path()) == QLatin1String("scanner_intelligence"); }))
        return probe.failWithPicture("the tab's hit did not open Scanner Intelligence");
    probe.rested(kRestMs);
    e2e::saveWindowPicture(app.display, app.window, QDir::current().filePath(QStringLiteral("e2e_access_insights.png")));

    // Va Zerud's coin picker: its search takes what is typed at once; Enter takes the one match.
    if (const QString failed = probe.search(QStringLiteral("Va Zerud"), kRestMs); !failed.isEmpty())
        return probe.fail(failed);
    if (!e2e::waitFor(10000, [&] { return storedSelection(app.home.path()) == QLatin1String("price_candlestick"); }))
        return probe.failWithPicture("the search did not open Va Zerud");
    probe.rested(kRestMs);
    e2e::saveWindowPicture(app.display, app.window, QDir::current().filePath(QStringLiteral("e2e_access_chart.png")));
    const auto askedFor = [&](const char *symbol) {
        for (const testsupport::RecordedRequest &r : backend.requestsTo(QStringLiteral("/dashboard/price-candles")))
            if (r.query.queryItemValue(QStringLiteral("symbol")) == QLatin1String(symbol))
                return true;
        return false;
    };
    if (askedFor("XRPUSDT"))
        return probe.fail("XRPUSDT's candles were asked for before it was picked");
    const QImage beforePicker = probe.shown();
    if (!app.click(kChartCoinPicker.x(), kChartCoinPicker.y()))
        return probe.fail("xdotool could not click the coin picker");
    if (!probe.changed(beforePicker, {}, kRestMs))
        return probe.failWithPicture("the coin picker did not open");
    e2e::saveWindowPicture(app.display, app.window, QDir::current().filePath(QStringLiteral("e2e_access_coin_picker.png")));
    if (!app.type(QStringLiteral("xrp")) || !app.key(QStringLiteral("Return")))
        return probe.fail("xdotool could not type in the coin picker");
    if (!e2e::waitFor(15000, [&] { return askedFor("XRPUSDT"); }))
        return probe.failWithPicture("typing in the opened coin picker picked nothing (its search had no focus)");
    probe.rested(kRestMs);
    e2e::saveWindowPicture(app.display, app.window, QDir::current().filePath(QStringLiteral("e2e_access_chart_xrp.png")));

    return probe.finish(QStringLiteral("personal workspace never asked for the rules; the hidden Trends Info gave way to the Market Brief after the "
                                       "expiry; the e-mail field took the keyboard; the site company was chosen again; the search found a tab; the coin picker's search "
                                       "took the keyboard; exit code 0"));
}
