// The price alert screens on the real monitor: prices from the fake exchange, alerts from the
// fake backend, the editor driven by keys and clicks.
#include "support/fake_exchange.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "alerts/price_alert_editor.h"
#include "alerts/price_alert_monitor.h"
#include "alerts/price_alert_screens.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "l10n/catalogue.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using alerts::AllPriceAlertsScreen;
using alerts::PriceAlertTile;
using alerts::SymbolPriceAlertsScreen;
using namespace testsupport;

namespace {

// Lists, creations and delete-all share this path, told apart by method; a single alert adds its
// id, as in "/1". Requests recorded for it therefore mix methods, and a test that wants the POST
// has to filter for it.
const QString kPasAlertsPath = QStringLiteral("/users/me/price-alerts");
const QString kPasPricesPath = QStringLiteral("/fapi/v1/ticker/price");

// Builds one alert as the backend would send it. The target price is a JSON string while the id
// and the trigger count are numbers. pasAlert(5, "ETH", false, "2500.5") gives id 5, direction
// "DOWN", frequency "ONE_TIME", enabled true and trigger_count 0.
QByteArray pasAlert(qint64 id, const char *symbol, bool up, const char *target, bool enabled = true,
                    const char *frequency = "ONE_TIME", int fired = 0)
{
    // Each arg call fills the lowest placeholders still left, so the order of the calls matters:
    // the id takes %1, the five strings take %2 to %6 in one pass, and the fired count takes %7.
    return QStringLiteral("{\"id\":%1,\"symbol\":\"%2\",\"direction\":\"%3\",\"target_price\":\"%4\",\"frequency\":\"%5\","
                          "\"enabled\":%6,\"armed\":true,\"trigger_count\":%7}")
        .arg(id)
        .arg(QLatin1String(symbol), QLatin1String(up ? "UP" : "DOWN"), QLatin1String(target), QLatin1String(frequency),
             QLatin1String(enabled ? "true" : "false"))
        .arg(fired)
        .toUtf8();
}

// Wraps the alerts in the list reply. The limit per coin travels with the list, and an empty list
// still gives a full reply: {"alerts":[],"limit_per_symbol":10}.
QByteArray pasList(const QList<QByteArray> &alerts, int limit = 10)
{
    QByteArray body = "{\"alerts\":[";
    // The comma goes in front of each alert but the first, so one alert or none leaves no stray
    // comma.
    for (int i = 0; i < alerts.size(); ++i)
        body += (i ? "," : "") + alerts[i];
    return body + "],\"limit_per_symbol\":" + QByteArray::number(limit) + "}";
}

} // namespace

// Qt Test runs init and cleanup around each test and each data row, so a test starts with a new
// fixture, window and fake exchange. The usual path is: register the backend's replies, sign in
// with startWith, open a page with openCoin, drive its widgets, then check both the page and the
// requests the fake backend recorded. Widgets are looked up by key in the window at the moment of
// use, because pages come and go during a test.
class PriceAlertScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    // Has to outlive the fixture, whose monitor fetches prices from it; cleanup resets the two in
    // that order.
    std::unique_ptr<FakeExchange> exchange;
    // Borrowed from the fixture and set again by each init. It means nothing once cleanup has
    // reset the fixture.
    shell::AppRoot *root = nullptr;

    alerts::PriceAlertMonitor &monitor() { return f->context->priceAlerts; }
    QWidget *window() { return f->window.get(); }

    // Can be called again in the middle of a test: the next price check then sees the new body.
    void servePrices(const QByteArray &body) { exchange->onJson("GET", kPasPricesPath, 200, body); }
    // Signs the monitor in and waits for the list.
    void startWith(const QByteArray &list)
    {
        // The reply has to be in place before the monitor starts, because starting it is what
        // sends the list request.
        f->backend.onJson("GET", kPasAlertsPath, 200, list);
        // Counted before the start, so that the wait below is for a new request and not satisfied
        // by an earlier one.
        const int before = f->backend.countOf(kPasAlertsPath);
        monitor().startPriceAlertMonitor(QStringLiteral("tok"));
        QVERIFY(f->backend.waitForRequest(kPasAlertsPath, before + 1));
        QTRY_VERIFY(monitor().token().has_value());
        // The request's arrival does not mean its reply has been handled; this leaves time for the
        // list to reach the monitor. A failed check in this helper returns from the helper only,
        // and the calling test goes on.
        pump(50);
    }
    // Opens the coin's page through the root, as the app does. The symbol may be a coin or a pair
    // in either case: the tests pass "BTC", "BTC/USDT" and "btcusdt". The result is null when the
    // page on top is of another type, so callers check it before use.
    SymbolPriceAlertsScreen *openCoin(const QString &symbol, std::optional<double> reference)
    {
        root->openPriceAlerts(root, symbol, reference);
        auto *screen = qobject_cast<SymbolPriceAlertsScreen *>(root->navigator()->currentPage());
        pump(20);
        return screen;
    }
    QLineEdit *field() { return require<QLineEdit>(window(), SymbolPriceAlertsScreen::kPrice); }
    // Clears first, since typed keys would otherwise join the price already in the field. The text
    // goes in as keystrokes, so the editor reacts as it would to a user.
    void typePrice(const QString &text)
    {
        field()->clear();
        typeText(field(), text);
    }
    QString textOf(const char *key) { return require<QLabel>(window(), QString::fromLatin1(key))->text(); }
    QString snackText() { return root->messenger()->currentText(); }

private Q_SLOTS:
    // The order matters: the exchange must be running before its address is handed out, and the
    // addresses and prices must be set before the root is shown, so that nothing the root starts
    // can reach a real exchange. The served prices hold ETH only, which lets a BTC page be tested
    // with a fetch that lacks its coin.
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        exchange = std::make_unique<FakeExchange>();
        QVERIFY(exchange->start());
        endpoints::setTestOverride(endpoints::Service::FuturesRest, exchange->baseUrl());
        endpoints::setTestOverride(endpoints::Service::Bybit, exchange->baseUrl());
        endpoints::setTestOverride(endpoints::Service::Okx, exchange->baseUrl());
        servePrices("[{\"symbol\":\"ETHUSDT\",\"price\":\"3000\"}]");
        root = &f->showRoot();
    }
    // The monitor lives in the fixture's context, so it is stopped while the fixture still exists,
    // and the exchange goes last. A test may have stopped the monitor itself, so stopping it twice
    // must do no harm.
    void cleanup()
    {
        monitor().stopPriceAlertMonitor();
        f.reset();
        exchange.reset();
        // The theme and the catalogue are shared by the whole process and outlive the fixture.
        // Without this reset, the language and theme left by the screenshots test would leak into
        // whatever runs next.
        ui::theme().setMode(ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // In most rows the step is the power of ten three places below the price's leading digit:
    // 65000 leads with 10^4 and steps by 10, 0.5 leads with 10^-1 and steps by 0.0001. Below 1 the
    // decimals reach one place further than the step, 5 for 0.5 and 9 for 0.00001234, up to the
    // cap of 10.
    void editorMaths_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("step");
        QTest::newRow("60000") << 60000.0 << true << 2 << 10.0;
        QTest::newRow("65000") << 65000.0 << true << 2 << 10.0;
        QTest::newRow("3000") << 3000.0 << true << 2 << 1.0;
        QTest::newRow("0.5") << 0.5 << true << 5 << 0.0001;
        QTest::newRow("0.00001234") << 0.00001234 << true << 9 << 1e-8;
        // The 0.0 is only a filler; known = false turns it into an empty optional, which has its
        // own answer of 2 decimals and a step of 0.001.
        QTest::newRow("unknown") << 0.0 << false << 2 << 0.001;
        // The natural logarithm's rounding makes a million's step 100, not 1000.
        QTest::newRow("1,000,000") << 1000000.0 << true << 2 << 100.0;
        QTest::newRow("tiny price held to 10 decimals") << 1e-12 << true << 10 << 1e-15;
    }
    void editorMaths()
    {
        QFETCH(double, current);
        QFETCH(bool, known);
        QFETCH(int, decimals);
        QFETCH(double, step);
        const std::optional<double> c = known ? std::optional<double>(current) : std::nullopt;
        QCOMPARE(alerts::alertPriceDecimals(c), decimals);
        // The tolerance scales with the expected step, because the rows run from 1e-15 to 100 and
        // a fixed one would either pass anything for the small steps or be too strict for the
        // large ones. On failure the actual step is printed.
        QVERIFY2(qAbs(alerts::alertPriceStep(c) - step) <= step * 1e-9, qPrintable(QString::number(alerts::alertPriceStep(c))));
    }

    void problemsAndDistance()
    {
        using alerts::AlertEditorProblem;
        // All three problems hold at once here: the coin has 10 of 10 alerts, the typed price
        // equals the current one, and the duplicate flag is set. Removing them one by one shows
        // their rank: limit first, then same price, then duplicate.
        alerts::AlertEditorFacts facts{65000.0, 65000.0, 10, 10, true};
        QCOMPARE(alerts::alertEditorProblem(facts), AlertEditorProblem::LimitReached);
        facts.alertsOfCoin = 3;
        QCOMPARE(alerts::alertEditorProblem(facts), AlertEditorProblem::SameAsCurrent);
        facts.typed = 70000.0;
        QCOMPARE(alerts::alertEditorProblem(facts), AlertEditorProblem::Duplicate);
        // With no price typed there is nothing to complain about, even though the duplicate flag
        // is still set.
        facts.typed = std::nullopt;
        QCOMPARE(alerts::alertEditorProblem(facts), AlertEditorProblem::None);
        // Halves go away from zero; the direction stays when the prices are equal.
        QCOMPARE(alerts::alertDistanceText(22.5), QStringLiteral("23"));
        QCOMPARE(alerts::alertDistanceText(2.4999), QStringLiteral("2"));
        // The arguments are the current price, the typed price and the direction so far. Equal
        // prices hand back the last argument, so the direction does not flip while the typed price
        // passes through the current one.
        QVERIFY(!alerts::alertDirectionIsUp(100.0, 100.0, false));
        QVERIFY(alerts::alertDirectionIsUp(100.0, 100.5, false));
        // The slider's label: "+" only above a whole 0, and no "-0%" for a small fall.
        QCOMPARE(alerts::alertSliderLabel(0.23), QStringLiteral("0%"));
        QCOMPARE(alerts::alertSliderLabel(-0.3), QStringLiteral("0%"));
        QCOMPARE(alerts::alertSliderLabel(0.5), QStringLiteral("+1%"));
        QCOMPARE(alerts::alertSliderLabel(-0.5), QStringLiteral("-1%"));
        QCOMPARE(alerts::alertSliderLabel(-10), QStringLiteral("-10%"));
        // Outer spaces and grouping commas are dropped before parsing; a second decimal point
        // makes the text no price at all.
        QCOMPARE(alerts::typedAlertPrice(QStringLiteral(" 1,234.5 ")), std::optional<double>(1234.5));
        QVERIFY(!alerts::typedAlertPrice(QStringLiteral("1.2.3")));
    }

    // The editor on live prices: the reference fills the field, typing moves direction, slider and
    // warning, a comma never reaches the backend, the slider writes the price.
    void editorFollowsPricesAndCreates()
    {
        startWith(pasList({}));
        f->backend.onJson("POST", kPasAlertsPath, 200, "{}");
        SymbolPriceAlertsScreen *screen = openCoin(QStringLiteral("BTC/USDT"), 65000.0);
        QVERIFY(screen);
        QCOMPARE(root->navigator()->currentName(), QStringLiteral("price-alerts"));
        QCOMPARE(field()->text(), QStringLiteral("65000.00"));
        QCOMPARE(textOf(SymbolPriceAlertsScreen::kCurrent), QStringLiteral("65000.00"));
        // The field starts with the reference itself, which counts as the same as the current
        // price, so Create stays off until the user changes it.
        QVERIFY(!require<QPushButton>(window(), SymbolPriceAlertsScreen::kCreate)->isEnabled());
        QCOMPARE(textOf(SymbolPriceAlertsScreen::kProblem), QStringLiteral("Enter a price above or below the current price."));
        // The first fetch has no BTC price: the field keeps what it holds.
        QTRY_VERIFY(!monitor().lastPrices().isEmpty());
        QCOMPARE(field()->text(), QStringLiteral("65000.00"));

        typePrice(QStringLiteral("66300"));
        QCOMPARE(textOf(SymbolPriceAlertsScreen::kDirection), QStringLiteral("Price rises to"));
        // 66300 is 1300 above 65000, which is exactly 2%.
        QCOMPARE(require<QSlider>(window(), SymbolPriceAlertsScreen::kSlider)->value(), 2);
        QCOMPARE(textOf(SymbolPriceAlertsScreen::kSliderLabel), QStringLiteral("+2%"));
        QVERIFY(!isShown(window(), QString::fromLatin1(SymbolPriceAlertsScreen::kFarAway)));
        QVERIFY(!isShown(window(), QString::fromLatin1(SymbolPriceAlertsScreen::kProblem)));

        typePrice(QStringLiteral("80000"));
        // 80000 is about 23.08% above 65000. The slider stops at its end of 10, while the warning
        // still names the real distance, rounded to 23%.
        QCOMPARE(require<QSlider>(window(), SymbolPriceAlertsScreen::kSlider)->value(), 10);
        QVERIFY(isShown(window(), QString::fromLatin1(SymbolPriceAlertsScreen::kFarAway)));
        QCOMPARE(textOf(SymbolPriceAlertsScreen::kFarAway),
                 QStringLiteral("This price is 23% away from the current price. Please double-check it."));

        typePrice(QStringLiteral("1,234.5"));
        QCOMPARE(textOf(SymbolPriceAlertsScreen::kDirection), QStringLiteral("Price falls to"));
        auto *create = require<QPushButton>(window(), SymbolPriceAlertsScreen::kCreate);
        QVERIFY(create->isEnabled());
        click(create);
        QVERIFY(f->backend.waitForRequest(kPasAlertsPath, 3));
        QTRY_COMPARE(snackText(), QStringLiteral("Alert created"));
        std::optional<RecordedRequest> post;
        // The list fetches are recorded under the same path, so the creation is picked out by its
        // method.
        for (const RecordedRequest &r : f->backend.requestsTo(kPasAlertsPath))
            if (r.method == "POST")
                post = r;
        QVERIFY(post);
        // Both sides are decoded, so key order and spacing do not matter. The page was opened for
        // "BTC/USDT" but the bare coin is sent, and the target is a string without the typed
        // comma.
        QCOMPARE(json::decode(post->body), json::decode("{\"symbol\":\"BTC\",\"direction\":\"DOWN\",\"target_price\":\"1234.5\","
                                                        "\"frequency\":\"ONE_TIME\"}"));
        // Creating an alert leaves the typed text untouched, comma included; Create comes back
        // once the saving is over.
        QCOMPARE(field()->text(), QStringLiteral("1,234.5"));
        QTRY_VERIFY(create->isEnabled());

        // A live price of 200: the slider at -3 writes 194.00.
        servePrices("[{\"symbol\":\"BTCUSDT\",\"price\":\"200\"}]");
        // Runs a price check now instead of waiting for the monitor's own next one.
        run(monitor().checkPriceAlerts());
        QTRY_COMPARE(textOf(SymbolPriceAlertsScreen::kCurrent), QStringLiteral("200.00"));
        require<QSlider>(window(), SymbolPriceAlertsScreen::kSlider)->setValue(-3);
        QCOMPARE(field()->text(), QStringLiteral("194.00"));
        // The price written by the slider also feeds the slider. 194 is exactly 3% below 200, so
        // the handle must stay at -3 and not be pushed elsewhere by its own change.
        QCOMPARE(require<QSlider>(window(), SymbolPriceAlertsScreen::kSlider)->value(), -3);

        // Steps: the increase button from an empty field starts at the current price.
        field()->clear();
        click(require<QToolButton>(window(), SymbolPriceAlertsScreen::kPlus));
        // At 200 the step is 0.1, three places below the leading 10^2, so one press gives 200.10.
        QCOMPARE(field()->text(), QStringLiteral("200.10"));
        // The frequency sheet sets the frequency sent next.
        click(require<QWidget>(window(), SymbolPriceAlertsScreen::kFrequency));
        QTRY_VERIFY(ui::currentModal(window()));
        // The choice is looked up inside the open sheet, not in the whole window, so a widget of
        // the page beneath cannot be taken for it.
        click(require<QRadioButton>(ui::currentModal(window()),
                                    SymbolPriceAlertsScreen::frequencyChoiceKey(alerts::PriceAlertFrequency::everyTime)));
        QTRY_COMPARE(screen->frequency(), alerts::PriceAlertFrequency::everyTime);

        // Leaving the screen stops watching the coin.
        root->navigator()->pop();
        pump(20);
        QTRY_VERIFY(!root->navigator()->holdsPage(screen));
    }

    // The keyboard's way back from the coin's alerts: Escape from the slider, Alt+Left from the
    // price field, through the root's navigator.
    void backKeysLeaveThePage()
    {
        startWith(pasList({}));
        // The full list of routes is compared after each key, which shows that exactly the opened
        // page was left and nothing below it.
        const QStringList before = root->navigator()->routeNames();
        // A widget only gets keyboard focus in an active window, so without this the focus checks
        // below would time out.
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        for (bool escape : {true, false}) {
            SymbolPriceAlertsScreen *screen = openCoin(QStringLiteral("BTC"), 65000.0);
            QVERIFY(screen);
            // The cast gives both branches one type; a slider pointer and a line edit pointer have
            // no common type for the conditional operator.
            QWidget *focused = escape ? static_cast<QWidget *>(require<QSlider>(screen, SymbolPriceAlertsScreen::kSlider))
                                      : field();
            focused->setFocus();
            QTRY_VERIFY(focused->hasFocus());
            if (escape)
                QTest::keyClick(focused, Qt::Key_Escape);
            else
                QTest::keyClick(focused, Qt::Key_Left, Qt::AltModifier);
            QTRY_COMPARE(root->navigator()->routeNames(), before);
        }
    }

    // The limit counts switched-off alerts too; an active twin stops a new alert and a switch.
    void limitAndDuplicates()
    {
        QList<QByteArray> ten;
        // Alerts 1 and 2 are switched off and still count towards the ten. Their targets run from
        // 70001 to 70010, so the 71000 typed below is no duplicate and only the limit can be the
        // problem.
        for (int i = 1; i <= 10; ++i)
            ten << pasAlert(i, "BTC", true, QByteArray::number(70000 + i).constData(), i > 2);
        startWith(pasList(ten));
        openCoin(QStringLiteral("BTC"), 65000.0);
        typePrice(QStringLiteral("71000"));
        QCOMPARE(textOf(SymbolPriceAlertsScreen::kProblem), QStringLiteral("Up to 10 alerts per coin."));
        QVERIFY(!require<QPushButton>(window(), SymbolPriceAlertsScreen::kCreate)->isEnabled());
        root->navigator()->pop();

        // Two alerts now share the target 70000: number 1 is active, number 2 is off, daily and
        // fired three times. That is well under the limit, so only the active twin can block a new
        // alert.
        f->backend.onJson("GET", kPasAlertsPath, 200,
                          pasList({pasAlert(1, "BTC", true, "70000"), pasAlert(2, "BTC", true, "70000", false, "DAILY", 3)}));
        run(monitor().reloadPriceAlerts());
        openCoin(QStringLiteral("btcusdt"), 65000.0);
        typePrice(QStringLiteral("70000"));
        QCOMPARE(textOf(SymbolPriceAlertsScreen::kProblem), QStringLiteral("An active alert with this price already exists."));
        QVERIFY(!require<QPushButton>(window(), SymbolPriceAlertsScreen::kCreate)->isEnabled());

        // The switched-off twin cannot be switched on; nothing is sent.
        const int before = int(f->backend.requests().size());
        auto *twin = require<QCheckBox>(window(), PriceAlertTile::switchKeyOf(2));
        // Clicks near the left edge, where the box itself is drawn; the middle of a wide check box
        // can lie outside the part that reacts to clicks.
        QTest::mouseClick(twin, Qt::LeftButton, {}, QPoint(4, twin->height() / 2));
        QTRY_COMPARE(snackText(), QStringLiteral("An active alert with this price already exists."));
        QVERIFY(!twin->isChecked());
        QCOMPARE(int(f->backend.requests().size()), before);

        // Tapping a row loads it into the editor: direction, frequency and target.
        click(require<QWidget>(window(), PriceAlertTile::keyOf(2)));
        QCOMPARE(field()->text(), QStringLiteral("70000.00"));
        auto *screen = qobject_cast<SymbolPriceAlertsScreen *>(root->navigator()->currentPage());
        // Alert 2 is daily while a new alert is sent as one-time by default, so this value can
        // only have come from the tapped row.
        QCOMPARE(screen->frequency(), alerts::PriceAlertFrequency::daily);

        // Switching off always goes to the backend; a refusal says so.
        f->backend.onJson("PATCH", kPasAlertsPath + QStringLiteral("/1"), 500, "{}");
        auto *on = require<QCheckBox>(window(), PriceAlertTile::switchKeyOf(1));
        QTest::mouseClick(on, Qt::LeftButton, {}, QPoint(4, on->height() / 2));
        QTRY_COMPARE(snackText(), QStringLiteral("Could not save the alert. Please try again."));
        // After the refusal the switch must return to on, as the backend still has it. The box is
        // looked up afresh on each try, since the tile may have been rebuilt in the meantime.
        QTRY_VERIFY(require<QCheckBox>(window(), PriceAlertTile::switchKeyOf(1))->isChecked());

        // Delete all asks first and then sends the stored coin.
        f->backend.onJson("DELETE", kPasAlertsPath, 200, "{}");
        click(require<QPushButton>(window(), SymbolPriceAlertsScreen::kDeleteAll));
        QTRY_VERIFY(ui::currentModal(window()));
        click(require<QPushButton>(ui::currentModal(window()), SymbolPriceAlertsScreen::kDeleteAllConfirm));
        // The page was opened as "btcusdt", yet the query must name "BTC", the symbol the alerts
        // are stored under.
        QTRY_VERIFY(std::any_of(f->backend.requests().cbegin(), f->backend.requests().cend(), [](const RecordedRequest &r) {
            return r.method == "DELETE" && r.query.queryItemValue(QStringLiteral("symbol")) == QLatin1String("BTC");
        }));
    }

    // Without a session the monitor refuses before any request; the screen says it could not save.
    void changesWithoutASessionAreRefused()
    {
        startWith(pasList({pasAlert(1, "BTC", true, "70000")}));
        openCoin(QStringLiteral("BTC"), 65000.0);
        typePrice(QStringLiteral("66000"));
        // The session ends while the page is open with a valid price typed, so Create can still be
        // clicked and the refusal has to come from the monitor.
        monitor().stopPriceAlertMonitor();
        const int before = f->backend.countOf(kPasAlertsPath);
        click(require<QPushButton>(window(), SymbolPriceAlertsScreen::kCreate));
        QTRY_VERIFY(isShown(window(), QString::fromLatin1(SymbolPriceAlertsScreen::kCreateMessage)));
        // Only the first line is fixed here; the reason after the line break is left open.
        QVERIFY(textOf(SymbolPriceAlertsScreen::kCreateMessage).startsWith(QStringLiteral("Could not save the alert. Please try again.\n")));
        QCOMPARE(f->backend.countOf(kPasAlertsPath), before);
        // A direct call reports the missing session as an exception, which run passes on to the
        // caller.
        QVERIFY_THROWS_EXCEPTION(alerts::NotSignedInError, run(monitor().removeSymbolPriceAlerts(QStringLiteral("BTC"))));
    }

    // A refused new alert keeps the editor as it was (price, direction, frequency) and says why on
    // the page: under the price when the refusal names it, else above Create after "Could not save
    // the alert."; typing a new price takes the price's refusal away.
    void refusedAlertKeepsTheEditor_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("underThePrice");
        QTest::addColumn<QString>("reason");
        QTest::newRow("400 naming the price")
            << 400 << QByteArray(R"({"error":{"code":"x","message":"Price too far","params":{"field":"target_price"}}})") << true
            << "Price too far";
        QTest::newRow("409 naming nothing") << 409 << QByteArray(R"({"detail":"Alert limit reached"})") << false
                                            << "Alert limit reached";
    }
    void refusedAlertKeepsTheEditor()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, underThePrice);
        QFETCH(QString, reason);
        startWith(pasList({}));
        f->backend.onJson("POST", kPasAlertsPath, status, reply);
        SymbolPriceAlertsScreen *screen = openCoin(QStringLiteral("BTC"), 65000.0);
        QVERIFY(screen);
        typePrice(QStringLiteral("61000"));
        const alerts::PriceAlertFrequency frequency = screen->frequency();
        click(require<QPushButton>(window(), SymbolPriceAlertsScreen::kCreate));
        // Waits for the POST first: saving() is also false before the save has begun, so checking
        // it alone could pass too early.
        QTRY_VERIFY(std::any_of(f->backend.requests().cbegin(), f->backend.requests().cend(),
                                [](const RecordedRequest &r) { return r.method == "POST"; }));
        QTRY_VERIFY(!screen->saving());
        QCOMPARE(field()->text(), QStringLiteral("61000"));
        QVERIFY(!screen->isUp());
        QCOMPARE(screen->frequency(), frequency);
        QVERIFY(require<QPushButton>(window(), SymbolPriceAlertsScreen::kCreate)->isEnabled());
        // The reason appears in one place only: under the field or in the message above Create,
        // never both, and not in a snack message either.
        QCOMPARE(fieldErrorOf(field()), underThePrice ? reason : QString());
        QCOMPARE(isShown(window(), QString::fromLatin1(SymbolPriceAlertsScreen::kCreateMessage)), !underThePrice);
        if (!underThePrice)
            QCOMPARE(textOf(SymbolPriceAlertsScreen::kCreateMessage),
                     QStringLiteral("Could not save the alert. Please try again.\n") + reason);
        QCOMPARE(snackText(), QString());
        if (underThePrice) {
            saveScreenshot(window(), QStringLiteral("price_alert_refused_price"));
            // Any edit counts as a new price: the backspace turns 61000 into 6100 and the refusal
            // goes. The screenshot is taken before it, while the refusal is still visible.
            QTest::keyClick(field(), Qt::Key_Backspace);
            QCOMPARE(fieldErrorOf(field()), QString());
        }
    }

    void allAlertsListsEveryCoin()
    {
        startWith(pasList({pasAlert(1, "BTC", true, "70000", true, "DAILY", 2), pasAlert(5, "ETH", false, "2500.5")}));
        root->openAllPriceAlerts(root);
        pump(20);
        // The key belongs to a row inside the tile, so the tile itself is the row's parent.
        const auto *tile = require<QWidget>(window(), PriceAlertTile::keyOf(1))->parentWidget();
        const auto *btc = qobject_cast<const PriceAlertTile *>(tile);
        QVERIFY(btc);
        QCOMPARE(btc->titleText(), QStringLiteral("BTC/USDT · Price rises to 70000.00"));
        QCOMPARE(btc->subtitleText(), QStringLiteral("Once a day · Fired 2×"));
        const auto *eth = qobject_cast<const PriceAlertTile *>(require<QWidget>(window(), PriceAlertTile::keyOf(5))->parentWidget());
        // The backend sent "2500.5"; the tile shows it with the two decimals used for a price of
        // this size.
        QCOMPARE(eth->titleText(), QStringLiteral("ETH/USDT · Price falls to 2500.50"));

        // Deleting goes at once, without a question.
        f->backend.onJson("DELETE", kPasAlertsPath + QStringLiteral("/5"), 200, "{}");
        click(require<QToolButton>(window(), PriceAlertTile::deleteKeyOf(5)));
        // Uses the lookup that may return null, because here the absence of the row is the
        // expected result.
        QTRY_VERIFY(!findOrNull<QWidget>(window(), PriceAlertTile::keyOf(5)));
        f->backend.onJson("DELETE", kPasAlertsPath + QStringLiteral("/1"), 200, "{}");
        click(require<QToolButton>(window(), PriceAlertTile::deleteKeyOf(1)));
        // Removing the last alert brings up the empty text, without a new list being served.
        QTRY_VERIFY(isShown(window(), QString::fromLatin1(AllPriceAlertsScreen::kEmpty)));
        QCOMPARE(require<QLabel>(window(), AllPriceAlertsScreen::kEmpty)->text(), QStringLiteral("No price alerts yet."));

        // Other features open the alert pages through the run's hooks.
        const alerts::PriceAlertScreenHooks &hooks = f->context->alertScreens;
        hooks.openAlertSounds(root);
        QCOMPARE(root->navigator()->currentName(), QStringLiteral("alert-sounds"));
        hooks.openAlertControls(root);
        QCOMPARE(root->navigator()->currentName(), QStringLiteral("alert-controls"));
        // The served prices have no SOL, so the 150.00 checked below can only come from the
        // reference passed here.
        hooks.openSymbolAlerts(root, QStringLiteral("SOL/USDT"), 150.0);
        QCOMPARE(root->navigator()->currentName(), QStringLiteral("price-alerts"));
        pump(20);
        QCOMPARE(field()->text(), QStringLiteral("150.00"));
        click(require<QPushButton>(window(), SymbolPriceAlertsScreen::kAllAlerts));
        QCOMPARE(root->navigator()->currentName(), QStringLiteral("all-price-alerts"));
    }

    void screenshots()
    {
        // The alerts are chosen for the pictures: the active BTC one at 70000 makes that price a
        // duplicate, the one at 60000 shows a switched-off row, and ETH gives the full list a
        // second coin.
        startWith(pasList({pasAlert(1, "BTC", true, "70000", true, "DAILY", 2), pasAlert(2, "BTC", false, "60000", false),
                           pasAlert(5, "ETH", false, "2500.5", true, "EVERY_TIME")}));
        // Two languages, two widths and two themes give 8 rounds of three pictures, 24 in all,
        // with names ending like "en_400_light". Nothing is compared; the pictures are for people
        // to look at.
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ms")}) {
            f->context->locale.setLanguageTag(language);
            for (int width : {400, 1280}) {
                window()->resize(width, 900);
                for (const bool dark : {false, true}) {
                    f->context->themeMode.setThemeMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
                    const QString tail = language + QLatin1Char('_') + QString::number(width) + QLatin1Char('_') +
                                         (dark ? QStringLiteral("dark") : QStringLiteral("light"));
                    // The page is opened after language, width and theme are set, so it is built
                    // under them. 80000 brings up the far-away warning, and 70000, under 8% away,
                    // the duplicate problem instead.
                    openCoin(QStringLiteral("BTC"), 65000.0);
                    typePrice(QStringLiteral("80000"));
                    pump(30);
                    saveScreenshot(window(), QStringLiteral("price_alerts_coin_warning_") + tail);
                    typePrice(QStringLiteral("70000"));
                    pump(30);
                    saveScreenshot(window(), QStringLiteral("price_alerts_coin_problem_") + tail);
                    // Each page is popped before the next one opens, so the rounds start from the
                    // same page and the stack does not grow.
                    root->navigator()->pop();
                    root->openAllPriceAlerts(root);
                    pump(30);
                    saveScreenshot(window(), QStringLiteral("price_alerts_all_") + tail);
                    root->navigator()->pop();
                }
            }
        }
    }
};

// The moc include has to follow the class: a Q_OBJECT class defined in a source file needs its
// meta-object code in the same translation unit, after its definition.
QV_TEST_CLASS(PriceAlertScreensTest)
#include "price_alert_screens_test.moc"
