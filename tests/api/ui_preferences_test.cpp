#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/ui_preferences.h"
#include "core/endpoints.h"
#include "platform/test_doubles.h"

#include <QTest>

using namespace testsupport;

class UiPreferencesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    FakeBackend *backend = nullptr;

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>(sessionScreen(QSize(640, 480), false));
        backend = &f->backend;
        api::clearApiBaseUrlOverride();
    }

    void cleanup()
    {
        api::clearHooks();
        backend = nullptr;
        f.reset();
    }

    void readsTheValueMember_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("object") << QByteArray("{\"value\":{\"a\":1},\"updated\":5}") << QStringLiteral("{\"a\":1}");
        QTest::newRow("list") << QByteArray("{\"value\":[\"rsi\",\"macd\"]}") << QStringLiteral("[\"rsi\",\"macd\"]");
        QTest::newRow("absent") << QByteArray("{\"key\":\"k\"}") << QStringLiteral("null");
    }
    void readsTheValueMember()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        backend->onJson("GET", QStringLiteral("/users/me/ui-preferences/*"), 200, reply);
        api::ApiClient client([] { return QStringLiteral("tok-1"); });
        api::UiPreferencesApi prefs(client);
        const json::Value value = run(prefs.getUiPreference(QStringLiteral("dashboard.widget_settings")));
        QCOMPARE(QString::fromStdString(boost::json::serialize(value)), expected);
        const RecordedRequest &req = backend->requests().back();
        QCOMPARE(req.path, QStringLiteral("/users/me/ui-preferences/dashboard.widget_settings"));
        QCOMPARE(req.header("Authorization"), QByteArray("Bearer tok-1"));
    }

    void onlyStatus200Succeeds_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::newRow("get 201") << QByteArray("GET") << 201;
        QTest::newRow("get 404") << QByteArray("GET") << 404;
        QTest::newRow("put 204") << QByteArray("PUT") << 204;
        QTest::newRow("put 500") << QByteArray("PUT") << 500;
    }
    void onlyStatus200Succeeds()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        backend->onJson(method, QStringLiteral("/users/me/ui-preferences/*"), status, "{\"value\":1}");
        api::ApiClient client([] { return QStringLiteral("t"); });
        api::UiPreferencesApi prefs(client);
        bool threw = false;
        try {
            if (method == "GET")
                run(prefs.getUiPreference(QStringLiteral("k")));
            else
                run(prefs.putUiPreference(QStringLiteral("k"), json::Value(1)));
        } catch (const std::exception &) {
            threw = true;
        }
        QVERIFY(threw);
    }

    void putSendsTheValueObject()
    {
        backend->onJson("PUT", QStringLiteral("/users/me/ui-preferences/*"), 200, "{}");
        api::ApiClient client([] { return QStringLiteral("tok-2"); });
        api::UiPreferencesApi prefs(client);
        run(prefs.putUiPreference(QStringLiteral("price_action.indicator_shortcuts"), boost::json::array{"rsi", "ma"}));
        const RecordedRequest &req = backend->requests().back();
        QCOMPARE(req.method, QByteArray("PUT"));
        QCOMPARE(req.path, QStringLiteral("/users/me/ui-preferences/price_action.indicator_shortcuts"));
        QCOMPARE(req.header("Authorization"), QByteArray("Bearer tok-2"));
        QVERIFY(req.header("Content-Type").startsWith("application/json"));
        QCOMPARE(boost::json::parse(req.body.toStdString()), boost::json::parse("{\"value\":[\"rsi\",\"ma\"]}"));
    }
};

QV_TEST_CLASS(UiPreferencesTest)
#include "ui_preferences_test.moc"
