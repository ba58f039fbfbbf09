// The recorded SMC setups: the request, the long/short split in the reply's order, the scope
// and timeframe of the reply, the result texts, failures and retries by window, the side
// surviving reloads, a reply arriving after the list went away, and the view: only the ring while
// loading, the failure under the window selector, the cards with their rows, colours and chips.
#include "smc_rig.h"

#include "support/test_registry.h"

#include "settings/color_preferences.h"
#include "settings/widgets/bull_bear_summary_view.h"
#include "signals/smc/smc_setup_list_state.h"
#include "signals/smc/smc_setup_list_view.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/segmented_choice.h"

#include <QLabel>

#include <QTest>

using namespace testsupport;
using namespace smctest;

namespace {

QStringList symbolsOf(const std::vector<sig::SmcSetup> &setups)
{
    QStringList out;
    for (const sig::SmcSetup &s : setups)
        out << s.symbol;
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
        // Half away from zero on the exact decimal (printf rounds these ties to even).
        QTest::newRow("tie-up") << QByteArray("0.125") << QStringLiteral("+0.13R");
        QTest::newRow("tie-down") << QByteArray("-0.375") << QStringLiteral("-0.38R");
        QTest::newRow("text") << QByteArray("\"2.0\"") << QStringLiteral("—");
        QTest::newRow("null") << QByteArray("null") << QStringLiteral("—");
    }
    void resultTexts()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, shown);
        json::Object setup;
        setup["r_multiple"] = json::decode(value);
        QCOMPARE(sig::smcSetupResultText(sig::readSmcSetup(setup)), shown);
        QCOMPARE(sig::smcSetupResultText(sig::readSmcSetup(json::Object{})), QStringLiteral("—"));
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

    // The reader's null and type rules: texts of any scalar, the side only from a text, levels from
    // numbers or numeric texts; a `data` that is no list is malformed, a null one is empty.
    void readerRules_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("entry");
        QTest::newRow("texts and numbers")
            << QByteArray(R"({"data":[{"id":11,"direction":"LONG","limit_price":"101000.5"},7]})") << 1 << false << "11"
            << "LONG" << "101000.50";
        QTest::newRow("nulls") << QByteArray(R"({"data":[{"id":null,"direction":null,"limit_price":null}]})") << 1 << false
                               << "" << "" << "—";
        QTest::newRow("side not a text") << QByteArray(R"({"data":[{"id":"a","direction":1,"limit_price":100.5}]})") << 1
                                         << false << "a" << "" << "100.50";
        QTest::newRow("level not a number") << QByteArray(R"({"data":[{"limit_price":{"v":1}}]})") << 1 << false << ""
                                            << "" << "—";
        QTest::newRow("data null") << QByteArray(R"({"data":null})") << 0 << false << "" << "" << "";
        QTest::newRow("data not a list") << QByteArray(R"({"data":{"id":1}})") << 0 << true << "" << "" << "";
    }
    void readerRules()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, count);
        QFETCH(bool, malformed);
        QFETCH(QString, id);
        QFETCH(QString, direction);
        QFETCH(QString, entry);
        const sig::SmcSetupList read = sig::readSmcSetupListReply(json::decode(reply).as_object());
        QCOMPARE(int(read.setups.size()), count);
        QCOMPARE(read.malformed, malformed);
        if (read.setups.empty())
            return;
        QCOMPARE(read.setups[0].id, id);
        QCOMPARE(read.setups[0].direction, direction);
        QCOMPARE(numtext::formatPrice(read.setups[0].limitPrice), entry);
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

    // The view: the ring alone while loading, the failure under the selector and a retry by
    // window, then the cards: rows, colours and status chips; the company description.
    void listView()
    {
        rig->delayMs = 300;
        rig->setups = "not json";
        // Setup times in the user's zone, New York here.
        auth::SessionProfile profile = rig->session.profile();
        profile.timezone = QStringLiteral("America/New_York");
        rig->session.setProfile(profile);
        QWidget host;
        host.resize(700, 600);
        auto *view = new sig::SmcSetupListView(rig->api, [this] { return rig->timezone(); }, {}, &host);
        view->resize(640, 560);
        host.show();
        QTRY_VERIFY(isShown(view, QString::fromLatin1(sig::SmcSetupListView::kLoading)));
        QVERIFY(!findOrNull(view, QString::fromLatin1(sig::SmcSetupListView::kWindow)));
        QTRY_VERIFY(isShown(view, QString::fromLatin1(sig::SmcSetupListView::kFailed)));
        QCOMPARE(require<QLabel>(view, QString::fromLatin1(sig::SmcSetupListView::kFailed))->text(),
                 QStringLiteral("Could not load the setups."));
        rig->setups = QByteArray(FakeBackend::fixture(QStringLiteral("signals/smc_setups.json")))
                          .replace("\"scope\": \"personal\", \"timeframe\": \"15m\"", "\"scope\": \"company\", \"timeframe\": \"30m\"");
        auto *window = require<ui::SegmentedChoice>(view, QString::fromLatin1(sig::SmcSetupListView::kWindow));
        click(window->segments().at(0));
        QTRY_VERIFY(isShown(view, QString::fromLatin1(sig::SmcSetupListView::kLoading)));
        QVERIFY(!findOrNull(view, QString::fromLatin1(sig::SmcSetupListView::kWindow)));
        settings::BullBearSummaryView *summary = nullptr;
        QTRY_VERIFY((summary = view->findChild<settings::BullBearSummaryView *>()) != nullptr);
        QCOMPARE(rig->backend.requestsTo(QStringLiteral("/dashboard/smc/setups")).last().query.queryItemValue(QStringLiteral("window_days")),
                 QStringLiteral("1"));
        QCOMPARE(summary->params().aboutText,
                 QStringLiteral("Only setups generated by this company's 30m rule on its enabled company coins since the rule "
                                "was activated. Newest first. Results come from 5m candles."));
        QCOMPARE(summary->params().bullishLabel(int(summary->params().bullishCards.size())), QStringLiteral("Long setups (2)"));
        const settings::SummaryCoinCard &btc = summary->params().bullishCards.at(0);
        QCOMPARE(btc.symbol, QStringLiteral("BTCUSDT"));
        QCOMPARE(btc.detail, std::optional<QString>(QStringLiteral("15m")));
        QStringList values;
        for (const settings::SummaryStat &stat : btc.stats)
            values << stat.value;
        QCOMPARE(values, (QStringList{"2026-12-17 18:15", "101000.50", "100500.00", "102000.00", "+1.50R"}));
        QCOMPARE(summary->params().bearishCards.at(0).stats.at(0).value, QStringLiteral("2026-12-17 18:00"));
        QCOMPARE(btc.stats.at(4).color, settings::resolvedUpColor());
        // A text result reads as none; 0 reads 0.00R in the falling colour; no status is waiting.
        const settings::SummaryCoinCard &sol = summary->params().bullishCards.at(1);
        QCOMPARE(sol.stats.at(0).value, QStringLiteral("—"));
        QCOMPARE(sol.stats.at(4).value, QStringLiteral("—"));
        QCOMPARE(sol.stats.at(4).color, ui::theme().colors().onSurfaceVariant);
        const settings::SummaryCoinCard &ada = summary->params().bearishCards.at(1);
        QCOMPARE(ada.stats.at(4).value, QStringLiteral("0.00R"));
        QCOMPARE(ada.stats.at(4).color, settings::resolvedDownColor());
        auto *waiting = require<ui::InfoChip>(view, QStringLiteral("smc-setup-status:13"));
        QCOMPARE(waiting->label(), QStringLiteral("Waiting"));
        QCOMPARE(require<ui::InfoChip>(view, QStringLiteral("smc-setup-status:11"))->label(), QStringLiteral("Take profit"));
        QCOMPARE(require<ui::InfoChip>(view, QStringLiteral("smc-setup-status:11"))->color(), settings::resolvedUpColor());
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
