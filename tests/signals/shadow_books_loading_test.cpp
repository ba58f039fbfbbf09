// Loading the MACD shadow books against the fake backend: who sends the live-book request, the
// query, overtaken and failed loads, the window preference, the snapshot and disposal.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "core/json.h"
#include "platform/preferences.h"
#include "signals/shadow_books/shadow_books_state.h"
#include "signals/signals_api.h"
#include "widget_kit/preference_scope.h"

#include <QTest>

#include <memory>

using namespace testsupport;

namespace shadow_loading_test_parts {

const QString kBooksPath = QStringLiteral("/dashboard/macd-shadow-books");
const QString kLivePath = QStringLiteral("/admin/strategy/live-book");

// A reply with two books carrying the comparison, funnel and guard objects, and 100 trades.
QByteArray booksReply(const QString &tag)
{
    // Ids run from 0 to 99, even ones "closed" and odd ones "OPEN", so each status has 50 trades,
    // and r_multiple climbs from -5 to 4.9. The mixed case of the two statuses is part of the
    // data.
    json::Array trades;
    for (int i = 0; i < 100; ++i)
        trades.push_back(json::Object{{"id", i}, {"symbol", "BTCUSDT"}, {"book_key", "aggressive:cross:relaxed:short"},
                                      {"status", i % 2 ? "OPEN" : "closed"}, {"r_multiple", i * 0.1 - 5}});
    // The tag goes into last_updated, by which tagOf() tells later which reply a state holds. The
    // third entry of "books" is a plain string that the reader has to skip, which is why tests
    // expect two books.
    json::Object reply{
        {"last_updated", tag.toStdString()},
        {"books",
         json::Array{json::Object{{"book_key", "aggressive:cross:relaxed:short"},
                                  {"versus_control", json::Object{{"pairs", 5}, {"entered_first", 3}}},
                                  {"funnel", json::Object{{"candidates", 12}, {"opened", 3}}},
                                  {"guard_split", json::Object{{"would_block", json::Object{{"trades", 4}}}}}},
                     json::Object{{"book_key", "control"}, {"is_control", true}}, "not an object"}},
        {"recent_trades", trades},
        {"window_choices", json::Array{7, 14, 30}}};
    return json::encode(reply);
}

// Each state() call makes a new state over the same client, session and preferences. A test can
// therefore build several in a row and see what one leaves in the preferences for the next.
struct ShadowRig : testsupport::ScreenFixture {
    sig::SignalsApi api{client, [] { return QString(); }};

    ShadowRig()
        : testsupport::ScreenFixture(testsupport::sessionScreen(QSize(1280, 720), true, false))
    {
    }
    void signIn(bool admin, bool subadmin, const QString &timezone = QStringLiteral("UTC"))
    {
        // The e-mail address ends up in the key of the window preference and the token in the
        // Authorization header, so tests that check either depend on these values.
        auth::SessionProfile profile;
        profile.email = QStringLiteral("ana@example.com");
        profile.isAdmin = admin;
        profile.isSubadmin = subadmin;
        profile.timezone = timezone;
        ScreenFixture::signIn(profile, QStringLiteral("tok-shadow"));
    }
    void serveBooks(const QByteArray &body, int delayMs = 0, int status = 200)
    {
        FakeResponse r = FakeResponse::json(status, body);
        r.delayMs = delayMs;
        backend.on("GET", kBooksPath, r);
    }
    std::unique_ptr<sig::MacdShadowBooksState> state()
    {
        return std::make_unique<sig::MacdShadowBooksState>(api, session, *doubles.preferences);
    }
};

// Gives an empty string both without a reply and for a reply without last_updated, so a check for
// a tag fails cleanly instead of reading an empty optional.
QString tagOf(const sig::MacdShadowBooksState &s)
{
    return s.reply() ? s.reply()->lastUpdated.value_or(QString()) : QString();
}

} // namespace shadow_loading_test_parts

using namespace shadow_loading_test_parts;

class ShadowBooksLoadingTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ShadowRig> rig;

private Q_SLOTS:
    void init() { rig = std::make_unique<ShadowRig>(); }
    void cleanup() { rig.reset(); }

    // Members and sub-administrators send the books request alone; administrators also ask for
    // the live book, with the session's token on both.
    void whoAsksForTheLiveBook_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("subadmin");
        QTest::addColumn<int>("liveRequests");
        QTest::newRow("member") << false << false << 0;
        QTest::newRow("sub-administrator") << false << true << 0;
        QTest::newRow("administrator") << true << false << 1;
    }
    void whoAsksForTheLiveBook()
    {
        QFETCH(bool, admin);
        QFETCH(bool, subadmin);
        QFETCH(int, liveRequests);
        rig->signIn(admin, subadmin);
        rig->serveBooks(booksReply("a"));
        // The live book is served for every role. A count of zero therefore means that the state
        // did not ask, not that the backend had no answer.
        rig->backend.onJson("GET", kLivePath, 200, R"({"live_book_key":"control","choices":[]})");
        auto s = rig->state();
        run(s->start(std::nullopt));
        QCOMPARE(rig->backend.countOf(kBooksPath), 1);
        QCOMPARE(rig->backend.countOf(kLivePath), liveRequests);
        // The live book is present exactly for the administrator, the one row in which it was
        // requested.
        QCOMPARE(s->liveBook().has_value(), admin);
        QCOMPARE(s->shadowBooks().size(), size_t(2));
        QCOMPARE(s->shadowTrades().size(), size_t(100));
        QCOMPARE(s->windowChoices(), (std::vector<qint64>{7, 14, 30}));
        QVERIFY(!s->loading() && !s->loadErrorText());
        // The revision reads 1 after the load for members too, who get no live book, so it cannot
        // be used as a sign that one arrived.
        QCOMPARE(s->liveBookRevision().value(), 1);
        // Goes over all recorded requests, so for an administrator both the books and the
        // live-book request must carry the token.
        for (const RecordedRequest &r : rig->backend.requests())
            QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-shadow"));
    }

    // A failing live book does not fail the load.
    void failingLiveBook()
    {
        rig->signIn(true, false);
        rig->serveBooks(booksReply("a"));
        rig->backend.onJson("GET", kLivePath, 403, R"({"detail":"forbidden"})");
        auto s = rig->state();
        // The expected message has to be announced before the load that logs it. Qt Test fails the
        // case if it does not come, so this also checks that the failure is logged.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Error fetching live book: "));
        run(s->start(std::nullopt));
        // The books reply is kept although the live book answered 403, and the failure does not
        // reach loadErrorText().
        QCOMPARE(tagOf(*s), QStringLiteral("a"));
        QVERIFY(!s->liveBook() && !s->loadErrorText() && !s->loading());
    }

    // The query: the window in decimal, the time zone and book encoded, empty ones left out.
    void query_data()
    {
        QTest::addColumn<QString>("timezone");
        QTest::addColumn<QString>("book");
        QTest::addColumn<QString>("rawQuery");
        // The slash of the zone becomes %2F and, in the next row, the colons of the book become
        // %3A. The comparison is on the whole string, so the order window, time zone, book is
        // fixed as well.
        QTest::newRow("Kuala Lumpur") << "Asia/Kuala_Lumpur" << "" << "window_days=14&timezone=Asia%2FKuala_Lumpur";
        QTest::newRow("Buenos Aires and a book")
            << "America/Argentina/Buenos_Aires" << "aggressive:cross:relaxed:trail1.5atr"
            << "window_days=14&timezone=America%2FArgentina%2FBuenos_Aires&book=aggressive%3Across%3Arelaxed%3Atrail1.5atr";
        QTest::newRow("no time zone") << "" << "" << "window_days=14";
    }
    void query()
    {
        QFETCH(QString, timezone);
        QFETCH(QString, book);
        QFETCH(QString, rawQuery);
        rig->signIn(false, true, timezone);
        rig->serveBooks(booksReply("a"));
        auto s = rig->state();
        sig::ShadowBooksViewState initial;
        // An empty book from the data is the same as no book filter, and the window is left at its
        // default, hence window_days=14 in all rows.
        initial.bookFilter = book;
        run(s->start(initial));
        const QList<RecordedRequest> sent = rig->backend.requestsTo(kBooksPath);
        QCOMPARE(sent.size(), 1);
        // FullyEncoded keeps the percent escapes; a decoded form would hide whether the slash and
        // the colons had been encoded.
        QCOMPARE(sent.first().query.toString(QUrl::FullyEncoded), rawQuery);
    }

    // Two quick window changes whose first reply lands last: busy until the second, whose reply stays.
    void overtakenWindowChange()
    {
        rig->signIn(false, true);
        FakeResponse slow = FakeResponse::json(200, booksReply("seven"));
        slow.delayMs = 700;
        // Replies are handed out in the order of the requests: the first waits 700 ms, the second
        // comes at once and so overtakes it.
        rig->backend.onSequence("GET", kBooksPath, {slow, FakeResponse::json(200, booksReply("thirty"))});
        auto s = rig->state();
        auto first = s->selectShadowWindow(7);
        // Waiting for the first request ties the slow reply to the window of 7. It also shows that
        // the load starts when it is called, before run() waits for it.
        QTRY_COMPARE(rig->backend.countOf(kBooksPath), 1);
        QVERIFY(s->loading());
        auto second = s->selectShadowWindow(30);
        run(std::move(second));
        QCOMPARE(tagOf(*s), QStringLiteral("thirty"));
        // The newer load alone decides when the state stops being busy; the overtaken one is not
        // waited for.
        QVERIFY(!s->loading());
        // Letting the first load finish brings in its late reply, "seven", which must be dropped
        // and not replace "thirty".
        run(std::move(first));
        QCOMPARE(tagOf(*s), QStringLiteral("thirty"));
        // Two loads ran but the revision stands at 1, so the overtaken one did not move it. The
        // stored window is likewise that of the last choice, 30.
        QCOMPARE(s->liveBookRevision().value(), 1);
        QCOMPARE(rig->doubles.preferences->getInt(s->shadowBooksWindowKey()), std::optional<qint64>(30));
    }

    // No token: nothing sent, not busy. A failed reload keeps the reply and sets the error; a
    // body that is not an object fails too.
    void failures()
    {
        // No signIn() has run yet, so this load has no token. It ends quietly, with neither a
        // request nor an error text.
        auto s = rig->state();
        run(s->loadShadowBooks());
        QCOMPARE(rig->backend.countOf(kBooksPath), 0);
        QVERIFY(!s->loading() && !s->reply() && !s->loadErrorText());

        rig->signIn(false, false);
        // Four loads use these in turn: a good reply, a server error, valid JSON with status 200
        // that is an array, and a good reply again. The order matters, since the middle two must
        // find "good" to keep.
        rig->backend.onSequence("GET", kBooksPath,
                                {FakeResponse::json(200, booksReply("good")), FakeResponse::json(500, R"({"detail":"down"})"),
                                 FakeResponse::text(200, "[1,2]", "application/json"),
                                 FakeResponse::json(200, booksReply("again"))});
        run(s->loadShadowBooks());
        QCOMPARE(tagOf(*s), QStringLiteral("good"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Error fetching MACD shadow books: "));
        run(s->loadShadowBooks());
        QCOMPARE(tagOf(*s), QStringLiteral("good"));
        QVERIFY(s->loadErrorText() && !s->loading());
        // An announced message is used up by one match, so the second failing load needs its own.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Error fetching MACD shadow books: "));
        run(s->loadShadowBooks());
        QVERIFY(s->loadErrorText());
        QCOMPARE(tagOf(*s), QStringLiteral("good"));
        run(s->loadShadowBooks());
        // The next good load clears the error as well as replacing the reply, so an old failure
        // does not linger beside fresh data.
        QVERIFY(!s->loadErrorText());
        QCOMPARE(tagOf(*s), QStringLiteral("again"));
    }

    // The window: the initial settings first, else the stored value (90 is sent as it is), else 14.
    void windowPreference()
    {
        rig->signIn(false, true);
        rig->serveBooks(booksReply("a"));
        // The key is the plain name, an underscore and the signed-in user's e-mail address, so
        // signIn() has to come first and users do not share a window.
        const QString key = widget_kit::userScopedPrefKey(rig->session, QStringLiteral("dashboard_macd_shadow_books_window"));
        QCOMPARE(key, QStringLiteral("dashboard_macd_shadow_books_window_ana@example.com"));
        {
            // Each block builds a new state and destroys it at its end, because the stored window
            // is read in start(); the preferences live in the rig and carry over.
            auto s = rig->state();
            run(s->start(std::nullopt));
            QCOMPARE(s->view().windowDays, qint64(14));
        }
        // 90 is not among the choices 7, 14 and 30 of the reply, yet it is neither rounded nor
        // replaced on its way into the query.
        rig->doubles.preferences->setInt(key, 90);
        {
            auto s = rig->state();
            run(s->start(std::nullopt));
            QCOMPARE(s->view().windowDays, qint64(90));
            QCOMPARE(rig->backend.requestsTo(kBooksPath).last().query.queryItemValue("window_days"), QStringLiteral("90"));
        }
        {
            sig::ShadowBooksViewState initial;
            initial.windowDays = 7;
            auto s = rig->state();
            run(s->start(initial));
            QCOMPARE(s->view().windowDays, qint64(7));
            // The 7 from the initial settings wins for this state but is not written back: the
            // stored value is still 90. In the overtaken-change test, by contrast,
            // selectShadowWindow() does store its window.
            QCOMPARE(rig->doubles.preferences->getInt(key), std::optional<qint64>(90));
        }
        // A text under a key read as a number makes the read fail. The state logs that and goes on
        // with 14, so a bad stored value does not stop the load.
        rig->doubles.preferences->setString(key, QStringLiteral("soon"));
        {
            auto s = rig->state();
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Error loading MACD shadow book preferences: "));
            run(s->start(std::nullopt));
            QCOMPARE(s->view().windowDays, qint64(14));
        }
    }

    // The full-screen copy starts from the card's snapshot with the search trimmed and lower-cased,
    // and gives back the same settings.
    void snapshotRoundTrip()
    {
        rig->signIn(false, true);
        rig->serveBooks(booksReply("a"));
        sig::ShadowBooksViewState card;
        card.windowDays = 30;
        card.showTrades = true;
        card.bookFilter = QStringLiteral("aggressive:cross:relaxed:short");
        card.statusFilter = QStringLiteral("open");
        card.searchText = QStringLiteral("  BTC Long ");
        card.tradesSortColumn = 2;
        // The status filter leaves at most 50 of the 100 trades, two pages of 25, so index 3 lies
        // past the end. The snapshot must still return it unchanged.
        card.pageIndex = 3;
        card.pageSize = 25;
        auto copy = rig->state();
        run(copy->start(card));
        // Copying the card and changing one field means that the comparison covers all other
        // settings, including the ones left at their defaults.
        sig::ShadowBooksViewState expected = card;
        expected.searchText = QStringLiteral("btc long");
        QCOMPARE(copy->snapshotViewState(), expected);
        QCOMPARE(rig->backend.requestsTo(kBooksPath).last().query.queryItemValue("window_days"), QStringLiteral("30"));
    }

    // A load that ends after disposal changes nothing.
    void disposedMidLoad()
    {
        rig->signIn(true, false);
        rig->serveBooks(booksReply("late"), 300);
        rig->backend.onJson("GET", kLivePath, 200, R"({"live_book_key":"x"})");
        auto s = rig->state();
        auto load = s->loadShadowBooks();
        // Disposal has to fall between the request and its reply, which is held back for 300 ms;
        // disposing before the request had gone out would test a different path.
        QTRY_COMPARE(rig->backend.countOf(kBooksPath), 1);
        s->dispose();
        // The load is still run to its end after disposal, so the late reply really arrives and
        // has its chance to change the state.
        run(std::move(load));
        QVERIFY(!s->reply() && !s->liveBook());
        QVERIFY(s->loading());  // left as it was: nothing follows a disposed state
        // The administrator's live-book request had not gone out while the books reply was
        // pending, and after disposal it is not sent at all.
        QCOMPARE(rig->backend.countOf(kLivePath), 0);
    }
};

QV_TEST_CLASS(ShadowBooksLoadingTest)
#include "shadow_books_loading_test.moc"
