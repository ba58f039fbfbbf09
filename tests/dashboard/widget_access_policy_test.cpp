/*
 * Checks which dashboard sections and views a company member may see, from the backend's reply to
 * the rules in force. A reply is parsed first and then applied to the policy, which signals the
 * change and answers the questions about sections and views. Fetched rules are tied to a key made
 * of workspace id and workspace revision, such as 7:0; the same key is not fetched twice unless
 * forced, and a new key clears the old rules before its reply is in. The tests call the policy
 * directly or go through the page state, which works out the key itself.
 */
#include "dashboard_fixture.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include <QSignalSpy>
#include <QTest>

using namespace testsupport;
using namespace dashboardtest;
using dashboard::WidgetAccessPolicy;

namespace {

const QString kCompanyDashboard = QStringLiteral("/company/dashboard");

// The text must be a JSON object at the top level; what lies inside may be malformed, which the
// rows below make use of.
json::Object replyOf(const QByteArray &text) { return json::decode(text).as_object(); }

} // namespace

class WidgetAccessPolicyTest : public QObject {
    Q_OBJECT
    std::unique_ptr<DashboardFixture> f;

    // Hands the task on without awaiting it, so a test can run it to the end at once or keep it
    // while something else happens.
    QCoro::Task<void> refresh(const QString &key, bool force = false)
    {
        return f->policy.refreshDashboardRestriction(f->client, force, key);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<DashboardFixture>();
        // Gives the session the token tok-dash and the workspace whose key is 7:0, on which the
        // tests below rely.
        f->signIn(Role::CompanyMember);
    }
    void cleanup() { f.reset(); }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<QStringList>("allowedSections");  // of: market_pulse, trends_info, scanner_intelligence
        QTest::addColumn<QStringList>("allowedViews");     // of: market_pulse.pulse, market_pulse.macd, trends_info.open_trades

        // A section that is listed allows only the views it names: pulse is allowed, macd is not.
        QTest::newRow("one section, one view")
            << QByteArray("{\"restricted\": true, \"sections\": {\"market_pulse\": [\"pulse\"]}}") << true
            << QStringList{"market_pulse"} << QStringList{"market_pulse.pulse"};
        // The text "true" is not the boolean, so the list of sections is ignored and everything is
        // allowed.
        QTest::newRow("only the boolean true restricts")
            << QByteArray("{\"restricted\": \"true\", \"sections\": {\"market_pulse\": []}}") << false
            << QStringList{"market_pulse", "trends_info", "scanner_intelligence"}
            << QStringList{"market_pulse.pulse", "market_pulse.macd", "trends_info.open_trades"};
        QTest::newRow("restricted absent") << QByteArray("{\"sections\": {}}") << false
                                           << QStringList{"market_pulse", "trends_info", "scanner_intelligence"}
                                           << QStringList{"market_pulse.pulse", "market_pulse.macd", "trends_info.open_trades"};
        // An empty list keeps the section itself visible but allows none of its views.
        QTest::newRow("a section with no views")
            << QByteArray("{\"restricted\": true, \"sections\": {\"trends_info\": []}}") << true
            << QStringList{"trends_info"} << QStringList{};
        // A section whose value is not a list counts as one without views, and the number 7 is
        // skipped while macd beside it still counts.
        QTest::newRow("a view list that is not a list")
            << QByteArray("{\"restricted\": true, \"sections\": {\"trends_info\": \"open_trades\", \"market_pulse\": [\"macd\", 7]}}")
            << true << QStringList{"market_pulse", "trends_info"} << QStringList{"market_pulse.macd"};
        // With restricted set, an unreadable sections value allows none of the sections checked
        // rather than all of them.
        QTest::newRow("sections not an object") << QByteArray("{\"restricted\": true, \"sections\": [\"market_pulse\"]}")
                                                << true << QStringList{} << QStringList{};
    }
    void reading()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, allowedSections);
        QFETCH(QStringList, allowedViews);
        QSignalSpy spy(&f->policy, &ui::Notifier::changed);
        f->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(replyOf(reply)));
        // Applying a reply signals exactly once, also when the reply restricts nothing.
        QCOMPARE(spy.size(), 1);
        QTEST(f->policy.restricted(), "restricted");
        // The overview stays allowed in each row, even where every section tested below is closed.
        QVERIFY(f->policy.widgetAccessAllowsSection(QStringLiteral("overview")));
        for (const QString &section : {QStringLiteral("market_pulse"), QStringLiteral("trends_info"), QStringLiteral("scanner_intelligence")})
            QCOMPARE(f->policy.widgetAccessAllowsSection(section), allowedSections.contains(section));
        for (const QString &view : {QStringLiteral("market_pulse.pulse"), QStringLiteral("market_pulse.macd"),
                                    QStringLiteral("trends_info.open_trades")}) {
            // The data writes a view as section.view, so market_pulse.macd is asked for as the
            // view macd in the section market_pulse.
            const QStringList parts = view.split(QLatin1Char('.'));
            // Names the view in the failure message, since the line alone would not tell which
            // pass of the loop failed.
            QVERIFY2(f->policy.widgetAccessAllowsView(parts[0], parts[1]) == allowedViews.contains(view), qPrintable(view));
        }
    }

    void refreshFetchesOncePerWorkspace()
    {
        f->backend.onJson("GET", kCompanyDashboard, 200, "{\"restricted\": true, \"sections\": {\"market_pulse\": [\"pulse\"]}}");
        run(refresh(QStringLiteral("7:0")));
        QCOMPARE(f->backend.countOf(kCompanyDashboard), 1);
        QCOMPARE(f->backend.requestsTo(kCompanyDashboard).first().header("Authorization"), QByteArray("Bearer tok-dash"));
        QVERIFY(f->policy.restricted());
        // The key is kept with the rules; the next refresh compares against it.
        QCOMPARE(f->policy.policyKey(), std::optional<QString>(QStringLiteral("7:0")));
        // The same workspace again: nothing is fetched unless forced.
        run(refresh(QStringLiteral("7:0")));
        QCOMPARE(f->backend.countOf(kCompanyDashboard), 1);
        // Replaces the earlier answer, so the rules can only change if a second request is really
        // made.
        f->backend.onJson("GET", kCompanyDashboard, 200, "{\"restricted\": false}");
        run(refresh(QStringLiteral("7:0"), true));
        QCOMPARE(f->backend.countOf(kCompanyDashboard), 2);
        QVERIFY(!f->policy.restricted());
    }

    void noTokenNoFetch()
    {
        // Puts rules in force without a fetch, so that a refresh which wrongly reset them would
        // show at the end.
        f->policy.applyDashboardRestriction(dashboard::readDashboardRestrictionReply(replyOf("{\"restricted\": true, \"sections\": {}}")));
        f->session.setToken(QString());  // an empty token
        // Both a new key and force would call for a fetch; the empty token alone has to prevent
        // it.
        run(refresh(QStringLiteral("7:1"), true));
        // Signed out: the session has no token at all.
        f->session.setToken(std::nullopt);
        dashboard::DashboardPageState &state = f->makeState();
        run(state.refreshWidgetAccess(true));
        QCOMPARE(f->backend.countOf(kCompanyDashboard), 0);
        QVERIFY(f->policy.restricted());
        // Rules that are applied directly bring no key, and a refresh without a token must not
        // store one.
        QVERIFY(!f->policy.policyKey());
    }

    void workspaceChangeMidFetch()
    {
        // The first workspace's reply is slow; the user switches meanwhile.
        int served = 0;
        // Replies are told apart by arrival: the first request gets the market_pulse rules after
        // 300 ms, the second the trends_info rules at once.
        f->backend.onHandler("GET", kCompanyDashboard, [&served](const RecordedRequest &) {
            FakeResponse response = FakeResponse::json(
                200, ++served == 1 ? "{\"restricted\": true, \"sections\": {\"market_pulse\": []}}"
                                   : "{\"restricted\": true, \"sections\": {\"trends_info\": [\"records\"]}}");
            response.delayMs = served == 1 ? 300 : 0;
            return response;
        });
        // The task starts running when it is called and stops at its first wait, so the request
        // goes out although run is not used yet.
        auto first = refresh(QStringLiteral("7:0"));
        QVERIFY(f->backend.waitForRequest(kCompanyDashboard, 1));
        // While the reply loads everything is allowed.
        QVERIFY(!f->policy.restricted());
        QVERIFY(f->policy.widgetAccessAllowsSection(QStringLiteral("scanner_intelligence")));
        // Starts and ends while the first reply is still on its way, so from here on 8:1 is the
        // current key.
        run(refresh(QStringLiteral("8:1")));
        QVERIFY(f->policy.widgetAccessAllowsSection(QStringLiteral("trends_info")));
        QVERIFY(!f->policy.widgetAccessAllowsSection(QStringLiteral("market_pulse")));
        // The old workspace's reply arrives late and is dropped.
        run(std::move(first));
        QCOMPARE(f->backend.countOf(kCompanyDashboard), 2);
        QVERIFY(f->policy.widgetAccessAllowsSection(QStringLiteral("trends_info")));
        QVERIFY(!f->policy.widgetAccessAllowsSection(QStringLiteral("market_pulse")));
        QCOMPARE(f->policy.policyKey(), std::optional<QString>(QStringLiteral("8:1")));
    }

    void failuresKeepWhatIsInForce_data()
    {
        QTest::addColumn<QString>("secondKey");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("restrictedAfter");
        QTest::newRow("after a workspace switch: unrestricted") << "8:1" << false << false;
        QTest::newRow("a forced refresh of the same workspace: the old rules") << "7:0" << true << true;
    }
    void failuresKeepWhatIsInForce()
    {
        QFETCH(QString, secondKey);
        QFETCH(bool, force);
        f->backend.onJson("GET", kCompanyDashboard, 200, "{\"restricted\": true, \"sections\": {\"market_pulse\": []}}");
        run(refresh(QStringLiteral("7:0")));
        QVERIFY(f->policy.restricted());
        f->backend.onJson("GET", kCompanyDashboard, 500, "{\"detail\": \"down\"}");
        run(refresh(secondKey, force));
        QCOMPARE(f->backend.countOf(kCompanyDashboard), 2);
        QTEST(f->policy.restricted(), "restrictedAfter");
    }

    void stateRefreshUsesTheWorkspaceKey()
    {
        f->backend.onJson("GET", kCompanyDashboard, 200, "{\"restricted\": true, \"sections\": {}}");
        dashboard::DashboardPageState &state = f->makeState();
        run(state.refreshWidgetAccess());
        QCOMPARE(f->policy.policyKey(), std::optional<QString>(QStringLiteral("7:0")));
        QVERIFY(f->policy.restricted());
        // A personal workspace has a key of its own and no company rules: the policy is reset and
        // the backend, which refuses the request there, is not asked, not even when forced.
        auth::Workspace personal;
        f->session.setWorkspace(personal);
        QSignalSpy spy(&f->policy, &ui::Notifier::changed);
        run(state.refreshWidgetAccess());
        QCOMPARE(f->policy.policyKey(), std::optional<QString>(QStringLiteral(":0")));
        QVERIFY(!f->policy.restricted());
        QCOMPARE(spy.size(), 1);
        run(state.refreshWidgetAccess(true));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(f->backend.countOf(kCompanyDashboard), 1);
    }
};

QV_TEST_CLASS(WidgetAccessPolicyTest)
#include "widget_access_policy_test.moc"
