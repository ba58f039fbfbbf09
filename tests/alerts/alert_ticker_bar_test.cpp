// The alert ticker bar against the fake backend, fed by both alert engines: what it shows, when it
// sounds, how it scrolls and what its items open.
#include "support/manual_timer.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "alerts/alert_sound_player.h"
#include "alerts/alert_ticker_bar.h"
#include "alerts/price_alert.h"
#include "l10n/catalogue.h"
#include "settings/app_activity_state.h"
#include "shell/app_context.h"
#include "ui/async.h"
#include "ui/theme.h"

#include <QLayout>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using alerts::AlertTickerBar;
using alerts::AlertTickerEntry;
using namespace testsupport;

namespace {

// The fake backend looks up its answers and counts its requests by path, so the handlers and the
// checks share these constants.
const QString kTickerAnnouncements = QStringLiteral("/dashboard/common-announcements");
const QString kTickerAppSettings = QStringLiteral("/app-display-settings");
const QString kTickerCompanySettings = QStringLiteral("/company/announcement-settings");
const QString kTickerSwitches = QStringLiteral("/tenant/notifications");

// Lets JSON be written without escaped quotes: {'id': 3} becomes {"id": 3}. Every apostrophe is
// replaced, also inside a text, so a row must not contain one in its message.
QByteArray tickerJson(const QString &singleQuoted)
{
    QString text = singleQuoted;
    text.replace(QLatin1Char('\''), QLatin1Char('"'));
    return text.toUtf8();
}

// Wraps comma-separated rows in the answer's data array. An empty string gives {"data": []}, which
// is what init() serves by default.
QByteArray tickerRows(const QString &rows)
{
    return tickerJson(QStringLiteral("{'data': [%1]}").arg(rows));
}

alerts::PriceAlert tickerPriceAlert(qint64 id, const QString &symbol, bool up, const QString &target)
{
    alerts::PriceAlert a;
    a.id = id;
    a.symbol = symbol;
    a.isUp = up;
    a.targetPrice = target;
    a.enabled = true;
    return a;
}

alerts::RsiDivergenceAlert tickerDivergenceAlert(qint64 id, const QString &symbol, const QString &timeframe)
{
    alerts::RsiDivergenceAlert a;
    a.id = id;
    a.symbol = symbol;
    a.timeframe = timeframe;
    a.enabled = true;
    return a;
}

// One call of a navigation hook. A table call carries the table name in what, the title in first
// and "column=value" in second; the other hooks leave second empty. The defaulted comparison lets
// a test check the whole list at once, so an extra call fails it too.
struct Opened {
    QString what;
    QString first;
    QString second;
    bool operator==(const Opened &) const = default;
};

} // namespace

class AlertTickerBarTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    // Lent to the manual timer by address, so it has to outlive the timer.
    qint64 activityNow = 0;
    // Not owning: init() moves the timer into activity, so this pointer is valid only while that
    // object lives.
    ManualTimer *activityTimer = nullptr;
    // The bar works on this very object, so a test can change it after open() and see the bar
    // react.
    std::unique_ptr<settings::AppActivityState> activity;
    QList<Opened> opened;
    // Records each start and end of the sound, whoever caused it; alarmCount() picks out the
    // starts.
    std::unique_ptr<QSignalSpy> alarms;
    // The bar asks for this through a lambda, so a test may flip it while the bar is open.
    bool dashboardShown = true;

    // Shows a bar whose hooks only record into opened, and returns once its first load is done.
    // Whatever that load should find (rows, switches, speed, workspace, earlier firings) must be
    // set up before the call. The window owns the bar, so callers must not delete it.
    AlertTickerBar *open()
    {
        alerts::AlertTickerHooks hooks;
        hooks.openCoinChart = [this](QWidget *, const QString &symbol) { opened.append({"chart", symbol, {}}); };
        hooks.openMarketConfirmation = [this](QWidget *, const QString &pair) { opened.append({"confirmation", pair, {}}); };
        hooks.openUsersAdmin = [this](QWidget *, const QString &email) { opened.append({"users", email, {}}); };
        hooks.openTable = [this](QWidget *, const QString &table, const QString &title, const QString &column, const QString &value) {
            opened.append({"table:" + table, title, column + QLatin1Char('=') + value});
        };
        // Hands back the bar's own fallback label, so the table titles the tests expect are those
        // fallbacks.
        hooks.tableLabel = [](QWidget *, const QString &, const QString &fallback) { return fallback; };
        shell::AppContext &c = *f->context;
        auto *bar = new AlertTickerBar(alerts::AlertTickerSetup{c.session, c.backend, *activity, c.priceAlerts, c.rsiDivergenceAlerts,
                                                        c.alertSounds, c.refreshJitter, hooks, [this] { return dashboardShown; }, {}});
        // Adding the bar to the layout makes it a child of the window, which deletes it later.
        f->window->layout()->addWidget(bar);
        // An aligned item keeps its own size instead of filling the cell, so the height checks
        // measure what the bar asks for.
        f->window->layout()->setAlignment(bar, Qt::AlignTop);
        // The spy has to exist before show(), or an early signal would be missed.
        QSignalSpy loaded(bar, &AlertTickerBar::announcementsLoaded);
        bar->show();
        // The QTRY macros leave with a plain return, which does not fit a function that returns a
        // pointer. qFail only records the failure, so the bar is still handed back. Without a
        // token there is no wait.
        if (f->context->session.hasToken() && !QTest::qWaitFor([&] { return !loaded.isEmpty(); }, 5000))
            QTest::qFail("the announcements did not load", __FILE__, __LINE__);
        pump(10);
        return bar;
    }
    // Runs one reload by hand instead of waiting for the timer. A timeout here ends only this
    // helper; the calling test goes on with the failure recorded.
    void reload(AlertTickerBar *bar)
    {
        QSignalSpy loaded(bar, &AlertTickerBar::announcementsLoaded);
        bar->reloadTick();
        QTRY_COMPARE(loaded.size(), 1);
        pump(10);
    }
    // Puts a firing into the price engine's recent list, with target 70000 and current price
    // 70123.5. The firing number is fixed at 1, so the key is "price-alert:<id>:1" and a second,
    // distinct item needs another id.
    void pushPrice(qint64 id, bool live, const QString &symbol = QStringLiteral("BTC"), bool up = true)
    {
        f->context->priceAlerts.pushRecentFiredAlert(tickerPriceAlert(id, symbol, up, QStringLiteral("70000")), 1, live, 70123.5);
        pump(10);
    }
    // The player signals true at a start and false at an end. Counting only the true ones gives
    // the number of starts: true, false, true counts as 2.
    int alarmCount() const
    {
        int n = 0;
        for (const QList<QVariant> &args : *alarms)
            n += args.value(0).toBool() ? 1 : 0;
        return n;
    }
    // Stops the sound at the player and lets the bar take note. Tests that go on to check for
    // silence also wait until alarmPlaying() is false.
    void endSounds()
    {
        f->context->alertSounds.stopActiveAlertSound();
        pump(10);
    }
    // Replaces the answer given before, so a test can override init() or change the rows between
    // two loads.
    void serveRows(const QString &rows) { f->backend.onJson("GET", kTickerAnnouncements, 200, tickerRows(rows)); }
    void serveSwitches(const QByteArray &body) { f->backend.onJson("GET", kTickerSwitches, 200, body); }

private Q_SLOTS:
    // Runs before every test function and every data row, so nothing carries over between rows.
    // All four paths get a harmless answer; a test overrides just the one it is about.
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        auto timer = std::make_unique<ManualTimer>(&activityNow);
        // The raw pointer must be taken before the move below, which leaves the unique_ptr empty.
        activityTimer = timer.get();
        activity = std::make_unique<settings::AppActivityState>(std::move(timer));
        opened.clear();
        dashboardShown = true;
        alarms = std::make_unique<QSignalSpy>(&f->context->alertSounds, &alerts::AlertSoundPlayer::alertSoundPlayingChanged);
        f->signIn(QStringLiteral("tok"), QString());
        serveRows(QString());
        // Empty objects mean that nothing is configured: the strip then moves 2 px a tick and the
        // sound switch counts as on.
        f->backend.onJson("GET", kTickerAppSettings, 200, "{}");
        f->backend.onJson("GET", kTickerCompanySettings, 200, "{}");
        serveSwitches("{}");
    }
    // The order matters. The window and its bar go with f and must be gone before activity, which
    // the bar uses; left to the members' own destruction, activity would go first, being declared
    // later. Theme and language are shared by the whole process, so they are put back for the
    // tests that follow.
    void cleanup()
    {
        alarms.reset();
        f->context->alertSounds.stopActiveAlertSound();
        f.reset();
        activity.reset();
        ui::theme().setMode(ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // Nothing to show: no room at all, the stop button included, also while the sound plays.
    void emptyBarTakesNoRoom()
    {
        AlertTickerBar *bar = open();
        QCOMPARE(bar->height(), 0);
        QCOMPARE(bar->sizeHint(), QSize(0, 0));
        // The sound is started at the player, not by an item of the bar. The stop button follows
        // the player, but an empty bar still hides it.
        ui::startDetached(bar, f->context->alertSounds.playAlertSound(QStringLiteral("me@example.com")), "play: ");
        QTRY_VERIFY(f->context->alertSounds.alertSoundPlaying());
        QVERIFY(!require<QToolButton>(bar, AlertTickerBar::kStopButton)->isVisible());
        QCOMPARE(bar->height(), 0);

        // The first item gives the bar its height, and as the sound is still playing, the stop
        // button appears with it.
        pushPrice(1, true);
        QCOMPARE(bar->height(), AlertTickerBar::kHeight);
        QToolButton *stop = require<QToolButton>(bar, AlertTickerBar::kStopButton);
        QVERIFY(stop->isVisible());
        QCOMPARE(stop->size(), QSize(38, 38));
        QCOMPARE(stop->toolTip(), QStringLiteral("Stop sound"));
        click(stop);
        QTRY_VERIFY(!f->context->alertSounds.alertSoundPlaying());
        QVERIFY(!stop->isVisible());
    }

    // What fired before the bar was shown never sounds; the first load treats every announcement of
    // the last 30 minutes as new and sounds once; a later load of the same rows is silent.
    void startAndFirstLoad()
    {
        // Pushed as live, but before the bar exists: it is listed below, yet the single alarm
        // comes from the announcements.
        pushPrice(1, true);
        // Four rows, two of which are dropped: 7 is not an object, and x:3 has a blank message.
        serveRows(QStringLiteral("{'alert_key': 'early-signal:1', 'message': 'one', 'symbol': 'BTC'},"
                                 "{'alert_key': 'x:2', 'message': 'two'}, 7, {'alert_key': 'x:3', 'message': ' '}"));
        AlertTickerBar *bar = open();
        QTRY_COMPARE(alarmCount(), 1);
        QStringList keys;
        for (const AlertTickerEntry &e : bar->entries())
            keys << e.key;
        // Price alerts stand before announcements, and the announcements keep the order of the
        // answer.
        QCOMPARE(keys, (QStringList{"price-alert:1:1", "early-signal:1", "x:2"}));
        const QUrlQuery query = f->backend.requestsTo(kTickerAnnouncements).first().query;
        QCOMPARE(query.queryItemValue("window_minutes"), QStringLiteral("30"));
        QCOMPARE(query.queryItemValue("timezone"), QStringLiteral("UTC"));
        QVERIFY(!query.hasQueryItem("announcement_minutes"));
        QCOMPARE(f->backend.requestsTo(kTickerAnnouncements).first().header("Authorization"), QByteArray("Bearer tok"));
        endSounds();
        // The alarm must be over before the reload. Otherwise the silence would only prove that a
        // playing alarm blocks a second one, not that known keys stay quiet.
        QTRY_VERIFY(!bar->alarmPlaying());
        reload(bar);
        pump(20);
        QCOMPARE(alarmCount(), 1);
    }

    // With the workspace's sound switch off, live items and the MACD and Price/OI codes stay
    // silent; other announcements still sound. A taken-over firing (not live) never sounds.
    void alarmRules_data()
    {
        QTest::addColumn<QByteArray>("switches");
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("sounds");
        QTest::newRow("switch off, live price") << QByteArray("{\"alert_sound_enabled\": false}") << "price" << false;
        QTest::newRow("switch off, macd crossover") << QByteArray("{\"alert_sound_enabled\": false}") << "macd" << false;
        QTest::newRow("switch off, early signal") << QByteArray("{\"alert_sound_enabled\": false}") << "early" << true;
        QTest::newRow("switch off, live divergence") << QByteArray("{\"alert_sound_enabled\": false}") << "divergence" << false;
        // Only a real boolean false turns the sound off; the text "false" leaves it on.
        QTest::newRow("switch a text, live price") << QByteArray("{\"alert_sound_enabled\": \"false\"}") << "price" << true;
        QTest::newRow("switch on, macd crossover") << QByteArray("{\"alert_sound_enabled\": true}") << "macd" << true;
        // A missing switch counts as on.
        QTest::newRow("switch on, live divergence") << QByteArray("{}") << "divergence" << true;
        QTest::newRow("switch on, taken-over price") << QByteArray("{}") << "stale price" << false;
    }
    void alarmRules()
    {
        QFETCH(QByteArray, switches);
        QFETCH(QString, event);
        QFETCH(bool, sounds);
        serveSwitches(switches);
        AlertTickerBar *bar = open();
        // This sees only that the request went out. The pump after it gives the answer time to be
        // applied before anything fires.
        QTRY_COMPARE(f->backend.countOf(kTickerSwitches), 1);
        pump(20);
        // The default answer has no rows, so an alarm counted later can only come from the event
        // below.
        QCOMPARE(alarmCount(), 0);
        if (event == QLatin1String("price") || event == QLatin1String("stale price")) {
            pushPrice(5, event == QLatin1String("price"));
        } else if (event == QLatin1String("divergence")) {
            // The last two flags are early and live, so this is a live firing on a closed candle.
            f->context->rsiDivergenceAlerts.addFiredRsiDivergence(tickerDivergenceAlert(9, "ETH", "1h"), true, 1000, false, true);
            pump(10);
        } else {
            // The blanks around the code are on purpose: with the switch off, this row stays
            // silent only if the code is matched without them.
            serveRows(event == QLatin1String("macd") ? QStringLiteral("{'alert_key': 'm:1', 'message_code': ' macd_crossover ', 'message': 'x'}")
                                                    : QStringLiteral("{'alert_key': 'early-signal:1', 'message': 'x'}"));
            reload(bar);
        }
        // Makes sure the item did arrive; without this, a row that expects silence would also pass
        // if nothing had been delivered.
        QVERIFY(!bar->entries().empty());
        pump(20);
        QCOMPARE(alarmCount(), sounds ? 1 : 0);
    }

    // One alarm per bar at a time: new items while it plays are not queued.
    void oneAlarmAtATime()
    {
        AlertTickerBar *bar = open();
        pushPrice(1, true);
        QTRY_VERIFY(bar->alarmPlaying());
        // Both engines are tried while the first alarm plays: another live price and a new
        // announcement.
        pushPrice(2, true);
        serveRows(QStringLiteral("{'alert_key': 'x:1', 'message': 'x'}"));
        reload(bar);
        QCOMPARE(alarmCount(), 1);
        endSounds();
        QTRY_VERIFY(!bar->alarmPlaying());
        // Leaves time for a belated alarm, which would show if the items above had been kept for
        // later.
        pump(20);
        QCOMPARE(alarmCount(), 1);
    }

    // The alert key wins if it is there and not null, and a number is turned into text. Otherwise
    // the key is "id:timestamp", where a missing or null part reads "null": id null with timestamp
    // 5 gives "null:5".
    void announcementKeys_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("key");
        QTest::newRow("alert key") << QByteArray(R"({"alert_key":"early-signal:7","id":3})") << "early-signal:7";
        QTest::newRow("numeric alert key") << QByteArray(R"({"alert_key":12})") << "12";
        QTest::newRow("null alert key") << QByteArray(R"({"alert_key":null,"id":3,"timestamp":"2025-01-31 08:05:09"})") << "3:2025-01-31 08:05:09";
        QTest::newRow("nothing") << QByteArray(R"({"message":"x"})") << "null:null";
        QTest::newRow("null id") << QByteArray(R"({"id":null,"timestamp":5})") << "null:5";
    }
    void announcementKeys()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, key);
        QCOMPARE(alerts::tickerAnnouncementKey(json::decode(row)), key);
    }

    // Rows without key, id and timestamp all count as one: the second of them is not new.
    void keylessRowsCountAsOne()
    {
        serveRows(QStringLiteral("{'message': 'a'}"));
        AlertTickerBar *bar = open();
        QTRY_COMPARE(alarmCount(), 1);
        endSounds();
        QTRY_VERIFY(!bar->alarmPlaying());
        // Both rows get the key "null:null", known since the first load. Keys decide only about
        // the sound, so both rows are still shown.
        serveRows(QStringLiteral("{'message': 'a'},{'message': 'b', 'id': null}"));
        reload(bar);
        pump(20);
        QCOMPARE(bar->entries().size(), size_t(2));
        QCOMPARE(alarmCount(), 1);
    }

    // 0, a negative number or a text leave the speed; 80 moves the strip 4 px a 50 ms tick.
    void tickerSpeed_data()
    {
        // The setting is in pixels a second: 80 times 0.05 s is 4 px a tick. The 2 px expected for
        // the refused values match a speed of 40.
        QTest::addColumn<QByteArray>("speed");
        QTest::addColumn<bool>("company");
        QTest::addColumn<double>("step");
        QTest::newRow("0") << QByteArray("0") << false << 2.0;
        QTest::newRow("-1") << QByteArray("-1") << false << 2.0;
        QTest::newRow("text 80") << QByteArray("\"80\"") << false << 2.0;
        QTest::newRow("80") << QByteArray("80") << false << 4.0;
        QTest::newRow("company 80") << QByteArray("80") << true << 4.0;
    }
    void tickerSpeed()
    {
        QFETCH(QByteArray, speed);
        QFETCH(bool, company);
        QFETCH(double, step);
        f->backend.onJson("GET", company ? kTickerCompanySettings : kTickerAppSettings, 200,
                          "{\"announcement_ticker_speed\": " + speed + "}");
        // The workspace is set before open(), since its type decides which settings path the bar
        // asks. A company workspace uses the company path, and the other one is not asked at all.
        if (company) {
            auth::Workspace w;
            w.tenantType = QStringLiteral("COMPANY");
            w.tenantId = 4;
            f->context->session.setWorkspace(w);
        }
        serveRows(QStringLiteral("{'alert_key': 'x:1', 'message': 'A long announcement that fills a good part of the strip'}"));
        AlertTickerBar *bar = open();
        QTRY_COMPARE(f->backend.countOf(company ? kTickerCompanySettings : kTickerAppSettings), 1);
        pump(20);
        QCOMPARE(f->backend.countOf(company ? kTickerAppSettings : kTickerCompanySettings), 0);
        // The company settings are requested with the session's token, the general display
        // settings without one.
        if (company)
            QCOMPARE(f->backend.requestsTo(kTickerCompanySettings).first().header("Authorization"), QByteArray("Bearer tok"));
        else
            QVERIFY(f->backend.requestsTo(kTickerAppSettings).first().header("Authorization").isEmpty());
        // Leaves room for the ticks below, so that they do not meet the jump back to the start,
        // which would spoil the difference.
        QVERIFY(bar->maxScrollOffset() > 100);
        // The bar's own 50 ms timer runs too: compare what two ticks in a row add.
        const double before = bar->scrollOffset();
        // No events are handled between these two calls, so the bar's own timer cannot add a step:
        // at 80 the difference is exactly 8 px.
        bar->scrollTick();
        bar->scrollTick();
        QCOMPARE(bar->scrollOffset() - before, 2 * step);
    }

    // A pressed pointer holds the strip; after release it goes on from where it stood. Nothing
    // moves in the background, while the dashboard is hidden, or when the content fits.
    void scrollHolds()
    {
        serveRows(QStringLiteral("{'alert_key': 'x:1', 'message': 'A long announcement that fills a good part of the strip'}"));
        AlertTickerBar *bar = open();
        QWidget *strip = require<QWidget>(bar, AlertTickerBar::kStrip);
        // The bar's own 50 ms timer runs too: the checks compare offsets around direct ticks.
        double before = bar->scrollOffset();
        bar->scrollTick();
        QCOMPARE(bar->scrollOffset() - before, 2.0);
        QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(300, 19));
        QVERIFY(bar->pointerHeld());
        before = bar->scrollOffset();
        // Long enough for the bar's own timer to come round as well, so the hold is checked for
        // timer ticks and direct ones.
        pump(120);
        bar->scrollTick();
        QCOMPARE(bar->scrollOffset(), before);
        QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(300, 19));
        QVERIFY(!bar->pointerHeld());
        // One step from the held offset: the time spent holding is not caught up.
        bar->scrollTick();
        QCOMPARE(bar->scrollOffset() - before, 2.0);

        dashboardShown = false;
        before = bar->scrollOffset();
        pump(120);
        bar->scrollTick();
        QCOMPARE(bar->scrollOffset(), before);
        dashboardShown = true;
        // Being in the background is not yet the paused state, so the timer goes on and it is the
        // tick itself that must do nothing.
        activity->setAppForeground(false);
        pump(120);
        bar->scrollTick();
        QCOMPARE(bar->scrollOffset(), before);
        activity->setAppForeground(true);

        // Near the end the offset jumps back to the start.
        for (int i = 0; i < 100000 && bar->scrollOffset() > 0; ++i)
            bar->scrollTick();
        QCOMPARE(bar->scrollOffset(), 0.0);
    }

    void contentThatFitsStandsStill()
    {
        serveRows(QStringLiteral("{'alert_key': 'x:1', 'message': 'A'}"));
        AlertTickerBar *bar = open();
        QCOMPARE(bar->entries().size(), size_t(1));
        // Zero or less means that the content is no wider than the strip, so there is nothing to
        // scroll.
        QVERIFY(bar->maxScrollOffset() <= 0);
        bar->scrollTick();
        QCOMPARE(bar->scrollOffset(), 0.0);
    }

    // Both timers run unless the application is paused; pausing stops them, coming back loads
    // the announcements at once and starts them again.
    void pausedTimers()
    {
        AlertTickerBar *bar = open();
        QVERIFY(bar->reloadTimerActive());
        QVERIFY(bar->scrollTimerActive());
        // The interval is spread by the jitter, so only its range can be checked: 30 s, give or
        // take 20 percent.
        QVERIFY(bar->reloadIntervalMs() >= 24000 && bar->reloadIntervalMs() <= 36000);
        activity->setAppForeground(false);
        // Going to the background does not stop the timers at once; the pause comes only after the
        // manual clock has moved on.
        QVERIFY(bar->reloadTimerActive());
        activityTimer->advanceTo(60000);
        QVERIFY(activity->paused());
        QVERIFY(!bar->reloadTimerActive());
        QVERIFY(!bar->scrollTimerActive());
        // Counted while paused, so the one extra request below belongs to the return.
        const int loads = f->backend.countOf(kTickerAnnouncements);
        activity->setAppForeground(true);
        // The wait gives up long before the shortest interval of 24 s, so the request must come
        // from the return itself and not from the timer.
        QTRY_COMPARE(f->backend.countOf(kTickerAnnouncements), loads + 1);
        QVERIFY(bar->reloadTimerActive());
        QVERIFY(bar->scrollTimerActive());
    }

    // What a click on each kind of item opens; a registration row is a link for administrators only.
    void clicksOpenTheirScreens_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("registration, admin") << "{'alert_key': 'registration-review:5', 'message': 'r', 'message_params': {'account_email': 'new@example.com'}}"
                                             << true << true << "users" << "new@example.com" << "";
        QTest::newRow("registration, member") << "{'alert_key': 'registration-review:5', 'message': 'r', 'message_params': {'account_email': 'new@example.com'}}"
                                              << false << false << "" << "" << "";
        // The symbol is trimmed and completed to a pair: " ETH " becomes "ETH/USDT". The next row
        // shows that a symbol which is already a pair stays as it is.
        QTest::newRow("early signal") << "{'alert_key': 'early-signal:1', 'message': 'e', 'symbol': ' ETH '}" << false << true << "confirmation" << "ETH/USDT" << "";
        QTest::newRow("early signal, pair") << "{'alert_key': 'early-signal:1', 'message': 'e', 'symbol': 'ETH/USDC'}" << false << true << "confirmation" << "ETH/USDC" << "";
        QTest::newRow("strategy mega") << "{'alert_key': 'strategy-mega:1', 'message': 's', 'symbol': 'SOL'}" << false << true
                                       << "table:scanner_signals" << "Scanner Signals" << "symbol=SOL/USDT";
        QTest::newRow("market collapse") << "{'alert_key': 'market-collapse:1', 'message': 'm'}" << false << true
                                         << "table:market_collapse_states" << "Market Collapse States" << "=";
        // Being an administrator does not turn other kinds of item into links.
        QTest::newRow("plain") << "{'alert_key': 'other:1', 'message': 'p'}" << true << false << "" << "" << "";
        QTest::newRow("manual trade") << "{'alert_key': 'manual-trade:1', 'message': 't'}" << true << false << "" << "" << "";
    }
    void clicksOpenTheirScreens()
    {
        QFETCH(QString, row);
        QFETCH(bool, admin);
        QFETCH(bool, link);
        QFETCH(QString, what);
        QFETCH(QString, first);
        QFETCH(QString, second);
        // Set before open(), so the items are built with the right to follow a registration row
        // already known.
        f->context->session.setIsAdmin(admin);
        serveRows(row);
        AlertTickerBar *bar = open();
        QCOMPARE(bar->entries().size(), size_t(1));
        QCOMPARE(bar->entries().front().link, link);
        QCOMPARE(bar->entries().front().underline, link);
        // Of these kinds, only a manual trade has an icon.
        QCOMPARE(bar->entries().front().icon.isEmpty(), !row.contains(QLatin1String("manual-trade")));
        const QRect r = bar->entryRect(0);
        QVERIFY(!r.isEmpty());
        // The entry's rectangle is in the bar's coordinates, while the click is sent to the strip,
        // so the strip's position is subtracted.
        QTest::mouseClick(require<QWidget>(bar, AlertTickerBar::kStrip), Qt::LeftButton, {}, r.center() - require<QWidget>(bar, AlertTickerBar::kStrip)->pos());
        if (link)
            QCOMPARE(opened, (QList<Opened>{{what, first, second}}));
        else
            QVERIFY(opened.isEmpty());
    }

    // Price and divergence items open their coin's chart, by mouse and by keyboard.
    void alertItemsOpenTheChart()
    {
        // Both firings are pushed as not live, so this test stays free of alarms from them.
        pushPrice(1, false, QStringLiteral("BTC"), true);
        f->context->rsiDivergenceAlerts.addFiredRsiDivergence(tickerDivergenceAlert(9, "ETH", "1h"), false, 1000, true, false);
        serveRows(QStringLiteral("{'alert_key': 'other:1', 'message': 'plain'}"));
        AlertTickerBar *bar = open();
        QCOMPARE(bar->entries().size(), size_t(3));
        // Prices are shown with two decimals here: the target text "70000" becomes 70000.00 and
        // 70123.5 becomes 70123.50.
        QCOMPARE(bar->entries()[0].text, QStringLiteral("BTC/USDT has risen to 70000.00 (now 70123.50)"));
        QVERIFY(bar->entries()[1].text.endsWith(QStringLiteral("Confirmed early: the 1h candle is still open.")));
        QVERIFY(!bar->entries()[1].rising);
        QWidget *strip = require<QWidget>(bar, AlertTickerBar::kStrip);
        // Key focus needs an active window, so the window is activated before the strip gets the
        // focus.
        activateWindowOf(strip);
        strip->setFocus(Qt::TabFocusReason);
        QCOMPARE(strip->window()->focusWidget(), strip);
        // The first Right goes to the divergence at index 1, which Return opens. The second passes
        // over the plain item at index 2, which is no link, and wraps round to the price at index
        // 0, which Space opens.
        QTest::keyClick(strip, Qt::Key_Right);
        QTest::keyClick(strip, Qt::Key_Return);
        QTest::keyClick(strip, Qt::Key_Right);
        QTest::keyClick(strip, Qt::Key_Space);
        QCOMPARE(opened, (QList<Opened>{{"chart", "ETH", {}}, {"chart", "BTC", {}}}));
    }

    // Saves one picture for each pair of language and theme, four in all. The same bar is kept
    // throughout, so it also has to follow a change of language and theme while open.
    void screenshots()
    {
        f->context->session.setIsAdmin(true);
        pushPrice(1, false, QStringLiteral("BTC"), true);
        pushPrice(2, false, QStringLiteral("ETH"), false);
        f->context->rsiDivergenceAlerts.addFiredRsiDivergence(tickerDivergenceAlert(9, "SOL", "1h"), true, 1000, false, false);
        serveRows(QStringLiteral(
            "{'alert_key': 'early-signal:1', 'message': 'x', 'message_code': 'early_signal_qualified_alert',"
            " 'message_params': {'symbol': 'BTCUSDT', 'timeframe': '1h', 'direction': 'LONG', 'readiness_score': '82'}, 'symbol': 'BTC'},"
            "{'alert_key': 'other:1', 'message': 'Scheduled maintenance tonight at 02:00 UTC'},"
            "{'alert_key': 'manual-trade:1', 'message': 'x', 'message_code': 'manual_trade_alert',"
            " 'message_params': {'symbol': 'ETHUSDT', 'direction': 'LONG', 'entry_price': '3125.5'}}"));
        // Wide enough for one whole repetition, held at its start (no scrolling in the background).
        f->window->resize(3400, 200);
        // Set before open(), so no tick can move the strip before the first picture.
        activity->setAppForeground(false);
        AlertTickerBar *bar = open();
        // Started only to have the stop button in the pictures.
        ui::startDetached(bar, f->context->alertSounds.playAlertSound(QStringLiteral("me@example.com")), "play: ");
        QTRY_VERIFY(require<QToolButton>(bar, AlertTickerBar::kStopButton)->isVisible());
        QCOMPARE(bar->scrollOffset(), 0.0);
        for (const char *language : {"en", "zh"}) {
            l10n::CurrentCatalogue::instance().setLocale(QString::fromLatin1(language));
            for (const bool dark : {false, true}) {
                ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
                pump(30);
                // Two prices, one divergence and three announcements; the count must not change
                // with the language.
                QCOMPARE(bar->entries().size(), size_t(6));
                saveScreenshot(bar, QStringLiteral("alert_ticker_%1_%2").arg(dark ? "dark" : "light", QString::fromLatin1(language)));
            }
        }
    }
};

// The class is declared in a source file, so the moc output has to be included below it for its
// signals and slots to be known.
QV_TEST_CLASS(AlertTickerBarTest)
#include "alert_ticker_bar_test.moc"
