/*
 * Checks how a daily PnL report is summed over its last N days, how the sums are written as text,
 * and how the dashboard card shows and masks them. The table tests push JSON text through the
 * report reader into the summary and compare it with literal figures. The widget tests sign in,
 * queue a canned report, install the loaders and read the preferences before building the card,
 * which draws its figures and mask from that page state.
 */
#include "../dashboard/dashboard_fixture.h"

#include "support/fake_backend.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/price_candles.h"
#include "dashboard/dashboard_loaders.h"
#include "dashboard/trends_info_card.h"
#include "l10n/catalogue.h"
#include "trades/pnl/pnl_amounts.h"
#include "trades/pnl/pnl_kinds.h"
#include "trades/pnl/todays_pnl_card.h"
#include "ui/theme.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/signed_value_color.h"
#include "widget_kit/widget_kinds.h"
#include "ui/widgets/painted_text.h"

#include <QLabel>
#include <QLayout>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <limits>

using namespace testsupport;
using dashboardtest::DashboardFixture;
using dashboardtest::Role;

namespace {

widget_kit::PnlReport pnlReport(const QByteArray &text) { return widget_kit::readPnlReportReply(json::decode(text).as_object()); }

} // namespace

class TodayPnlCardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signedAmounts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // The sign is chosen after rounding to two decimals: 0.004 and -0.004 both come out as
        // 0.00 with no sign, as plain zero does. 0.125 has an exact binary form, so its row tests
        // the half-up rule itself and not a representation error.
        QTest::newRow("zero") << 0.0 << "0.00";
        QTest::newRow("loss") << -12.5 << "-12.50";
        QTest::newRow("gain") << 3.0 << "+3.00";
        QTest::newRow("half up") << 0.125 << "+0.13";
        QTest::newRow("tiny gain") << 0.004 << "0.00";
        QTest::newRow("tiny loss") << -0.004 << "0.00";
        QTest::newRow("not finite (a ROI over a margin near 0)") << std::numeric_limits<double>::infinity() << "\u2014";
    }
    void signedAmounts()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(trades::formatSignedAmount(value), text);
    }

    // The windows end at the report's today: days without results count nothing, so a sparse
    // list never puts yesterday under today.
    void summaries_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("pnl");
        QTest::addColumn<QString>("roi");
        QTest::addColumn<int>("trades");
        const QByteArray sparse = FakeBackend::fixture(QStringLiteral("trades/pnl_report_sparse.json"));
        QTest::newRow("sparse: today has no result") << sparse << 1 << 0.0 << "0.00" << 0;
        QTest::newRow("sparse: 7 days, a repeated date replaced") << sparse << 7 << 15.0 << "+10.00" << 3;
        QTest::newRow("sparse: 30 days") << sparse << 30 << -5.5 << "-1.57" << 4;
        const QByteArray fiveDays = R"({"end":"2025-03-09","days":[{"date":"2025-03-05","pnl":1,"margin":10},
            {"date":"2025-03-06","pnl":"15.5","margin":"10"},{"date":"2025-03-07","pnl":"n/a","margin":10},
            {"date":"2025-03-08","pnl":-2},{"date":"2025-03-09","pnl":3,"margin":0,"trades":2}]})";
        // A margin of 0 gives an ROI of 0.00, with no division, though the day has a PnL of 3.
        QTest::newRow("every day listed: today") << fiveDays << 1 << 3.0 << "0.00" << 2;
        // The five days add up to 1 + 15.5 + 0 - 2 + 3 = 17.5, with number texts read and "n/a"
        // counted as 0. The margins are 10 + 10 + 10 = 30, because the "n/a" day keeps its margin
        // and a missing one adds nothing. ROI comes from the totals, 17.5 / 30 = 58.33%, and not
        // from an average of daily rates.
        QTest::newRow("every day listed: 7 days sum all five") << fiveDays << 7 << 17.5 << "+58.33" << 2;
        QTest::newRow("every day listed: 30 days") << fiveDays << 30 << 17.5 << "+58.33" << 2;
        const QByteArray undated = R"({"days":[{"pnl":1,"margin":-5},{"pnl":2},{"pnl":4,"trades":1}]})";
        // Without dates the window is counted in entries from the end of the list: two entries
        // give 2 + 4 = 6. Their margins are missing, so ROI is 0.00, and the first entry with its
        // margin of -5 stays outside.
        QTest::newRow("no today or end: the last entries") << undated << 2 << 6.0 << "0.00" << 1;
        QTest::newRow("no days") << QByteArray("{}") << 7 << 0.0 << "0.00" << 0;
        QTest::newRow("days not a list") << QByteArray(R"({"today":"2025-03-09","days":{"pnl":4}})") << 7 << 0.0 << "0.00" << 0;
        const QByteArray mixed = R"({"today":" 2025-03-09 ","end":"2025-03-01","days":["skipped",{"date":"09-03-2025","pnl":50},
            {"date":"2025-03-09","pnl":"2","margin":"4","trades":"2.9"},{"date":"2025-03-08","pnl":1,"trades":null}]})";
        // The padded "today" is trimmed and wins over "end". The bare string and the day-first
        // date are dropped, so the 50 is not counted. What remains is 2 + 1 = 3 over a margin of
        // 4, which is 75%. The trade count "2.9" is cut to 2 and null adds 0.
        QTest::newRow("today before end, texts read, odd entries left out") << mixed << 2 << 3.0 << "+75.00" << 2;
    }
    void summaries()
    {
        QFETCH(QByteArray, report);
        QFETCH(int, days);
        QFETCH(double, pnl);
        QFETCH(QString, roi);
        QFETCH(int, trades);
        const trades::PnlWindowSummary s = trades::summarizeRecentDays(pnlReport(report), days);
        QCOMPARE(s.pnl, pnl);
        QCOMPARE(trades::formatSignedAmount(s.roiPercent), roi);
        QCOMPARE(s.trades, trades);
    }

    // On the dashboard: the report's figures, the mask, and the mask read back after a restart.
    void showsMasksAndRemembers()
    {
        DashboardFixture f;
        f.signIn(Role::Admin);
        f.backend.onJson("GET", QStringLiteral("/trading/pnl-report"), 200,
                         FakeBackend::fixture(QStringLiteral("trades/pnl_report_sparse.json")));
        api::PriceCandlesApi candles{f.client};
        widget_kit::WidgetKinds kinds;
        trades::registerPnlKinds(kinds, trades::PnlServices{&f.session, &f.client});
        auto openCard = [&] {
            dashboard::DashboardPageState &state = f.makeState();
            // The loaders are installed before the report hook is run, and the preferences are
            // read before the card exists, so a mask saved earlier already holds when the card is
            // built.
            dashboard::DashboardLoaders::install(state, candles);
            run(state.loadDashboardPreferences());
            state.setTrendsInfoView(QStringLiteral("pnl"));
            run(state.hooks().loadDailyPnlReport());
            auto *card = new dashboard::TrendsInfoCard(state, kinds, {}, f.window.get());
            f.window->layout()->addWidget(card);
            card->show();
            return card;
        };
        QWidget *window = f.window.get();
        f.window->resize(600, 420);
        dashboard::TrendsInfoCard *host = openCard();
        QTRY_VERIFY(isShown(window, QString::fromLatin1(trades::TodaysPnlCard::kCard)));
        const QString pnlQuery = f.backend.requestsTo(QStringLiteral("/trading/pnl-report")).last().query.toString();
        QVERIFY(pnlQuery.contains(QStringLiteral("days=30")));
        // A figure may be a painted text or a label, so both kinds are tried under the key. The
        // lookup runs on every call, which keeps it valid after the card has been replaced.
        auto text = [window](const char *key) -> QString {
            if (auto *figure = findOrNull<ui::PaintedText>(window, QString::fromLatin1(key)))
                return figure->text();
            return require<QLabel>(window, QString::fromLatin1(key))->text();
        };
        QCOMPARE(text(trades::TodaysPnlCard::kValue), QStringLiteral("0.00 USDT"));
        QCOMPARE(text(trades::TodaysPnlCard::kLine), QString::fromUtf8("ROI 0.00%  ·  Trades 0"));
        QCOMPARE(text(trades::TodaysPnlCard::kSevenDayValue), QStringLiteral("+15.00 USDT"));
        QCOMPARE(text(trades::TodaysPnlCard::kSevenDayRoi), QStringLiteral("+10.00%"));
        QCOMPARE(text(trades::TodaysPnlCard::kThirtyDayValue), QStringLiteral("-5.50 USDT"));
        QCOMPARE(require<ui::PaintedText>(window, trades::TodaysPnlCard::kThirtyDayValue)->effectiveColor(),
                 widget_kit::signedDownColor());
        QCOMPARE(require<ui::PaintedText>(window, trades::TodaysPnlCard::kSevenDayValue)->effectiveColor(),
                 widget_kit::signedUpColor());
        QCOMPARE(require<ui::PaintedText>(window, trades::TodaysPnlCard::kValue)->effectiveColor(),
                 ui::theme().colors().onSurfaceVariant);
        saveScreenshotAndMalay(window, QStringLiteral("todays_pnl_card_shown"));

        // The card and "View report" open the same report over the dashboard body.
        for (const char *key : {"todays_pnl_card_tap", trades::TodaysPnlCard::kViewReport}) {
            // Closing the detail page first makes each pass prove its own click; otherwise the
            // page left by the first key would satisfy the second.
            f.state->showDetailPage(nullptr);
            QVERIFY(!f.state->detailPage());
            click(require<QWidget>(window, QString::fromLatin1(key)));
            QVERIFY(f.state->detailPage());
            QCOMPARE(f.state->detailPage()->kind, QStringLiteral("daily_report"));
            std::unique_ptr<QWidget> embedded(f.state->detailPage()->buildEmbedded({}, {}));
            QVERIFY(qobject_cast<trades::DailyPnlReportScreen *>(embedded.get()));
        }
        f.state->showDetailPage(nullptr);

        auto *eye = require<QToolButton>(window, trades::TodaysPnlCard::kEye);
        QCOMPARE(eye->toolTip(), QStringLiteral("Hide Total PnL"));
        // A click on the eye must change the mask and not count as a tap on the card, so the
        // detail page has to stay closed.
        click(eye);
        QVERIFY(!f.state->detailPage());
        for (const char *key : {trades::TodaysPnlCard::kValue, trades::TodaysPnlCard::kLine, trades::TodaysPnlCard::kSevenDayValue,
                                trades::TodaysPnlCard::kSevenDayRoi, trades::TodaysPnlCard::kThirtyDayValue,
                                trades::TodaysPnlCard::kThirtyDayRoi})
            QCOMPARE(text(key), QStringLiteral("****"));
        QCOMPARE(eye->toolTip(), QStringLiteral("Show Total PnL"));
        // The optional must hold false, which differs from an empty one: the choice was written
        // under the user's own key, not just left unset.
        QCOMPARE(f.prefs().getBool(f.state->userScopedPrefKey(QStringLiteral("dashboard_show_total_pnl"))), std::optional<bool>(false));
        saveScreenshotAndMalay(window, QStringLiteral("todays_pnl_card_masked"));

        // A restart reads the mask back.
        delete host;
        f.prefs().reload();
        host = openCard();
        QTRY_VERIFY(isShown(window, QString::fromLatin1(trades::TodaysPnlCard::kCard)));
        QVERIFY(!f.state->showTotalPnl());
        QCOMPARE(text(trades::TodaysPnlCard::kValue), QStringLiteral("****"));
        // Locals are destroyed in reverse order, so f and its window outlive kinds and candles.
        // Deleting the card here keeps it from outliving the objects it was built with.
        delete host;
    }

    // The Trends Info view tabs follow a language switch; the focused tab keeps the focus.
    void tabsFollowTheLanguage()
    {
        DashboardFixture f;
        f.signIn(Role::Admin);
        f.backend.onJson("GET", QStringLiteral("/trading/pnl-report"), 200,
                         FakeBackend::fixture(QStringLiteral("trades/pnl_report_sparse.json")));
        api::PriceCandlesApi candles{f.client};
        widget_kit::WidgetKinds kinds;
        trades::registerPnlKinds(kinds, trades::PnlServices{&f.session, &f.client});
        dashboard::DashboardPageState &state = f.makeState();
        dashboard::DashboardLoaders::install(state, candles);
        run(state.loadDashboardPreferences());
        state.setTrendsInfoView(QStringLiteral("pnl"));
        auto *host = new dashboard::TrendsInfoCard(state, kinds, {}, f.window.get());
        f.window->layout()->addWidget(host);
        host->show();
        QTRY_VERIFY(host->tabs() && host->tabs()->isVisible());
        const auto titles = [host] {
            QStringList out;
            for (const ui::SegmentButton *b : host->tabs()->segments())
                out << b->option().label;
            return out;
        };
        QCOMPARE(titles(), (QStringList{"Trends Info", "Open Trades (Simulated)", "Today's PnL"}));
        // A widget reports hasFocus() only while its window is active, so activation comes before
        // setFocus().
        QVERIFY(activateWindowOf(host));
        host->tabs()->segments().at(2)->setFocus();
        QTRY_VERIFY(host->tabs()->segments().at(2)->hasFocus());
        // The catalogue is shared by the whole process and a failed QCOMPARE returns early, so the
        // guard restores English for later tests on each way out. It is set before the first
        // switch.
        const auto english = qScopeGuard([] { l10n::CurrentCatalogue::instance().setLocale(u"en"); });
        l10n::CurrentCatalogue::instance().setLocale(u"ms");
        QCOMPARE(titles(), (QStringList{"Maklumat Trend", "Dagangan Terbuka (Simulasi)", "Untung Rugi Hari Ini"}));
        QVERIFY(host->tabs()->segments().at(2)->hasFocus());
        l10n::CurrentCatalogue::instance().setLocale(u"zh");
        QCOMPARE(titles(), (QStringList{"趋势信息", "未平仓交易（模拟）", "今日盈亏"}));
        delete host;
    }
};

QV_TEST_CLASS(TodayPnlCardTest)
#include "todays_pnl_card_test.moc"
