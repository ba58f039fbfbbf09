/*
 * Runs the two alert monitors through their common base class and checks the rules for the token
 * they run for. Starting with a token reloads at once, starting again with the same one changes
 * nothing, and another token first ends the earlier run. The test reads the reload and change
 * counts right after each call, without waiting for replies.
 */
#include "support/test_registry.h"

#include "alerts/price_alert_monitor.h"
#include "alerts/rsi_divergence_monitor.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

class TokenMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runsForOneToken_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("checkMs");
        QTest::newRow("price alerts") << "price" << 3000;
        QTest::newRow("divergence alerts") << "rsi" << 10000;
    }
    void runsForOneToken()
    {
        QFETCH(QString, kind);
        QFETCH(int, checkMs);
        market::BinanceAvailability availability;
        market::FallbackTickerCache cache(availability);
        // Declared after the cache it refers to, so it is destroyed first.
        std::unique_ptr<alerts::TokenMonitor> monitor;
        if (kind == QLatin1String("price"))
            monitor = std::make_unique<alerts::PriceAlertMonitor>(cache);
        else
            monitor = std::make_unique<alerts::RsiDivergenceMonitor>(cache);
        QCOMPARE(monitor->reloadEvery(), std::chrono::milliseconds(60000));
        QCOMPARE(monitor->checkEvery(), std::chrono::milliseconds(checkMs));
        // Its count goes to 1, 2 and 3: first start, change of token, stop.
        QSignalSpy notified(monitor.get(), &ui::Notifier::changed);
        QVERIFY(!monitor->running());

        monitor->start(QStringLiteral("tok-a"));
        QVERIFY(monitor->running());
        QCOMPARE(monitor->reloadCount(), 1);  // reloads at once
        QCOMPARE(notified.size(), 1);  // starting stops what ran before, which notifies
        monitor->start(QStringLiteral("tok-a"));  // the same token: nothing new
        QCOMPARE(monitor->reloadCount(), 1);
        QCOMPARE(notified.size(), 1);

        monitor->start(QStringLiteral("tok-b"));  // another token: stopped, then started again
        QCOMPARE(monitor->token(), std::optional<QString>(QStringLiteral("tok-b")));
        QCOMPARE(monitor->reloadCount(), 2);
        // One more notification, from the stop; the new start adds none of its own.
        QCOMPARE(notified.size(), 2);

        monitor->stop();
        QVERIFY(!monitor->running());
        QVERIFY(!monitor->token());
        QCOMPARE(notified.size(), 3);
    }
};

QV_TEST_CLASS(TokenMonitorTest)
#include "token_monitor_test.moc"
