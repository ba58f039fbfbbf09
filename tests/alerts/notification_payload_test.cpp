/*
 * Checks that a payload gives a symbol only when it has four fields split by colons, starts with a
 * known kind and ends in a symbol that is not blank, and that taps are counted while the latest
 * payload alone stays pending.
 */
#include "support/test_registry.h"

#include "alerts/notification_payload.h"

#include <QSignalSpy>
#include <QTest>

class NotificationPayloadTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void payload_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("present");  // false: no payload at all
        QTest::addColumn<QString>("symbol");  // empty: nothing
        QTest::newRow("price alert") << "price-alert:12:64000.5:BTC" << true << "BTC";
        // Blanks around the symbol are cut, but its case stays: "  eth " gives "eth", not "ETH".
        QTest::newRow("divergence, blanks") << "rsi-divergence:3:1:  eth " << true << "eth";
        QTest::newRow("three fields") << "price-alert:12:BTC" << true << "";
        QTest::newRow("five fields") << "price-alert:1:2:3:BTC" << true << "";
        QTest::newRow("other kind") << "news:1:2:BTC" << true << "";
        QTest::newRow("blank symbol") << "price-alert:1:2:   " << true << "";
        QTest::newRow("none") << "" << false << "";
    }
    void payload()
    {
        QFETCH(QString, payload);
        QFETCH(bool, present);
        QFETCH(QString, symbol);
        const auto parsed = alerts::parseNotificationPayload(present ? std::optional<QString>(payload) : std::nullopt);
        // An absent result and an empty one count as the same here.
        QCOMPARE(parsed.value_or(QString()), symbol);
    }

    void tapsKeepTheLastPayload()
    {
        alerts::NotificationTaps taps;
        QSignalSpy spy(&taps, &ui::Notifier::changed);
        taps.recordTap(QStringLiteral("price-alert:1:2:BTC"));
        taps.recordTap(QStringLiteral("price-alert:1:2:ETH"));
        QCOMPARE(taps.notificationTapCount(), 2);
        QCOMPARE(taps.pendingNotificationPayload, std::optional<QString>(QStringLiteral("price-alert:1:2:ETH")));
        // The second tap replaces the pending payload, yet still notifies, so two taps give two
        // signals.
        QCOMPARE(spy.size(), 2);
    }
};

QV_TEST_CLASS(NotificationPayloadTest)
#include "notification_payload_test.moc"
