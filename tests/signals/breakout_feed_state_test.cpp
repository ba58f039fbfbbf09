// The breakout feed's state against the fake backend: the query and its encoding, the six saved
// settings, the fall-back of a coin the reply does not list, repeated choices, an overtaken reply,
// a failure that keeps the shown reply, the busy flag and the refresh tick.
#include "scanner_intelligence_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "signals/breakouts/breakout_feed_state.h"
#include "widget_kit/preference_scope.h"

#include <QTest>

using namespace testsupport;
using namespace intelligencetest;

namespace breakout_state_test_parts {

const QString kFeedPath = QStringLiteral("/dashboard/scanner-breakouts");

// The symbols argument is pasted in as raw JSON, so callers pass a whole list such as ["BTCUSDT"],
// while marker goes inside quotes without escaping. The marker comes back as the first episode's
// symbol, which lets a test tell two replies apart.
QByteArray feedReply(const QByteArray &symbols, const QByteArray &marker = "a")
{
    return "{\"available_symbols\":" + symbols + ",\"data\":[{\"symbol\":\"" + marker + "\"}],\"long\":1,\"short\":0}";
}

} // namespace breakout_state_test_parts

using namespace breakout_state_test_parts;

// Each test builds one state object on a fresh rig, drives it by its public calls and then reads
// three places: the requests the fake backend recorded, the lists filled by the view's callbacks,
// and the saved preferences. replyRevision() serves as the clock, since it rises by one per
// accepted reply and stays put for a failed or dropped one.
class BreakoutFeedStateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerIntelligenceRig> rig;
    // Holds the busy reports in order, so {true, false} means one unbroken busy span, even where
    // two loads ran inside it.
    QList<bool> busy;
    QStringList symbolReports;
    QStringList timeframeReports;

    // The callbacks write into this test object's lists, so a state made here reports to whichever
    // test is running. The tests keep the result in a local variable, which ends before cleanup()
    // takes down the rig whose api and session it was given.
    std::unique_ptr<sig::BreakoutFeedState> feed(QString symbol = QStringLiteral("ALL"),
                                                 std::optional<QString> timeframe = std::nullopt)
    {
        sig::BreakoutFeedView view;
        view.symbol = symbol;
        view.timeframe = timeframe;
        view.onLoadingChanged = [this](bool b) { busy << b; };
        view.onSymbolChanged = [this](const QString &s) { symbolReports << s; };
        view.onTimeframeChanged = [this](const QString &t) { timeframeReports << t; };
        return std::make_unique<sig::BreakoutFeedState>(rig->api, rig->session, view);
    }

    // Calling it again changes what later requests get. failureKeepsReply relies on that to go
    // from a good reply to a 500 and back.
    void serve(const QByteArray &body, int delayMs = 0, int status = 200)
    {
        FakeResponse response = FakeResponse::json(status, body);
        response.delayMs = delayMs;
        rig->backend.on("GET", kFeedPath, response);
    }

    QString stored(const char *key) const
    {
        const QString scoped = widget_kit::userScopedPrefKey(rig->session, QString::fromLatin1(key));
        return platform::preferences().getString(scoped).value_or(QStringLiteral("<none>"));
    }

private Q_SLOTS:
    // QTest runs this before each test and each data row on the same object, so the lists must be
    // emptied here or reports from an earlier row would fail the exact comparisons.
    void init()
    {
        rig = std::make_unique<ScannerIntelligenceRig>();
        rig->signIn();
        busy.clear();
        symbolReports.clear();
        timeframeReports.clear();
    }
    void cleanup() { rig.reset(); }

    // The first load takes the page's coin and timeframe; every text is percent-encoded, "ALL" as is.
    void queryAndEncoding_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QString>("rawQuery");
        // An empty timeframe stands for "the page gives none" and is turned into nullopt below, so
        // this row shows the state's own default, 15m.
        QTest::newRow("defaults") << "ALL" << QString()
                                  << "window_hours=24&symbol=ALL&direction=ALL&min_timeframe=15m&lifecycle_status=ALL"
                                     "&timezone=Asia%2FKuala_Lumpur";
        QTest::newRow("page coin and timeframe") << "BTCUSDT" << "4h"
                                                 << "window_hours=24&symbol=BTCUSDT&direction=ALL&min_timeframe=4h"
                                                    "&lifecycle_status=ALL&timezone=Asia%2FKuala_Lumpur";
        // Left unencoded, the & in the coin would start a new parameter and the = would split it.
        // The space must come out as %20, not as a plus sign.
        QTest::newRow("reserved characters") << "A&B=C/D" << "1 h"
                                             << "window_hours=24&symbol=A%26B%3DC%2FD&direction=ALL&min_timeframe=1%20h"
                                                "&lifecycle_status=ALL&timezone=Asia%2FKuala_Lumpur";
    }
    void queryAndEncoding()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, timeframe);
        QFETCH(QString, rawQuery);
        // Both coins used by the rows are listed. A missing one would set off the fall-back load
        // and make the request count 2.
        serve(feedReply(R"(["BTCUSDT","A&B=C/D"])"));
        auto s = feed(symbol, timeframe.isEmpty() ? std::nullopt : std::optional<QString>(timeframe));
        s->start();
        QTRY_COMPARE_WITH_TIMEOUT(s->replyRevision(), 1, 20000);
        const QList<RecordedRequest> sent = rig->backend.requestsTo(kFeedPath);
        QCOMPARE(sent.size(), 1);
        // Comparing the whole encoded text pins the order of the parameters as well as their
        // values.
        QCOMPARE(sent.first().query.toString(QUrl::FullyEncoded), rawQuery);
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer tok-scanner"));
        QTRY_COMPARE_WITH_TIMEOUT(busy, (QList<bool>{true, false}), 20000);
    }

    // A coin the reply does not list falls back to "ALL" once: the page told, saved, loaded again.
    void unlistedCoinFallsBackOnce()
    {
        // The page asks for BTCUSDT but only ETHUSDT is listed. Reply 1 triggers the change to
        // "ALL" and a second load, and reply 2 ends it, so the wait below is for revision 2.
        serve(feedReply(R"(["ETHUSDT"])"));
        auto s = feed(QStringLiteral("BTCUSDT"));
        s->start();
        QTRY_COMPARE_WITH_TIMEOUT(s->replyRevision(), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!s->loading(), 20000);
        const QList<RecordedRequest> sent = rig->backend.requestsTo(kFeedPath);
        // The second reply does not list "ALL" either; exactly two requests show that this starts
        // no third load.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("BTCUSDT"));
        QCOMPARE(sent[1].query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("ALL"));
        QCOMPARE(s->filters().symbol, QStringLiteral("ALL"));
        QCOMPARE(symbolReports, QStringList{"ALL"});
        QCOMPARE(stored(sig::breakout_pref::kSymbol), QStringLiteral("ALL"));
        // One span covers both loads: the flag must not drop between the first reply and the
        // fall-back load.
        QCOMPARE(busy, (QList<bool>{true, false}));
    }

    // "ALL" never falls back, even when the reply lists no coin at all.
    void allNeverFallsBack()
    {
        serve(feedReply("[]"));
        auto s = feed();
        s->start();
        QTRY_COMPARE_WITH_TIMEOUT(s->replyRevision(), 1, 20000);
        // The count is read only once loading has ended. A fall-back load would have held the busy
        // flag up, so it could not slip in after the check.
        QTRY_VERIFY_WITH_TIMEOUT(!s->loading(), 20000);
        QCOMPARE(rig->backend.countOf(kFeedPath), 1);
        QVERIFY(symbolReports.isEmpty());
    }

    // The same value again does nothing; a window choice always loads; each change saves all six.
    void filterChanges()
    {
        // BTCUSDT is listed so that choosing it further down is kept and does not fall back to
        // "ALL".
        serve(feedReply(R"(["BTCUSDT"])"));
        auto s = feed();
        s->start();
        QTRY_COMPARE_WITH_TIMEOUT(s->replyRevision(), 1, 20000);
        s->selectBreakoutSymbol(QStringLiteral("ALL"));
        s->selectBreakoutTimeframe(QStringLiteral("15m"));
        s->selectBreakoutDirection(QStringLiteral("ALL"));
        s->selectBreakoutStatus(QStringLiteral("ALL"));
        // No status at all counts as the same choice as "ALL", so this sends nothing either.
        s->selectBreakoutStatus(std::nullopt);
        QCOMPARE(rig->backend.countOf(kFeedPath), 1);
        QCOMPARE(stored(sig::breakout_pref::kWindow), QStringLiteral("<none>"));

        // 24 is already the window, yet this must load: choosing the window again acts as a
        // reload. The waits after each choice matter, because a choice made while a load is under
        // way overtakes it, its reply is dropped and revision 6 would not be reached.
        s->selectBreakoutWindow(24);
        QTRY_COMPARE_WITH_TIMEOUT(s->replyRevision(), 2, 20000);
        s->selectBreakoutTimeframe(QStringLiteral("1h"));
        QTRY_COMPARE_WITH_TIMEOUT(s->replyRevision(), 3, 20000);
        s->selectBreakoutDirection(QStringLiteral("LONG"));
        QTRY_COMPARE_WITH_TIMEOUT(s->replyRevision(), 4, 20000);
        s->selectBreakoutStatus(QStringLiteral("FRESH"));
        QTRY_COMPARE_WITH_TIMEOUT(s->replyRevision(), 5, 20000);
        s->selectBreakoutSymbol(QStringLiteral("BTCUSDT"));
        QTRY_COMPARE_WITH_TIMEOUT(s->replyRevision(), 6, 20000);
        // One entry each: the repeated choices at the start must not have been reported to the
        // page.
        QCOMPARE(timeframeReports, QStringList{"1h"});
        QCOMPARE(symbolReports, QStringList{"BTCUSDT"});
        // The last request carries the sum of the choices, so a setting lost between two loads
        // would show here.
        const RecordedRequest last = rig->backend.requestsTo(kFeedPath).last();
        QCOMPARE(last.query.toString(QUrl::FullyEncoded),
                 QStringLiteral("window_hours=24&symbol=BTCUSDT&direction=LONG&min_timeframe=1h&lifecycle_status=FRESH"
                                "&timezone=Asia%2FKuala_Lumpur"));
        QCOMPARE(stored(sig::breakout_pref::kSymbol), QStringLiteral("BTCUSDT"));
        QCOMPARE(stored(sig::breakout_pref::kDirection), QStringLiteral("LONG"));
        QCOMPARE(stored(sig::breakout_pref::kTimeframe), QStringLiteral("1h"));
        QCOMPARE(stored(sig::breakout_pref::kStatus), QStringLiteral("FRESH"));
        // The window is saved as a number, so it is read with getInt instead of stored(). The
        // first check makes sure that the scoped key really differs from the bare one; otherwise
        // two users would share the setting.
        const QString scoped = widget_kit::userScopedPrefKey(rig->session, QString::fromLatin1(sig::breakout_pref::kWindow));
        QVERIFY(scoped != QString::fromLatin1(sig::breakout_pref::kWindow));
        QCOMPARE(platform::preferences().getInt(scoped).value_or(-1), 24);
    }

    // A slow first reply that lands after a newer one is dropped; busy ends with the newest load.
    void overtakenReplyDropped()
    {
        // The first request is answered "old" after 600 ms and the second "new" at once, so the
        // replies land in the reverse order of the requests.
        rig->backend.onSequence("GET", kFeedPath,
                                {[] {
                                     auto r = FakeResponse::json(200, feedReply("[]", "old"));
                                     r.delayMs = 600;
                                     return r;
                                 }(),
                                 FakeResponse::json(200, feedReply("[]", "new"))});
        auto s = feed();
        auto first = s->loadBreakoutFeed();
        // The choice below must wait until the first request has arrived, or the two loads could
        // take each other's place in the sequence.
        QTRY_COMPARE_WITH_TIMEOUT(rig->backend.countOf(kFeedPath), 1, 20000);
        s->selectBreakoutDirection(QStringLiteral("SHORT"));
        QTRY_COMPARE_WITH_TIMEOUT(s->replyRevision(), 1, 20000);
        QVERIFY(!s->loading());
        QCOMPARE(s->reply()->episodes.front().symbol, QStringLiteral("new"));
        // Lets the slow load finish. Without this the checks below would run before the old reply
        // landed and would prove nothing.
        run(std::move(first));
        QCOMPARE(s->replyRevision(), 1);
        QCOMPARE(s->reply()->episodes.front().symbol, QStringLiteral("new"));
        // The second load does not report true again, and the end of the overtaken one does not
        // report a second false.
        QCOMPARE(busy, (QList<bool>{true, false}));
    }

    // A failure keeps the shown reply and records the error; the next good reply clears it.
    void failureKeepsReply()
    {
        serve(feedReply("[]"));
        auto s = feed();
        s->start();
        QTRY_COMPARE_WITH_TIMEOUT(s->replyRevision(), 1, 20000);
        serve(R"({"detail":"boom"})", 0, 500);
        // A window choice is used to load because it does so even for the same value; the repeat
        // of 6 further down depends on this.
        s->selectBreakoutWindow(6);
        QTRY_VERIFY_WITH_TIMEOUT(s->error().has_value(), 20000);
        QVERIFY(s->reply());
        QTRY_VERIFY_WITH_TIMEOUT(!s->loading(), 20000);
        serve(feedReply("[]"));
        s->selectBreakoutWindow(6);
        // Revision 2, not 3: the failed load in between was not counted.
        QTRY_COMPARE_WITH_TIMEOUT(s->replyRevision(), 2, 20000);
        QVERIFY(!s->error());
    }

    // Without a token nothing is sent; a new refresh tick loads, the same tick does not.
    void tokenAndRefreshTick()
    {
        serve(feedReply("[]"));
        rig->session.setToken(QString());
        auto s = feed();
        s->start();
        QCOMPARE(rig->backend.countOf(kFeedPath), 0);
        QVERIFY(!s->loading());
        rig->signIn();
        sig::BreakoutFeedView view = s->view();
        // Signing in and handing back an unchanged view must not load by themselves; only the
        // changed tick below does.
        s->setView(view);
        QCOMPARE(rig->backend.countOf(kFeedPath), 0);
        view.refreshTick = 1;
        s->setView(view);
        QTRY_COMPARE_WITH_TIMEOUT(s->replyRevision(), 1, 20000);
        QCOMPARE(rig->backend.countOf(kFeedPath), 1);
    }

    // A reply that lands after the feed is gone changes nothing.
    void disposedDropsReply()
    {
        // The 300 ms delay leaves time to dispose of the feed while its request is still open.
        serve(feedReply("[]"), 300);
        auto s = feed();
        auto load = s->loadBreakoutFeed();
        QTRY_COMPARE_WITH_TIMEOUT(rig->backend.countOf(kFeedPath), 1, 20000);
        s->dispose();
        // Runs the load to its end after dispose(). The object itself is still alive, so its
        // revision can be read to show that the late reply was ignored.
        run(std::move(load));
        QCOMPARE(s->replyRevision(), 0);
    }
};

QV_TEST_CLASS(BreakoutFeedStateTest)
#include "breakout_feed_state_test.moc"
