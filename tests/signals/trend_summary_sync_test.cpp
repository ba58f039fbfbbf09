// The administrators' trend summary sync: who sees the button, the request (the public key
// percent-encoded, no Authorization), the outcomes by status, and that neither the key nor the
// request's address reaches a debug line or a snack bar.
#include "signal_tables_rig.h"

#include "support/short_time_limits.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include <QTest>
#include <QToolButton>

using namespace testsupport;
using namespace sigtablestest;

namespace {

// The key holds characters with a meaning of their own in a query. Sent raw, "&" would end the
// token at "pk+a/b" and the rest would become a second parameter.
const QString kPublicKey = QStringLiteral("pk+a/b&c=d e%");
// A Qt message handler is a plain function without an object, so the running test lends its list
// through this pointer. While it is null, messages are only passed on.
QStringList *g_debugLines = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void captureDebug(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_debugLines)
        g_debugLines->append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

class TrendSummarySyncTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SignalTablesRig> rig;
    QStringList debugLines;

private Q_SLOTS:
    void init()
    {
        // The rig is built before the handler is installed, so messages from its construction do
        // not enter debugLines.
        rig = std::make_unique<SignalTablesRig>();
        debugLines.clear();
        g_debugLines = &debugLines;
        g_previousHandler = qInstallMessageHandler(captureDebug);
    }
    void cleanup()
    {
        // The earlier handler returns before the rig is destroyed, so captureDebug does not see
        // the teardown messages.
        qInstallMessageHandler(g_previousHandler);
        g_debugLines = nullptr;
        rig.reset();
    }

    // Only administrators, only on scanner_summary; decided again on every table change.
    void buttonByRoleAndTable_data()
    {
        QTest::addColumn<Role>("role");
        // The expected visibility on scanner_summary alone; on strategy_trades the button must be
        // hidden for all three roles.
        QTest::addColumn<bool>("onSummary");
        QTest::newRow("member") << Role::Member << false;
        QTest::newRow("sub-administrator") << Role::Subadmin << false;
        QTest::newRow("administrator") << Role::Admin << true;
    }
    void buttonByRoleAndTable()
    {
        QFETCH(Role, role);
        QFETCH(bool, onSummary);
        rig->signIn(role, kPublicKey);
        rig->serve(QStringLiteral("scanner_summary"), QStringLiteral("scanner_summary_page.json"));
        rig->serve(QStringLiteral("strategy_trades"), QStringLiteral("strategy_trades_page.json"));
        sig::GenericTableView *v = rig->view(inputsOf(QStringLiteral("scanner_summary")));
        const QString sync = QString::fromLatin1(sig::GenericTableView::kSync);
        QCOMPARE(isShown(v, sync), onSummary);
        // Leaving the table and coming back catches a button that is decided only once: for the
        // administrator it has to disappear here and show again below.
        run(v->state().selectTable(QStringLiteral("strategy_trades")));
        QVERIFY(!isShown(v, sync));
        run(v->state().selectTable(QStringLiteral("scanner_summary")));
        QCOMPARE(isShown(v, sync), onSummary);
    }

    // Success reloads the page; 201, 204, 500 and a time-out fail with their status texts.
    void outcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hang");
        // The expected start of the first snack bar, not its whole text.
        QTest::addColumn<QString>("message");
        QTest::newRow("200") << 200 << QByteArray("{}") << false << QStringLiteral("Trend Summary Sync Triggered");
        QTest::newRow("201") << 201 << QByteArray("{}") << false << QStringLiteral("Error: Request failed with status 201");
        QTest::newRow("204") << 204 << QByteArray() << false << QStringLiteral("Error: Request failed with status 204");
        QTest::newRow("500 with the trigger's message")
            << 500 << QByteArray("{\"detail\":\"Failed to trigger trend summary api: 502\"}") << false
            << QStringLiteral("Error: Failed to trigger trend summary: Request failed with status 502");
        // The backend repeats the key in its error detail, and the snack bar must show *** in
        // place of the whole key, its space and percent sign included.
        QTest::newRow("500 echoing the key") << 500 << QByteArray("{\"detail\":\"Bad token pk+a/b&c=d e%\"}") << false
                                             << QStringLiteral("Error: Bad token ***");
        // The status is unused here because the hanging response replaces it. Only the "Error: "
        // prefix is fixed.
        QTest::newRow("time-out") << 200 << QByteArray() << true << QStringLiteral("Error: ");
    }
    void outcome()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, hang);
        QFETCH(QString, message);
        rig->signIn(Role::Admin, kPublicKey);
        rig->serve(QStringLiteral("scanner_summary"), QStringLiteral("scanner_summary_page.json"));
        rig->backend.on("GET", QStringLiteral("/api/trend_summary"),
                        hang ? FakeResponse::never() : FakeResponse::json(status, body));
        sig::GenericTableView *v = rig->view(inputsOf(QStringLiteral("scanner_summary")));
        QTRY_VERIFY(!v->state().loading());
        // Counted once the first load has ended, so that load cannot pass for the reload a
        // successful sync causes.
        const int pages = rig->backend.countOf(QStringLiteral("/generic/data/scanner_summary"));
        {
            // A hanging sync runs out of its 15 s limit; this one gets a fraction of it.
            std::optional<testsupport::ShortTimeLimits> shortLimits;
            if (hang)
                shortLimits.emplace();
            click(require<QToolButton>(v, QString::fromLatin1(sig::GenericTableView::kSync)));
            // The block, and with it the short limits, ends only after the request has reached the
            // backend.
            QTRY_COMPARE(rig->backend.countOf(QStringLiteral("/api/trend_summary")), 1);
        }
        // Thirty seconds is more than even the full 15 s limit of a sync.
        QTRY_VERIFY_WITH_TIMEOUT(!rig->snacks.isEmpty(), 30000);
        QVERIFY2(rig->snacks.first().startsWith(message), qPrintable(rig->snacks.first()));
        const QList<RecordedRequest> syncs = rig->backend.requestsTo(QStringLiteral("/api/trend_summary"));
        QCOMPARE(syncs.size(), 1);
        // The key arrives whole, and it is the only credential.
        QCOMPARE(syncs.first().query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), kPublicKey);
        QVERIFY(syncs.first().header("Authorization").isEmpty());
        // The time-out row also carries status 200, so the status alone does not tell success. The
        // reload comes after the snack bar may have shown, hence the retrying comparison.
        if (status == 200 && !hang)
            QTRY_COMPARE(rig->backend.countOf(QStringLiteral("/generic/data/scanner_summary")), pages + 1);
        else
            QCOMPARE(rig->backend.countOf(QStringLiteral("/generic/data/scanner_summary")), pages);
        // Both the raw and the percent-encoded start of the key are searched for. The question
        // mark limits the address check to the form with a query, so a line naming the bare path
        // passes.
        for (const QString &line : debugLines + rig->snacks) {
            QVERIFY2(!line.contains(QStringLiteral("pk+a")) && !line.contains(QStringLiteral("pk%2Ba")), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("trend_summary?")), qPrintable(line));
        }
    }

    // Without a public key nothing is sent.
    void missingPublicKey()
    {
        rig->signIn(Role::Admin);
        rig->serve(QStringLiteral("scanner_summary"), QStringLiteral("scanner_summary_page.json"));
        sig::GenericTableView *v = rig->view(inputsOf(QStringLiteral("scanner_summary")));
        QTRY_VERIFY(!v->state().loading());
        click(require<QToolButton>(v, QString::fromLatin1(sig::GenericTableView::kSync)));
        QTRY_COMPARE(rig->snacks.value(0), QStringLiteral("Missing public key token"));
        // Gives a request that was sent despite the message time to arrive before the count is
        // taken.
        pump(50);
        QCOMPARE(rig->backend.countOf(QStringLiteral("/api/trend_summary")), 0);
    }
};

QV_TEST_CLASS(TrendSummarySyncTest)
#include "trend_summary_sync_test.moc"
