/*
 * Exercises the price-to-text conversion and the ticker price fetch used in the background. The
 * fetch tests each start their own fake backend and register one handler for the ticker path,
 * which picks its answer by the symbol query item. They then run the fetch to its end and check
 * both the returned prices and the requests the backend recorded.
 */
#include "support/test_registry.h"

#include "support/fake_backend.h"
#include "support/widget_helpers.h"

#include "services/data_sync_notification_service/background_price_source.h"

#include <QTest>

class BackgroundPriceSourceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows pin where the text changes form: 0.000001 is still plain while 0.00000015 gets an
    // exponent, and 1e21 gets one at the large end. Whole numbers keep a trailing ".0", and
    // exponents are not padded with zeros, so it is e-7 and not e-07.
    void priceText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 97000.0 << "97000.0";
        QTest::newRow("tiny") << 0.00000015 << "1.5e-7";
        QTest::newRow("1e-6 stays plain") << 0.000001 << "0.000001";
        QTest::newRow("fraction") << 64000.25 << "64000.25";
        QTest::newRow("1e21") << 1e21 << "1e+21";
        QTest::newRow("negative tiny") << -2e-9 << "-2e-9";
    }
    void priceText()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(services::backgroundPriceText(value), expected);
    }

    // Three pairs give three requests, each with a symbol, and seven give one request without it.
    // The exact count at which the fetch switches is not pinned here.
    void fewPairsOneRequestEachManyPairsOneForAll()
    {
        testsupport::FakeBackend exchange;
        QVERIFY(exchange.start());
        exchange.onHandler("GET", QStringLiteral("/fapi/v1/ticker/price"), [](const testsupport::RecordedRequest &r) {
            const QString symbol = r.query.queryItemValue(QStringLiteral("symbol"));
            if (!symbol.isEmpty())
                return testsupport::FakeResponse::json(200, "{\"symbol\": \"" + symbol.toUtf8() + "\", \"price\": \"2.5\"}");
            // One entry for each case: a wanted pair with a readable price, a pair nobody asked
            // for, and a wanted pair whose price is no number.
            return testsupport::FakeResponse::json(200, "[{\"symbol\": \"AUSDT\", \"price\": \"1\"}, {\"symbol\": \"ZUSDT\", \"price\": \"9\"}, {\"symbol\": \"BUSDT\", \"price\": \"x\"}]");
        });
        const QSet<QString> three{QStringLiteral("AUSDT"), QStringLiteral("BUSDT"), QStringLiteral("CUSDT")};
        const auto few = testsupport::run(services::fetchBackgroundTickerPrices(exchange.baseUrl(), three));
        QVERIFY(few);
        QCOMPARE(few->size(), 3);
        QCOMPARE(few->value(QStringLiteral("BUSDT")), 2.5);
        QCOMPARE(exchange.countOf(QStringLiteral("/fapi/v1/ticker/price")), 3);
        for (const auto &request : exchange.requestsTo(QStringLiteral("/fapi/v1/ticker/price")))
            QVERIFY(request.query.hasQueryItem(QStringLiteral("symbol")));

        // Drops the three requests of the first fetch, so the count of 1 below covers the second
        // fetch alone.
        exchange.clearRequests();
        QSet<QString> seven;
        for (const char *pair : {"AUSDT", "BUSDT", "CUSDT", "DUSDT", "EUSDT", "FUSDT", "GUSDT"})
            seven.insert(QString::fromLatin1(pair));
        const auto many = testsupport::run(services::fetchBackgroundTickerPrices(exchange.baseUrl(), seven));
        QVERIFY(many);
        QCOMPARE(exchange.countOf(QStringLiteral("/fapi/v1/ticker/price")), 1);
        QVERIFY(!exchange.requestsTo(QStringLiteral("/fapi/v1/ticker/price")).first().query.hasQueryItem(QStringLiteral("symbol")));
        QCOMPARE(many->keys(), QList<QString>{QStringLiteral("AUSDT")});  // ZUSDT not needed, BUSDT unreadable
    }

    // One 429 spoils the whole result, even though AUSDT was answered with 200.
    void rateLimitOnAnyRequestGivesNothing()
    {
        testsupport::FakeBackend exchange;
        QVERIFY(exchange.start());
        exchange.onHandler("GET", QStringLiteral("/fapi/v1/ticker/price"), [](const testsupport::RecordedRequest &r) {
            if (r.query.queryItemValue(QStringLiteral("symbol")) == QLatin1String("BUSDT"))
                return testsupport::FakeResponse::json(429, "{}");
            return testsupport::FakeResponse::json(200, "{\"symbol\": \"AUSDT\", \"price\": \"1\"}");
        });
        const auto prices = testsupport::run(services::fetchBackgroundTickerPrices(
            exchange.baseUrl(), {QStringLiteral("AUSDT"), QStringLiteral("BUSDT")}));
        QVERIFY(!prices);
        // An empty set of pairs is no failure: the result is present and holds no prices, unlike
        // the absent result above.
        const auto none = testsupport::run(services::fetchBackgroundTickerPrices(exchange.baseUrl(), {}));
        QVERIFY(none && none->isEmpty());
    }
};

QV_TEST_CLASS(BackgroundPriceSourceTest)
#include "background_price_source_test.moc"
