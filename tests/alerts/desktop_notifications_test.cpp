/*
 * Calls the functions that report a fired price alert or an RSI divergence, and checks both
 * results of each call: the entry in the monitor's recent list and the notification caught by the
 * platform's test double. Each test builds its own monitor and notifier, picks a catalogue by
 * language and compares title, body and payload. Showing is asynchronous, so the tests wait for
 * the notification but read the list at once. The doubles are shared by the process: they must be
 * installed before a call that should show something and are removed after every test.
 */
#include "support/test_registry.h"

#include "alerts/alert_notifications.h"
#include "alerts/notification_payload.h"
#include "alerts/price_alert_monitor.h"
#include "alerts/rsi_divergence_monitor.h"
#include "core/number_format.h"
#include "l10n/catalogue.h"
#include "market_data/binance_availability.h"
#include "market_data/fallback_ticker_cache.h"
#include "platform/test_doubles.h"
#include "support/widget_helpers.h"

#include <QTest>

using alerts::PriceAlert;

class DesktopNotificationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each data row too, so every test starts without a notification facility and has
    // to install the doubles itself.
    void cleanup() { platform::uninstallAll(); }

    void priceAlertTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        // The expected numbers come from the same formatter as the application's prices, so these
        // rows check the wording and the order of the two prices, not the number format.
        const QString t = numtext::formatPrice(65000.0);
        const QString p = numtext::formatPrice(65012.5);
        QTest::newRow("en rising") << "en" << true << "BTC/USDT price alert" << QStringLiteral("BTC/USDT has risen to %1 (now %2)").arg(t, p);
        QTest::newRow("en falling") << "en" << false << "BTC/USDT price alert" << QStringLiteral("BTC/USDT has fallen to %1 (now %2)").arg(t, p);
        QTest::newRow("ms rising") << "ms" << true << "Makluman harga BTC/USDT" << QStringLiteral("BTC/USDT telah naik ke %1 (kini %2)").arg(t, p);
        QTest::newRow("zh falling") << "zh" << false << QStringLiteral("BTC/USDT 价格提醒") << QStringLiteral("BTC/USDT 已跌到 %1（现价 %2）").arg(t, p);
        QTest::newRow("zh_Hant rising") << "zh_Hant" << true << QStringLiteral("BTC/USDT 價格提醒") << QStringLiteral("BTC/USDT 已漲到 %1（現價 %2）").arg(t, p);
    }
    // The language comes from the catalogue's class; the notification is keyed and carries the
    // coin in its payload, and the firing enters the recent list.
    void priceAlertTexts()
    {
        QFETCH(QString, locale);
        QFETCH(bool, up);
        // Must come before the notify call, which sets the notifier up on whatever facility is
        // installed at that moment.
        platform::TestDoubles doubles = platform::installTestDoubles();
        market::BinanceAvailability availability;
        alerts::PriceAlertMonitor monitor{market::FallbackTickerCache(availability)};
        alerts::DesktopNotifier notifier;
        PriceAlert alert;
        alert.id = 7;
        alert.symbol = QStringLiteral("BTC");
        alert.isUp = up;
        alert.targetPrice = QStringLiteral("65000");
        const l10n::CataloguePtr catalogue = l10n::lookupAppLocalizations(locale);
        alerts::notifyPriceAlertFired(monitor, notifier, catalogue.get(), alert, 65012.5, 3);
        QTRY_COMPARE(doubles.notifications->shown.size(), 1);
        const auto &shown = doubles.notifications->shown.first();
        // QTEST compares with the column of that name in the current data row.
        QTEST(shown.title, "title");
        QTEST(shown.body, "body");
        // The payload is the notification's key plus the coin: alert 7, firing 3, then BTC. The
        // parser takes just the coin back out.
        QCOMPARE(shown.payload, QStringLiteral("price-alert:7:3:BTC"));
        QCOMPARE(alerts::parseNotificationPayload(shown.payload), std::optional<QString>("BTC"));
        // The number is made from the key without the coin, so the same firing gets the same id
        // again.
        QCOMPARE(shown.id, alerts::notificationIdOf(QStringLiteral("price-alert:7:3")));
        QCOMPARE(monitor.recentFiredAlerts().size(), 1);
        // A firing reported this way enters the list as live.
        QVERIFY(monitor.recentFiredAlerts().first().live);
    }

    // An early signal has one more sentence at the end, saying that the candle is still open; the
    // rows that are not early must end without it. The title is the same for both directions.
    void divergenceTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("early");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::newRow("en up early") << "en" << true << true << "ETH/USDT 15m: RSI divergence"
                                     << "Up-type RSI divergence on ETH/USDT 15m: price made a lower low, RSI a higher low. A pattern, not a forecast. Confirmed early: the 15m candle is still open.";
        QTest::newRow("ms down") << "ms" << false << false << "ETH/USDT 15m: divergens RSI"
                                 << "Divergens RSI jenis turun pada ETH/USDT 15m: harga membuat paras tinggi lebih tinggi, RSI paras tinggi lebih rendah. Satu corak, bukan ramalan.";
        QTest::newRow("zh up early") << "zh" << true << true << QStringLiteral("ETH/USDT 15m：RSI 背离")
                                     << QStringLiteral("ETH/USDT 15m 出现向上型 RSI 背离：价格创更低低点，RSI 低点抬高。这是形态，不是预测。 提前确认：15m K线尚未收盘。");
        QTest::newRow("zh_Hant down") << "zh_Hant" << false << false << QStringLiteral("ETH/USDT 15m：RSI 背離")
                                      << QStringLiteral("ETH/USDT 15m 出現向下型 RSI 背離：價格創更高高點，RSI 高點降低。這是形態，不是預測。");
    }
    void divergenceTexts()
    {
        QFETCH(QString, locale);
        QFETCH(bool, up);
        QFETCH(bool, early);
        platform::TestDoubles doubles = platform::installTestDoubles();
        market::BinanceAvailability availability;
        alerts::RsiDivergenceMonitor monitor{market::FallbackTickerCache(availability)};
        alerts::DesktopNotifier notifier;
        alerts::RsiDivergenceAlert alert;
        alert.id = 4;
        alert.symbol = QStringLiteral("ETH");
        alert.timeframe = QStringLiteral("15m");
        const l10n::CataloguePtr catalogue = l10n::lookupAppLocalizations(locale);
        // The long number is the signal's time in milliseconds. It takes the place of the firing
        // number in the payload, so signals of one alert at different times get different keys.
        alerts::notifyRsiDivergence(monitor, notifier, catalogue.get(), alert, up, 1700000000000, early);
        QTRY_COMPARE(doubles.notifications->shown.size(), 1);
        QTEST(doubles.notifications->shown.first().title, "title");
        QTEST(doubles.notifications->shown.first().body, "body");
        QCOMPARE(doubles.notifications->shown.first().payload, QStringLiteral("rsi-divergence:4:1700000000000:ETH"));
        QCOMPARE(monitor.recentSignals().size(), 1);
        QCOMPARE(monitor.recentSignals().first().early, early);
    }

    void notificationIds()
    {
        const int a = alerts::notificationIdOf(QStringLiteral("price-alert:7:3"));
        QCOMPARE(alerts::notificationIdOf(QStringLiteral("price-alert:7:3")), a);
        // The mask to 31 bits keeps the value from turning negative as an int.
        QVERIFY(a >= 0);
        QVERIFY(alerts::notificationIdOf(QStringLiteral("price-alert:7:4")) != a);
        // FNV-1a of the key's bytes, lowest 31 bits: fixed across runs and builds.
        QCOMPARE(alerts::notificationIdOf(QString()), int(2166136261u & 0x7fffffffu));
    }

    // Without a catalogue the recent list still changes; a failed set-up is tried again.
    void withoutCatalogueOrFacility()
    {
        market::BinanceAvailability availability;
        alerts::PriceAlertMonitor monitor{market::FallbackTickerCache(availability)};
        alerts::DesktopNotifier notifier;
        PriceAlert alert;
        alert.id = 1;
        alert.symbol = QStringLiteral("SOL");
        alert.targetPrice = QStringLiteral("150");
        // Without a catalogue there is no text to show, so the notifier is not even set up, but
        // the list still gets its entry.
        alerts::notifyPriceAlertFired(monitor, notifier, nullptr, alert, 149, 1);
        QCOMPARE(monitor.recentFiredAlerts().size(), 1);
        QVERIFY(!notifier.isSetUp());

        platform::uninstallAll();
        const l10n::CataloguePtr english = l10n::lookupAppLocalizations(u"en");
        // Has to stand before the call that warns. It also makes the test fail if the warning does
        // not come, so it proves that a set-up was tried.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Desktop notifications not set up: "));
        alerts::notifyPriceAlertFired(monitor, notifier, english.get(), alert, 149, 2);
        QVERIFY(!notifier.isSetUp());
        QCOMPARE(monitor.recentFiredAlerts().size(), 2);

        platform::TestDoubles doubles = platform::installTestDoubles();
        // The same notifier tries again and now succeeds. Only this third firing is shown; the two
        // before it are not made up for, so the count is 1 and the payload carries firing 3.
        alerts::notifyPriceAlertFired(monitor, notifier, english.get(), alert, 149, 3);
        QVERIFY(notifier.isSetUp());
        QTRY_COMPARE(doubles.notifications->shown.size(), 1);
        QCOMPARE(doubles.notifications->shown.first().payload, QStringLiteral("price-alert:1:3:SOL"));
    }
};

QV_TEST_CLASS(DesktopNotificationsTest)
#include "desktop_notifications_test.moc"
