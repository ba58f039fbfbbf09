#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_error.h"
#include "auth/establish_session.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "trades/book/trade_update.h"
#include "trades/book/trades_api.h"
#include "ui/navigator.h"

#include <QTest>

using namespace testsupport;

Q_DECLARE_METATYPE(std::optional<trades::TargetProblem>)

namespace {

json::Object editorTrade(const QByteArray &text) { return json::decode(text).as_object(); }

} // namespace

class TradeEditorTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        shell::AppRoot *root = &f->showRoot();
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        run(auth::establishSession(f->context->session, start));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
        f->backend.clearRequests();
    }
    void cleanup() { f.reset(); }

    void sideChecks_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("sl");
        QTest::addColumn<QString>("tp");
        QTest::addColumn<std::optional<trades::TargetProblem>>("problem");
        using P = trades::TargetProblem;
        const std::optional<P> none;
        QTest::newRow("long sl at entry") << "LONG" << "100" << "110" << std::optional<P>(P::LongStopLossNotBelow);
        QTest::newRow("long passes") << "LONG" << "99.5" << "110" << none;
        QTest::newRow("long tp at entry") << "LONG" << "99.5" << "100" << std::optional<P>(P::LongTakeProfitNotAbove);
        QTest::newRow("short sl at entry") << "SHORT" << "100" << "90" << std::optional<P>(P::ShortStopLossNotAbove);
        QTest::newRow("short tp at entry") << "SHORT" << "101" << "100" << std::optional<P>(P::ShortTakeProfitNotBelow);
        QTest::newRow("short passes") << "SHORT" << "101" << "99" << none;
        QTest::newRow("empty sl passes") << "LONG" << "" << "100" << none;
        QTest::newRow("separators read") << "LONG" << "1,234.5" << "2000" << std::optional<P>(P::LongStopLossNotBelow);
        QTest::newRow("other direction") << "FLAT" << "100" << "100" << none;
    }
    void sideChecks()
    {
        QFETCH(QString, direction);
        QFETCH(QString, sl);
        QFETCH(QString, tp);
        QFETCH(std::optional<trades::TargetProblem>, problem);
        json::Object trade = editorTrade(R"({"id":3,"entry_price":"100","status":"open"})");
        trade["direction"] = json::str(direction);
        trades::TradeEditorValues values = trades::editorValuesOf(trade);
        values.stopLoss = sl;
        values.takeProfit = tp;
        QCOMPARE(trades::validateTradeTargets(trade, values), problem);
    }

    void confidenceStart_data()
    {
        QTest::addColumn<QByteArray>("trade");
        QTest::addColumn<int>("score");
        QTest::newRow("absent") << QByteArray("{}") << 80;
        QTest::newRow("not a number") << QByteArray("{\"confidence_score\":\"high\"}") << 80;
        QTest::newRow("half up") << QByteArray("{\"confidence_score\":72.5}") << 73;
        QTest::newRow("down") << QByteArray("{\"confidence_score\":\"72.4\"}") << 72;
    }
    void confidenceStart()
    {
        QFETCH(QByteArray, trade);
        QFETCH(int, score);
        QCOMPARE(trades::initialConfidenceScore(editorTrade(trade)), score);
    }

    // The PUT body, byte for byte, for a save and for a close.
    void updateBodies_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<bool>("company");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("save") << false << false << "/trading/strategy-trades/41"
                              << QByteArray(R"({"sl":"1234.5","tp":"70000","tp3":"72000","description":"Trail it","confidence_score":73})");
        QTest::newRow("close in company scope")
            << true << true << "/company/trading/strategy-trades/41"
            << QByteArray(R"({"sl":"1234.5","tp":"70000","tp3":"72000","description":"Trail it","confidence_score":73,)"
                          R"("status":"closed","exit_price":"68000.5","timezone":"Asia/Kuala_Lumpur","exit_reason":"manual"})");
    }
    void updateBodies()
    {
        QFETCH(bool, closing);
        QFETCH(bool, company);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        f->backend.onJson("PUT", path, 200, "{\"ok\":true}");
        const json::Object trade = editorTrade(R"({"id":41,"sl":65000,"tp":"70000.00","tp2":null,"tp3":72000,
            "description":"old","confidence_score":72.5,"status":"open"})");
        trades::TradeEditorValues values = trades::editorValuesOf(trade);
        QCOMPARE(values.takeProfit, QStringLiteral("70000"));
        QVERIFY(values.takeProfit2.isEmpty());
        values.stopLoss = QStringLiteral(" 1,234.5 ");
        values.description = QStringLiteral("  Trail it ");
        values.exitPrice = QStringLiteral("68,000.5");
        values.exitReason = QStringLiteral(" manual ");
        trades::TradesApi api(f->context->backend);
        run(api.updateStrategyTrade(trade, company,
                                    trades::tradeUpdateBody(values, closing, QStringLiteral("Asia/Kuala_Lumpur"))));
        const QList<RecordedRequest> sent = f->backend.requestsTo(path);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().body, body);
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer tk"));
    }

    void nonIntegerIdSendsNothing_data()
    {
        QTest::addColumn<QByteArray>("trade");
        QTest::newRow("absent") << QByteArray("{}");
        QTest::newRow("fraction") << QByteArray("{\"id\":4.5}");
        QTest::newRow("text") << QByteArray("{\"id\":\"4/../5\"}");
        QTest::newRow("null") << QByteArray("{\"id\":null}");
    }
    void nonIntegerIdSendsNothing()
    {
        QFETCH(QByteArray, trade);
        f->backend.onJson("PUT", QStringLiteral("/trading/strategy-trades/*"), 200, "{}");
        trades::TradesApi api(f->context->backend);
        bool failed = false;
        try {
            run(api.updateStrategyTrade(editorTrade(trade), false, trades::tradeUpdateBody({}, false, {})));
        } catch (const api::FormatError &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(f->backend.countOf(QStringLiteral("/trading/strategy-trades/*")), 0);
        for (const RecordedRequest &r : f->backend.requests())
            QVERIFY(r.method != "PUT");
    }

    void closedBodyDefaultsZone()
    {
        const json::Object body = trades::tradeUpdateBody({}, true, QString());
        QCOMPARE(json::encode(json::Value(body)),
                 QByteArray(R"({"sl":"","tp":"","confidence_score":80,"status":"closed","exit_price":"","timezone":"UTC"})"));
    }
};

QV_TEST_CLASS(TradeEditorTest)
#include "trade_editor_test.moc"
