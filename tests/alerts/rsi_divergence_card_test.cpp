/*
 * Drives the RSI divergence card as a user would, with a fake backend behind the monitor that the
 * card reads from and saves through. A rig builds the monitor, the card and its window; signing in
 * loads the stored alerts, and a clicked chip sends a PUT whose reply decides what the chip shows
 * next. The tests compare the chips as one line of text and hold replies back with a gate to look
 * at the state in between. The theme is shared by the tests, so those that change it end by
 * setting light again.
 */
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/manual_timer.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "alerts/rsi_divergence_alert_card.h"
#include "alerts/rsi_divergence_alert_card_state.h"
#include "alerts/rsi_divergence_monitor.h"
#include "core/json.h"
#include "l10n/catalogue.h"
#include "market_data/binance_availability.h"
#include "market_data/fallback_ticker_cache.h"
#include "settings/app_theme.h"
#include "ui/messenger.h"
#include "ui/theme.h"
#include "widget_kit/widget_kinds.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using alerts::RsiDivergenceAlertCard;
using testsupport::FakeResponse;
using testsupport::RecordedRequest;
using testsupport::ResponseGate;

namespace cardtest {

const QString kCardAlertsPath = QStringLiteral("/users/me/rsi-divergence-alerts");
const QString kCardFailure = QStringLiteral("The divergence alert could not be saved. Please try again.");

// The monitor (timers on a hand-moved clock) and a BTC card made through the registry, in a
// window with its messenger.
struct CardRig : testsupport::ScreenFixture {
    // The cache takes the availability and the monitor takes the cache, so they must be declared
    // in this order: members are built top down and destroyed bottom up.
    market::BinanceAvailability availability;
    market::FallbackTickerCache cache{availability};
    testsupport::ManualClock clock;
    alerts::RsiDivergenceMonitor monitor{cache};
    ui::Messenger *messenger = new ui::Messenger(window.get());
    QPointer<RsiDivergenceAlertCard> card;
    QStringList shown;

    // `alerts` is the bare JSON array of stored alerts; the constructor wraps it in the object
    // that the list request returns. The monitor is not started here, so a rig without signIn
    // shows the signed-out card.
    explicit CardRig(const QByteArray &alerts = "[]")
        : testsupport::ScreenFixture(testsupport::sessionScreen(QSize(420, 400), false, false))
    {
        backend.onJson("GET", kCardAlertsPath, 200, QByteArray(R"({"alerts":)") + alerts + "}");
        // Set before signIn starts the monitor, so that its timers come from `clock` and stand
        // still while a test waits in real time.
        monitor.setTimerFactory([this] { return clock.makeTimer(); });
        QObject::connect(messenger, &ui::Messenger::snackBarShown, [this](const QString &t) { shown.append(t); });
        widget_kit::WidgetKinds kinds;
        alerts::registerRsiDivergenceCardKinds(kinds, {&monitor});
        widget_kit::HostedWidgetParams params;
        params.initialSymbol = QStringLiteral("BTC");
        card = dynamic_cast<RsiDivergenceAlertCard *>(
            kinds.create(QString::fromLatin1(widget_kit::kind::kRsiDivergenceAlertCard), params, window.get()));
        window->layout()->addWidget(card);
        window->show();
    }
    // The window belongs to the base class, which is destroyed after the members of this struct;
    // left to that, the card would outlive its monitor.
    ~CardRig() { window.reset(); }  // the screens before the services they hold
    // Waits up to 5 s for the monitor to hold `count` alerts. With a count of 0 the size fits from
    // the start, and reloadCount can rise before the reply is in, so a test that needs the loaded
    // list must also wait for an enabled chip.
    bool signIn(int count)
    {
        monitor.startRsiDivergenceMonitor(QStringLiteral("tok-card"));
        return QTest::qWaitFor([&] { return monitor.reloadCount() > 0 && monitor.alerts().size() == count; }, 5000);
    }
    QToolButton *chip(const char *timeframe) const { return card->chip(QString::fromLatin1(timeframe)); }
    // "15m:on/off:enabled/disabled" for every chip.
    QString chips() const
    {
        QStringList out;
        for (const QString &tf : alerts::RsiDivergenceAlertCardState::timeframes()) {
            QToolButton *c = card->chip(tf);
            out.append(tf + (c->isChecked() ? QStringLiteral(":on") : QStringLiteral(":off"))
                       + (c->isEnabled() ? QString() : QStringLiteral(":disabled")));
        }
        return out.join(QLatin1Char(' '));
    }
    // Counts by method because the list is read from the same path with GET.
    int puts() const
    {
        int n = 0;
        for (const RecordedRequest &r : backend.requestsTo(kCardAlertsPath))
            n += r.method == "PUT" ? 1 : 0;
        return n;
    }
};

void useCardTheme(ui::ThemeMode mode)
{
    ui::theme().setThemes(settings::buildAppTheme(ui::Brightness::Light), settings::buildAppTheme(ui::Brightness::Dark));
    ui::theme().setMode(mode);
}

} // namespace cardtest

using namespace cardtest;

class RsiDivergenceCardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signedOut_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void signedOut()
    {
        QFETCH(QString, theme);
        useCardTheme(theme == QLatin1String("light") ? ui::ThemeMode::Light : ui::ThemeMode::Dark);
        CardRig rig;
        QCOMPARE(rig.chips(), QStringLiteral("15m:off:disabled 30m:off:disabled 1h:off:disabled 4h:off:disabled"));
        QCOMPARE(rig.card->findChild<QLabel *>(QString::fromLatin1(RsiDivergenceAlertCard::kTitle))->text(),
                 QStringLiteral("RSI divergence alerts"));
        testsupport::pump(20);
        testsupport::saveScreenshot(rig.window.get(), QStringLiteral("rsi_divergence_card_signed_out_%1").arg(theme));
        useCardTheme(ui::ThemeMode::Light);
    }

    // The stored alerts decide the chips: any spelling of the pair, the first of a pair and
    // timeframe, other coins never.
    void chipsFollowTheStoredAlerts_data()
    {
        QTest::addColumn<QByteArray>("alerts");
        QTest::addColumn<QString>("chips");
        QTest::newRow("btcusdt 1h") << QByteArray(R"([{"id":1,"symbol":"btcusdt","timeframe":"1h","enabled":true}])")
                                    << "15m:off 30m:off 1h:on 4h:off";
        QTest::newRow("BTC/USDT 4h, disabled 15m")
            << QByteArray(R"([{"id":1,"symbol":"BTC/USDT","timeframe":"4h","enabled":true},{"id":2,"symbol":"BTC","timeframe":"15m","enabled":false}])")
            << "15m:off 30m:off 1h:off 4h:on";
        // Both records mean BTC on 30m; the disabled one comes first, so the enabled one after it
        // does not switch the chip on.
        QTest::newRow("the first decides")
            << QByteArray(R"([{"id":1,"symbol":"BTCUSDT","timeframe":"30m","enabled":false},{"id":2,"symbol":"btc","timeframe":"30m","enabled":true}])")
            << "15m:off 30m:off 1h:off 4h:off";
        QTest::newRow("another coin") << QByteArray(R"([{"id":1,"symbol":"ETHUSDT","timeframe":"1h","enabled":true}])")
                                      << "15m:off 30m:off 1h:off 4h:off";
    }
    void chipsFollowTheStoredAlerts()
    {
        QFETCH(QByteArray, alerts);
        QFETCH(QString, chips);
        CardRig rig(alerts);
        // Waits for the full number of records in the row, as the monitor also keeps disabled
        // alerts and those for other coins; they are left out only in what the chips show.
        QVERIFY(rig.signIn(int(json::decode(alerts).as_array().size())));
        QCOMPARE(rig.chips(), chips);
    }

    // Switching 30m on: only that chip waits for the reply; then it shows what the monitor holds.
    void savingOneTimeframe_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("failed");
        QTest::newRow("saved") << 200 << QByteArray(R"({"id":7,"symbol":"BTC","timeframe":"30m","enabled":true})")
                               << "15m:off 30m:on 1h:on 4h:off" << false;
        QTest::newRow("500") << 500 << QByteArray(R"({"detail":"boom"})") << "15m:off 30m:off 1h:on 4h:off" << true;
        // Kept as the backend behaves: a reply without an id changes nothing and says nothing.
        QTest::newRow("no id") << 200 << QByteArray(R"({"symbol":"BTC","timeframe":"30m","enabled":true})")
                               << "15m:off 30m:off 1h:on 4h:off" << false;
    }
    // The gate keeps the PUT unanswered so that the waiting state can be compared before the reply
    // is let through. The text in `after` has no ":disabled", so reaching it also proves that the
    // chip can be clicked again.
    void savingOneTimeframe()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, after);
        QFETCH(bool, failed);
        CardRig rig(R"([{"id":1,"symbol":"BTCUSDT","timeframe":"1h","enabled":true}])");
        QVERIFY(rig.signIn(1));
        auto gate = std::make_shared<ResponseGate>();
        FakeResponse put = FakeResponse::json(status, reply);
        put.gate = gate;
        rig.backend.on("PUT", kCardAlertsPath, put);
        // Must be registered before the warning is logged; the test fails if the message never
        // comes.
        if (failed)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^RSI divergence alert save failed: "));

        rig.chip("30m")->click();
        // The chip is not switched on ahead of the reply: it stays off and is disabled, while 1h
        // keeps its state.
        QCOMPARE(rig.chips(), QStringLiteral("15m:off 30m:off:disabled 1h:on 4h:off"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.puts(), 1, 5000);
        // True for the "no id" row alone, so the pictures are taken once.
        if (status == 200 && !reply.contains("\"id\"")) {
            // The saving state, for the screenshots (light and dark).
            for (const char *theme : {"light", "dark"}) {
                useCardTheme(QByteArray(theme) == "light" ? ui::ThemeMode::Light : ui::ThemeMode::Dark);
                testsupport::pump(20);
                testsupport::saveScreenshot(rig.window.get(), QStringLiteral("rsi_divergence_card_saving_%1").arg(QLatin1String(theme)));
            }
            useCardTheme(ui::ThemeMode::Light);
        }
        gate->open();
        QTRY_COMPARE_WITH_TIMEOUT(rig.chips(), after, 5000);
        // The PUT is the last request on this path because the clock stands still and no timed
        // reload follows it. The card sends the plain coin name even though the stored alert is
        // spelled BTCUSDT.
        QCOMPARE(rig.backend.requestsTo(kCardAlertsPath).last().body, QByteArray(R"({"symbol":"BTC","timeframe":"30m","enabled":true})"));
        QCOMPARE(rig.backend.requestsTo(kCardAlertsPath).last().header("Content-Type"), QByteArray("application/json"));
        // A failure says so on the card, under the switches, with its reason; no snack bar.
        QCOMPARE(rig.shown, QStringList{});
        auto *message = testsupport::require<QLabel>(rig.card.data(), QString::fromLatin1(alerts::RsiDivergenceAlertCard::kMessage));
        QCOMPARE(message->isVisibleTo(rig.card.data()), failed);
        if (failed) {
            QVERIFY2(message->text().startsWith(kCardFailure + QLatin1Char('\n')), qPrintable(message->text()));
            testsupport::saveScreenshot(rig.window.get(), QStringLiteral("rsi_divergence_card_refused"));
            // The next save takes it away.
            rig.backend.onJson("PUT", kCardAlertsPath, 200, R"({"id":5,"symbol":"BTC","timeframe":"30m","enabled":true})");
            rig.chip("30m")->click();
            QTRY_VERIFY_WITH_TIMEOUT(!message->isVisibleTo(rig.card.data()), 5000);
        }
    }

    // Closed while its save runs: the monitor still takes the record and nothing touches the card.
    void closedDuringSave()
    {
        CardRig rig;
        QVERIFY(rig.signIn(0));
        // signIn(0) can return before the empty list is in; an enabled chip shows that the card
        // takes clicks.
        QTRY_VERIFY_WITH_TIMEOUT(rig.chip("4h")->isEnabled(), 5000);
        auto gate = std::make_shared<ResponseGate>();
        FakeResponse put = FakeResponse::json(200, R"({"id":3,"symbol":"BTC","timeframe":"4h","enabled":true})");
        put.gate = gate;
        rig.backend.on("PUT", kCardAlertsPath, put);
        rig.chip("4h")->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.puts(), 1, 5000);
        // Deleted while the gate is closed, so the reply meets a card that is gone; `rig.card`
        // turns null.
        delete rig.card.data();
        gate->open();
        QTRY_COMPARE_WITH_TIMEOUT(rig.monitor.alerts().size(), 1, 5000);
        QVERIFY(rig.shown.isEmpty());
    }
};

QV_TEST_CLASS(RsiDivergenceCardTest)
#include "rsi_divergence_card_test.moc"
