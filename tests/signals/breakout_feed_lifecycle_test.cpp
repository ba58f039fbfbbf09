// The breakout feed's life inside Scanner Intelligence: the page's minimum timeframe over the
// stored one, the stored coin never read, what a new coin, timeframe or tick of the page loads and
// saves, a stored value of another type, and the keys of two users.
#include "scanner_intelligence_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "signals/breakouts/breakout_feed_state.h"
#include "widget_kit/preference_scope.h"

#include <QTest>

using namespace testsupport;
using namespace intelligencetest;

namespace breakout_lifecycle_test_parts {

// Used both to set up the answer and to count and read the requests, so it has to be the path the
// feed really asks for.
const QString kBreakoutsPath = QStringLiteral("/dashboard/scanner-breakouts");

} // namespace breakout_lifecycle_test_parts

using namespace breakout_lifecycle_test_parts;

// The feeds take the rig's api and session, so they must go before the rig does. Each test keeps
// them in local variables, which are destroyed before cleanup() resets the rig.
class BreakoutFeedLifecycleTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerIntelligenceRig> rig;

    // The key is worked out from the session's profile at the moment of the call, so the same name
    // gives another key after the user changes.
    QString key(const char *name) const { return widget_kit::userScopedPrefKey(rig->session, QString::fromLatin1(name)); }
    std::unique_ptr<sig::BreakoutFeedState> feed(const sig::BreakoutFeedView &view)
    {
        auto s = std::make_unique<sig::BreakoutFeedState>(rig->api, rig->session, view);
        s->start();
        return s;
    }
    // Counts requests from 0, so wait for i + 1 requests before calling it. A parameter that was
    // not sent reads as an empty text.
    QString sent(int i, const char *name) const
    {
        return rig->backend.requestsTo(kBreakoutsPath).at(i).query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init() before each test and each data row, so the request counts start
        // from zero every time.
        rig = std::make_unique<ScannerIntelligenceRig>();
        rig->signIn(true);
        rig->backend.onJson("GET", kBreakoutsPath, 200,
                            R"({"available_symbols":["BTCUSDT","ETHUSDT","SOLUSDT"],"data":[]})");
    }
    void cleanup() { rig.reset(); }

    void timeframe_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("asked");
        QTest::newRow("the page's 1h over a stored 4h") << "1h" << "4h" << "1h";
        QTest::newRow("no page timeframe: the stored 4h") << "" << "4h" << "4h";
        QTest::newRow("neither: 15m") << "" << "" << "15m";
    }
    void timeframe()
    {
        QFETCH(QString, page);
        QFETCH(QString, stored);
        QFETCH(QString, asked);
        // An empty cell means that nothing is written, which is what leads to the 15m default in
        // the last row.
        if (!stored.isEmpty())
            platform::preferences().setString(key(sig::breakout_pref::kTimeframe), stored);
        // These values must be stored before feed() starts the state, as the first request already
        // has to carry them. They also show that a timeframe from the page does not push aside the
        // other stored filters.
        platform::preferences().setString(key(sig::breakout_pref::kDirection), QStringLiteral("LONG"));
        platform::preferences().setInt(key(sig::breakout_pref::kWindow), 168);
        platform::preferences().setString(key(sig::breakout_pref::kSymbol), QStringLiteral("SOLUSDT"));
        sig::BreakoutFeedView view;
        view.symbol = QStringLiteral("BTCUSDT");
        if (!page.isEmpty())
            view.timeframe = page;
        auto s = feed(view);
        QVERIFY(rig->backend.waitForRequest(kBreakoutsPath, 1));
        QCOMPARE(sent(0, "min_timeframe"), asked);
        QCOMPARE(sent(0, "direction"), QStringLiteral("LONG"));
        QCOMPARE(sent(0, "window_hours"), QStringLiteral("168"));
        // The stored coin is never read: the coin is the page's.
        QCOMPARE(sent(0, "symbol"), QStringLiteral("BTCUSDT"));
    }

    // One view object is changed step by step, so each setView() differs from the one before just
    // in the fields set here. The numbers given to waitForRequest() are running totals: 1, 2, 3,
    // 5, 6.
    void followsThePage()
    {
        sig::BreakoutFeedView view;
        auto s = feed(view);
        QVERIFY(rig->backend.waitForRequest(kBreakoutsPath, 1));
        // Lets the first load finish, so the next request can be put down to the changed counter.
        QTRY_VERIFY(!s->loading());
        // Only the counter: a load, nothing saved.
        view.refreshTick = 1;
        s->setView(view);
        QVERIFY(rig->backend.waitForRequest(kBreakoutsPath, 2));
        QVERIFY(!platform::preferences().getString(key(sig::breakout_pref::kSymbol)));
        // Only the coin: saved and loaded once.
        view.symbol = QStringLiteral("ETHUSDT");
        s->setView(view);
        QVERIFY(rig->backend.waitForRequest(kBreakoutsPath, 3));
        QCOMPARE(platform::preferences().getString(key(sig::breakout_pref::kSymbol)), std::optional<QString>(QStringLiteral("ETHUSDT")));
        // Gives a stray second load time to arrive; without the pause the count of 3 could be read
        // too early.
        QTest::qWait(100);
        QCOMPARE(rig->backend.countOf(kBreakoutsPath), 3);
        // The coin and the counter together: two loads; the timeframe: saved and loaded.
        view.symbol = QStringLiteral("SOLUSDT");
        view.refreshTick = 2;
        s->setView(view);
        // The total goes from 3 to 5 because the coin and the counter each cause a load, though
        // both came in one setView().
        QVERIFY(rig->backend.waitForRequest(kBreakoutsPath, 5));
        view.timeframe = QStringLiteral("4h");
        s->setView(view);
        QVERIFY(rig->backend.waitForRequest(kBreakoutsPath, 6));
        // Index 5 is the sixth request, the one caused by the new timeframe.
        QCOMPARE(sent(5, "min_timeframe"), QStringLiteral("4h"));
        QCOMPARE(platform::preferences().getString(key(sig::breakout_pref::kTimeframe)), std::optional<QString>(QStringLiteral("4h")));
    }

    // One unusable value must not spoil the rest: the status falls back to ALL, while the stored
    // direction and timeframe are still sent.
    void storedValueOfAnotherType()
    {
        platform::preferences().setString(key(sig::breakout_pref::kDirection), QStringLiteral("SHORT"));
        platform::preferences().setString(key(sig::breakout_pref::kTimeframe), QStringLiteral("1h"));
        platform::preferences().setInt(key(sig::breakout_pref::kStatus), 3);  // a number where a text belongs
        auto s = feed(sig::BreakoutFeedView{});
        QVERIFY(rig->backend.waitForRequest(kBreakoutsPath, 1));
        QCOMPARE(sent(0, "direction"), QStringLiteral("SHORT"));
        QCOMPARE(sent(0, "min_timeframe"), QStringLiteral("1h"));
        QCOMPARE(sent(0, "lifecycle_status"), QStringLiteral("ALL"));
    }

    void twoUsersKeepTheirOwnKeys()
    {
        auto first = feed(sig::BreakoutFeedView{});
        first->selectBreakoutDirection(QStringLiteral("LONG"));
        // Taken before the profile changes, because key() would afterwards give the second user's
        // key.
        const QString firstKey = key(sig::breakout_pref::kDirection);
        auth::SessionProfile other = rig->session.profile();
        other.email = QStringLiteral("kim@example.com");
        rig->session.setProfile(other);
        const QString secondKey = key(sig::breakout_pref::kDirection);
        QVERIFY(firstKey != secondKey);
        auto second = feed(sig::BreakoutFeedView{});
        // Read without waiting for a request, so the filters must be in place when start()
        // returns. ALL shows that the second user does not inherit the first one's LONG.
        QCOMPARE(second->filters().direction, QStringLiteral("ALL"));
        // The first user's value must still be there after the second feed has started.
        QCOMPARE(platform::preferences().getString(firstKey), std::optional<QString>(QStringLiteral("LONG")));
    }
};

QV_TEST_CLASS(BreakoutFeedLifecycleTest)
#include "breakout_feed_lifecycle_test.moc"
