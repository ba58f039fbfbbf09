#include "support/test_registry.h"

#include "api/api_client.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "signals/intelligence/scanner_alert_rules.h"
#include "signals/signals_api.h"
#include "support/fake_backend.h"

#include <QTest>

#include <map>

using sig::ScannerAlertRuleDraft;
using testsupport::FakeBackend;
using testsupport::FakeResponse;
using testsupport::RecordedRequest;

namespace {

const QString kRulesPath = QStringLiteral("/dashboard/scanner-intelligence/alert-rules");

// The backend's rules of the signed-in user: a POST stores the body under the next id, a DELETE
// removes the id; every call answers 500 while `failing` is set. The bodies are kept as sent.
struct RuleStore {
    std::map<qint64, json::Object> rules;
    qint64 nextId = 1;
    bool failing = false;
    QList<QByteArray> posted;

    void serve(FakeBackend &backend)
    {
        backend.onHandler("GET", kRulesPath, [this](const RecordedRequest &) {
            if (failing)
                return FakeResponse::json(500, R"({"detail":"rules unavailable"})");
            json::Array data;
            for (const auto &[id, rule] : rules)
                data.push_back(rule);
            data.push_back(json::Value("not a rule"));
            json::Object reply;
            reply["data"] = data;
            return FakeResponse::json(200, json::encode(json::Value(reply)));
        });
        backend.onHandler("POST", kRulesPath, [this](const RecordedRequest &r) {
            if (failing)
                return FakeResponse::json(500, R"({"detail":"rules unavailable"})");
            posted.append(r.body);
            json::Object rule = json::decode(r.body).as_object();
            rule["id"] = nextId;
            rules[nextId++] = rule;
            return FakeResponse::json(200, json::encode(json::Value(rule)));
        });
        backend.onHandler("DELETE", kRulesPath + "/*", [this](const RecordedRequest &r) {
            if (failing)
                return FakeResponse::json(500, R"({"detail":"rules unavailable"})");
            rules.erase(r.path.section(QLatin1Char('/'), -1).toLongLong());
            return FakeResponse::json(200, R"({"ok":true})");
        });
    }
};

// Whether the call fails; awaited on the event loop.
template<typename T>
bool failsOnLoop(QCoro::Task<T> task)
{
    auto ended = std::make_shared<int>(0);  // 1: done, 2: failed
    [](QCoro::Task<T> t, std::shared_ptr<int> out) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
            *out = 1;
        } catch (const std::exception &) {
            *out = 2;
        }
    }(std::move(task), ended);
    QTest::qWaitFor([&] { return *ended != 0; }, 10000);
    return *ended == 2;
}

struct RulesRig {
    FakeBackend backend;
    QString token = QStringLiteral("tok-7");
    api::ApiClient client{[this] { return token; }};
    sig::SignalsApi api{client, [] { return QString(); }};
    RuleStore store;

    bool start()
    {
        if (!backend.start())
            return false;
        endpoints::setTestOverride(endpoints::Service::Backend, backend.baseUrl());
        store.serve(backend);
        return true;
    }
    ~RulesRig() { endpoints::clearTestOverrides(); }
    QList<qint64> listedIds(const QString &timezone = {})
    {
        QList<qint64> ids;
        for (const json::Object &rule : QCoro::waitFor(api.fetchAlertRules(timezone)))
            ids.append(sig::alertRuleId(rule));
        return ids;
    }
};

} // namespace

class ScannerAlertRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Add, list and delete against the store: the body's members in order with nulls, the bearer
    // token on every call, the time zone only when there is one.
    void rulesRoundTrip()
    {
        RulesRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.listedIds(QStringLiteral("Asia/Kuala_Lumpur")).isEmpty());

        ScannerAlertRuleDraft any;
        any.symbol = QStringLiteral("BTCUSDT");
        any.cooldownMinutes = 42.5;
        QCoro::waitFor(rig.api.createAlertRule(any.body()));
        ScannerAlertRuleDraft set = any;
        set.symbol = QStringLiteral("ETHUSDT");
        set.timeframe = QStringLiteral("4h");
        set.conditionType = QStringLiteral("early_warning");
        set.direction = QStringLiteral("SHORT");
        set.minConfidence = 85;
        set.cooldownMinutes = 240;
        QCoro::waitFor(rig.api.createAlertRule(set.body()));
        QCOMPARE(rig.store.posted,
                 (QList<QByteArray>{R"({"symbol":"BTCUSDT","timeframe":null,"condition_type":"confirmed_breakout",)"
                                    R"("direction":null,"min_confidence":7E1,"cooldown_minutes":43,"enabled":true})",
                                    R"({"symbol":"ETHUSDT","timeframe":"4h","condition_type":"early_warning",)"
                                    R"("direction":"SHORT","min_confidence":8.5E1,"cooldown_minutes":240,"enabled":true})"}));
        QCOMPARE(rig.listedIds(), (QList<qint64>{1, 2}));

        QCoro::waitFor(rig.api.deleteAlertRule(1));
        QCOMPARE(rig.listedIds(), QList<qint64>{2});

        const QList<RecordedRequest> sent = rig.backend.requestsTo(kRulesPath);
        QVERIFY(!sent.isEmpty());
        for (const RecordedRequest &r : rig.backend.requests())
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-7"));
        QCOMPARE(sent.first().query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded), QStringLiteral("Asia/Kuala_Lumpur"));
        QVERIFY(!sent.last().query.hasQueryItem(QStringLiteral("timezone")));
        QCOMPARE(rig.backend.requestsTo(kRulesPath + "/1").first().method, QByteArray("DELETE"));
    }

    // Every call fails on a status other than 200, and the store keeps its rules.
    void failuresAreThrown()
    {
        RulesRig rig;
        QVERIFY(rig.start());
        ScannerAlertRuleDraft draft;
        draft.symbol = QStringLiteral("BTCUSDT");
        QCoro::waitFor(rig.api.createAlertRule(draft.body()));
        rig.store.failing = true;
        QVERIFY(failsOnLoop(rig.api.fetchAlertRules({})));
        QVERIFY(failsOnLoop(rig.api.createAlertRule(draft.body())));
        QVERIFY(failsOnLoop(rig.api.deleteAlertRule(1)));
        rig.store.failing = false;
        QCOMPARE(rig.listedIds(), QList<qint64>{1});
    }

    // What a delete sends for the id as received, and the row values shown as the backend sent them.
    void ruleValues_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("confidence");
        QTest::addColumn<QString>("timeframe");
        QTest::newRow("plain") << QByteArray(R"({"id":12,"min_confidence":70.0,"timeframe":"1h"})") << qint64(12) << "70.0"
                               << "1h";
        QTest::newRow("numeric text id") << QByteArray(R"({"id":"12","min_confidence":72.5})") << qint64(12) << "72.5" << "";
        QTest::newRow("unreadable id") << QByteArray(R"({"id":"r-12","min_confidence":70,"timeframe":null})") << qint64(0)
                                       << "70" << "";
        QTest::newRow("no id") << QByteArray(R"({})") << qint64(0) << "" << "";
    }
    void ruleValues()
    {
        QFETCH(QByteArray, rule);
        QFETCH(qint64, id);
        QFETCH(QString, confidence);
        QFETCH(QString, timeframe);
        const json::Object object = json::decode(rule).as_object();
        QCOMPARE(sig::alertRuleId(object), id);
        QCOMPARE(sig::alertRuleValueText(object, "min_confidence"), confidence);
        QCOMPARE(sig::alertRuleValueText(object, "timeframe"), timeframe);
    }

    void deleteOfUnreadableIdSendsZero()
    {
        RulesRig rig;
        QVERIFY(rig.start());
        const json::Object rule = json::decode(R"({"id":"r-12"})").as_object();
        QCoro::waitFor(rig.api.deleteAlertRule(sig::alertRuleId(rule)));
        QCOMPARE(rig.backend.countOf(kRulesPath + "/0"), 1);
    }

    void sliderSteps_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("snapped");
        QTest::newRow("confidence 72") << 72.0 << 0.0 << 100.0 << 70.0;
        QTest::newRow("confidence 73") << 73.0 << 0.0 << 100.0 << 75.0;
        QTest::newRow("confidence -3") << -3.0 << 0.0 << 100.0 << 0.0;
        QTest::newRow("confidence 101") << 101.0 << 0.0 << 100.0 << 100.0;
        QTest::newRow("cooldown 1") << 1.0 << 5.0 << 240.0 << 5.0;
        QTest::newRow("cooldown 33") << 33.0 << 5.0 << 240.0 << 35.0;
        QTest::newRow("cooldown 999") << 999.0 << 5.0 << 240.0 << 240.0;
        QTest::newRow("nan") << qQNaN() << 5.0 << 240.0 << 5.0;
    }
    void sliderSteps()
    {
        QFETCH(double, value);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, snapped);
        QCOMPARE(sig::snapAlertRuleValue(value, min, max), snapped);
    }

    // The form's start: no offered coin, no form; else the page's coin (or the first offered) and
    // timeframe, confirmed breakouts, any direction, 70 and 30 minutes.
    void formStart()
    {
        QVERIFY(!sig::initialAlertRuleDraft({}, QStringLiteral("BTCUSDT"), QStringLiteral("1h")));
        const auto first = sig::initialAlertRuleDraft({QStringLiteral("ETHUSDT"), QStringLiteral("BTCUSDT")}, std::nullopt,
                                                      std::nullopt);
        QVERIFY(first);
        QCOMPARE(first->symbol, QStringLiteral("ETHUSDT"));
        QVERIFY(!first->timeframe && !first->direction);
        QCOMPARE(first->conditionType, QStringLiteral("confirmed_breakout"));
        QCOMPARE(first->minConfidence, 70.0);
        QCOMPARE(first->cooldownMinutes, 30.0);
        const auto page = sig::initialAlertRuleDraft({QStringLiteral("ETHUSDT")}, QStringLiteral("SOLUSDT"),
                                                     QStringLiteral("15m"));
        QCOMPARE(page->symbol, QStringLiteral("SOLUSDT"));
        QCOMPARE(page->timeframe, std::optional<QString>(QStringLiteral("15m")));
    }
};

QV_TEST_CLASS(ScannerAlertRulesTest)
#include "scanner_alert_rules_test.moc"
