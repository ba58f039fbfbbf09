// The market forecast requests against the loopback backend: the query of each sub-view in the
// documented order with book keys kept whole, and a refused full view failing.
#include "analytics/forecasts/forecast_api.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "core/endpoints.h"
#include "platform/test_doubles.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include <QTest>

using namespace analytics;
using namespace testsupport;

class ForecastLoadTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeBackend> backend;

private slots:
    void init()
    {
        platform::installTestDoubles();
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->start());
        endpoints::setTestOverride(endpoints::Service::Backend, backend->baseUrl());
        api::clearApiBaseUrlOverride();
    }

    void cleanup()
    {
        api::clearHooks();
        backend.reset();
    }

    void recordedQueries_data()
    {
        QTest::addColumn<int>("viewIndex");
        QTest::addColumn<bool>("fullMode");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("summary") << 0 << false << "/dashboard/market-forecast/summary"
                                 << QStringList{"symbol", "readiness", "direction", "page", "page_size"};
        QTest::newRow("forecast") << 0 << true << "/dashboard/market-forecast"
                                  << QStringList{"symbol", "readiness", "direction", "view", "page", "page_size"};
        QTest::newRow("trade risk") << 1 << true << "/dashboard/market-forecast"
                                    << QStringList{"symbol", "book", "view", "page", "page_size"};
        QTest::newRow("validation") << 2 << true << "/dashboard/market-forecast"
                                    << QStringList{"symbol", "validation_metric", "view", "page", "page_size"};
    }
    void recordedQueries()
    {
        QFETCH(int, viewIndex);
        QFETCH(bool, fullMode);
        QFETCH(QString, path);
        QFETCH(QStringList, keys);
        backend->onJson("GET", path, 200, R"({"data":[],"horizons":[30,60]})");
        ForecastViewState c;
        c.viewIndex = viewIndex;
        c.symbol = QStringLiteral("BTCUSDT");
        c.direction = QStringLiteral("UP");
        c.book = QStringLiteral("macd:1h&long+x");
        c.validationMetric = QStringLiteral("mae");
        c.readinessByView = {QStringLiteral("ready"), QStringLiteral("ready"), QString()};
        api::ApiClient client([] { return QStringLiteral("tok"); });
        const ForecastQuery filters = forecastQueryFilters(c, fullMode);
        const json::Object reply = fullMode ? run(fetchForecastView(client, filters, 2, 25, viewIndex))
                                            : run(fetchForecastSummary(client, filters, 2, 25));
        QVERIFY(reply.contains("horizons"));
        QVERIFY(!backend->requests().empty());
        const RecordedRequest &r = backend->requests().back();
        QCOMPARE(r.path, path);
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
        // The book key's ":" "&" "+" arrive as sent.
        if (viewIndex == 1)
            QCOMPARE(r.query.queryItemValue(QStringLiteral("book"), QUrl::FullyDecoded), QStringLiteral("macd:1h&long+x"));
        QStringList sent;
        for (const auto &[key, value] : r.query.queryItems(QUrl::FullyDecoded))
            sent.append(key);
        QCOMPARE(sent, keys);
        QCOMPARE(r.query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
    }

    void refusedViewFails()
    {
        backend->onJson("GET", QStringLiteral("/dashboard/market-forecast"), 403, R"({"detail":"Forbidden"})");
        api::ApiClient client([] { return QStringLiteral("tok"); });
        bool failed = false;
        try {
            run(fetchForecastView(client, {}, 1, 10, 0));
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
    }
};

QV_TEST_CLASS(ForecastLoadTest)
#include "forecast_load_test.moc"
