// The recorded SMC setups: the request, the long/short split in the reply's order, the scope
// and timeframe of the reply, the result texts, failures and retries by window, the side
// surviving reloads and a reply arriving after the list went away.
#include "smc_rig.h"

#include "support/test_registry.h"

#include "signals/smc/smc_setup_list_state.h"

#include <QTest>

using namespace testsupport;
using namespace smctest;

namespace {

QStringList symbolsOf(const std::vector<json::Object> &setups)
{
    QStringList out;
    for (const json::Object &s : setups)
        out << json::stringOr(json::Value(s), QStringLiteral("symbol"));
    return out;
}

} // namespace

class SmcSetupListTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SmcRig> rig;
    std::unique_ptr<sig::SmcSetupListState> list;

    void makeList()
    {
        list = std::make_unique<sig::SmcSetupListState>(rig->api, [this] { return rig->timezone(); });
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<SmcRig>();
        rig->signIn();
        makeList();
    }
    void cleanup()
    {
        list.reset();
        rig.reset();
    }

    // Long and short in the reply's order; a third direction and non-objects appear nowhere.
    void splitsBySide()
    {
        run(list->load());
        const RecordedRequest request = rig->backend.requestsTo(QStringLiteral("/dashboard/smc/setups")).first();
        QCOMPARE(request.query.queryItemValue(QStringLiteral("window_days")), QStringLiteral("7"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("timezone"), QUrl::FullyDecoded), QStringLiteral("Asia/Kuala_Lumpur"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-smc"));
        QCOMPARE(list->setups()->size(), size_t(5));
        QCOMPARE(symbolsOf(list->setupsOf(QStringLiteral("LONG"))), QStringList({"BTCUSDT", "SOLUSDT"}));
        QCOMPARE(symbolsOf(list->setupsOf(QStringLiteral("SHORT"))), QStringList({"ETHUSDT", "ADAUSDT"}));
        QVERIFY(!list->companyScope());
        QCOMPARE(list->timeframe(), QStringLiteral("15m"));
    }

    void resultTexts_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("gain") << QByteArray("1.5") << QStringLiteral("+1.50R");
        QTest::newRow("loss") << QByteArray("-1") << QStringLiteral("-1.00R");
        QTest::newRow("zero") << QByteArray("0") << QStringLiteral("0.00R");
        QTest::newRow("text") << QByteArray("\"2.0\"") << QStringLiteral("—");
        QTest::newRow("null") << QByteArray("null") << QStringLiteral("—");
    }
    void resultTexts()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, shown);
        json::Object setup;
        setup["r_multiple"] = json::decode(value);
        QCOMPARE(sig::smcSetupResultText(setup), shown);
        QCOMPARE(sig::smcSetupResultText(json::Object{}), QStringLiteral("—"));
    }

    // Scope only when exactly "company"; timeframe from the reply, "15m" when absent; no data, no setups.
    void replyShapes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("company");
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<int>("count");
        QTest::newRow("company 30m") << QByteArray(R"({"scope":"company","timeframe":"30m","data":[{"direction":"LONG"}]})") << true << "30m" << 1;
        QTest::newRow("no data") << QByteArray(R"({"scope":"personal"})") << false << "15m" << 0;
        QTest::newRow("Company") << QByteArray(R"({"scope":"Company","data":{"x":1}})") << false << "15m" << 0;
    }
    void replyShapes()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, company);
        QFETCH(QString, timeframe);
        QFETCH(int, count);
        rig->setups = reply;
        run(list->load());
        QCOMPARE(list->companyScope(), company);
        QCOMPARE(list->timeframe(), timeframe);
        QCOMPARE(int(list->setups()->size()), count);
    }

    // A failure shows under the selector; choosing a window retries it; the side is kept.
    void failureRetryAndSide()
    {
        rig->setups = "not json";
        list->setSide(QStringLiteral("BEARISH"));
        run(list->load());
        QVERIFY(list->failed());
        QVERIFY(!list->setups());
        rig->setups = FakeBackend::fixture(QStringLiteral("signals/smc_setups.json"));
        auto choosing = list->chooseWindow(30);
        QVERIFY(list->loading());
        run(std::move(choosing));
        QVERIFY(!list->failed());
        QCOMPARE(rig->backend.requestsTo(QStringLiteral("/dashboard/smc/setups")).last().query.queryItemValue(QStringLiteral("window_days")),
                 QStringLiteral("30"));
        QCOMPARE(list->side(), QStringLiteral("BEARISH"));
    }

    // A list that went away during its request is left alone by the reply.
    void goneDuringLoad()
    {
        rig->delayMs = 200;
        auto loading = list->load();
        list.reset();
        run(std::move(loading));
        QVERIFY(rig->backend.countOf(QStringLiteral("/dashboard/smc/setups")) == 1);
    }

    void withoutTokenNothing()
    {
        rig->session.setToken(QString());
        run(list->load());
        QVERIFY(rig->backend.requests().empty());
    }
};

QV_TEST_CLASS(SmcSetupListTest)
#include "smc_setup_list_test.moc"
