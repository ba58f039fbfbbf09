/*
 * Checks the audit log from the reading of one entry up to the finished screen. Tables of JSON
 * replies first exercise the plain functions: entry lines, the entry reader, action labels and
 * paging rules. Then the state and the API run against a fake backend, and last the whole screen
 * with its pager, search field and rows. The search delay runs on a manual clock, so tests advance
 * the time instead of sleeping, and they pump events before claiming that no request was sent.
 */
#include "users_screen_rig.h"
#include "support/fake_backend.h"
#include "support/manual_timer.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "company/users/audit_log_screens.h"
#include "company/users/audit_log_state.h"
#include "company/users/audit_log_types.h"
#include "company/users/company_users_api.h"
#include "core/json.h"
#include "l10n/catalogue.h"
#include "platform/test_doubles.h"
#include "shell/app_context.h"
#include "ui/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace testsupport;

namespace {

// The texts of an entry row on an audit screen, title first.
QStringList auditRowTexts(QWidget *screen, int index)
{
    QStringList texts;
    QWidget *row = require<QWidget>(screen, QString::fromLatin1(company::AuditEntriesPage::kEntryPrefix) + QString::number(index));
    // Callers rely on the order in which the labels are found: they take the first text as the
    // title and the last as the subtitle.
    for (QLabel *label : row->findChildren<QLabel *>()) {
        // Empty labels are left out so that one of them cannot pass for the first or last text.
        if (!label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

QByteArray auditReply(int entries, int total, int page)
{
    QByteArray data;
    for (int i = 0; i < entries; ++i)
        data += (i ? "," : "") + QByteArray(R"({"action":"auth.login","user_email":"u)") + QByteArray::number(i) + R"(@acme.test"})";
    return "{\"data\":[" + data + "],\"total\":" + QByteArray::number(total) + ",\"page\":" + QByteArray::number(page) + "}";
}

} // namespace

// The English catalogue belongs to the test object, so the references handed out from it, such as
// the one returned by the state's callback, stay valid while a test runs.
class AuditTrailTest : public QObject {
    Q_OBJECT
    const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");

private Q_SLOTS:
    // Runs before the first test, so the queries expected below can name UTC whatever zone the
    // machine is in.
    void initTestCase() { qputenv("TZ", "UTC"); }

    void entryLinesFollowTheEntry_data()
    {
        // The lines are compared as a list, so order and absence count as well. The date line is
        // there even for an empty entry; the others need a usable value.
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("bare entry") << QByteArray("{}") << QStringList{"Log Date/Time: "};
        // The log time in the user's zone (New York here), whatever form the backend wrote it in.
        QTest::newRow("address, agent and details")
            << QByteArray(R"({"created_at":"2024-03-05T02:00:00Z","ip_address":"203.0.113.7","user_agent":"  Q/2.4 (Win) ","details":{"b":1,"a":"x"}})")
            << QStringList{"Log Date/Time: 2024-03-04 21:00:00", "203.0.113.7", "User-Agent: Q/2.4 (Win)", "Details: {\"b\":1,\"a\":\"x\"}"};
        // 10:00 at +08:00 is 02:00 UTC. New York is five hours behind UTC on that date, which
        // gives 21:00 on the day before, the same as for the row above.
        QTest::newRow("a time with its offset") << QByteArray(R"({"created_at":"2024-03-05T10:00:00+08:00"})")
                                                << QStringList{"Log Date/Time: 2024-03-04 21:00:00"};
        // The numeric address gives no line, although the entry reader does keep it as text in its
        // other address form.
        QTest::newRow("blank agent, empty and numeric address")
            << QByteArray(R"({"ip_address":7,"user_agent":"   "})") << QStringList{"Log Date/Time: "};
        // The note is trimmed, moves to a line of its own and leaves the details. Numbers keep
        // their written form: 1e-7 is not expanded and 42 gains no decimals.
        QTest::newRow("note taken out, reals as they came")
            << QByteArray(R"({"details":{"admin_note":"  fraud review ","score":37.5,"tiny":1e-7,"count":42}})")
            << QStringList{"Log Date/Time: ", "Administrator Note: fraud review", "Details: {\"score\":37.5,\"tiny\":1e-7,\"count\":42}"};
        // The blank note gives no line, and once it is taken out the details are empty, so there
        // is no Details line either.
        QTest::newRow("only a blank note") << QByteArray(R"({"details":{"admin_note":"  "}})") << QStringList{"Log Date/Time: "};
        QTest::newRow("details not an object") << QByteArray(R"({"details":"plain"})") << QStringList{"Log Date/Time: "};
        // For this action the details are put into words instead of JSON: booleans read as Yes or
        // No, the status gets a sentence of its own, and a middle dot joins the parts.
        QTest::newRow("telegram flags and status")
            << QByteArray(R"({"action":"telegram_trend_subscription.requested","details":{"trend_summaries":true,"trend_status":false,"status":"ACTION_REQUIRED"}})")
            << QStringList{"Log Date/Time: ", "Details: Trend Summaries: Yes · Trend Status: No · Waiting for Telegram confirmation"};
        // Since a service is named, the trend_summaries flag is not shown. GONE has no wording of
        // its own and appears as it came.
        QTest::newRow("telegram service wins over the flags")
            << QByteArray(R"({"action":"telegram_trend_subscription.unsubscribed","details":{"service":"trend_status","trend_summaries":true,"status":"GONE"}})")
            << QStringList{"Log Date/Time: ", "Details: Trend Status · GONE"};
        // The flag is the text "yes", not a boolean, so it gives no part; with nothing to put into
        // words, the details are printed as JSON.
        QTest::newRow("telegram without parts falls back to JSON")
            << QByteArray(R"({"action":"telegram_trend_subscription.requested","details":{"trend_status":"yes"}})")
            << QStringList{"Log Date/Time: ", "Details: {\"trend_status\":\"yes\"}"};
    }
    void entryLinesFollowTheEntry()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;  // zone names are checked through the platform's zone list
        const platform::TestDoubles doubles = platform::installTestDoubles(dir.filePath(QStringLiteral("prefs.json")));
        Q_UNUSED(doubles);
        // QCOMPARE returns from the function when it fails, so a guard is needed to remove the
        // doubles in that case too. It is declared after dir and therefore runs before the folder
        // is deleted.
        const auto uninstall = qScopeGuard([] { platform::uninstallAll(); });
        QCOMPARE(company::auditEntryLines(*en, company::readAuditEntry(json::decode(entry)), QStringLiteral("America/New_York")), lines);
    }

    // The entry reader's null and type rules, in both address forms.
    void entryReader_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("isObject");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("textAddress");
        QTest::addColumn<QString>("anyAddress");
        // A stray value in the list is read without an exception: isObject is false, the e-mail
        // falls back to "-" and both addresses are empty.
        QTest::newRow("not an object") << QByteArray(R"("stray")") << false << "-" << "" << "";
        QTest::newRow("nulls") << QByteArray(R"({"user_email":null,"ip_address":null})") << true << "-" << "" << "";
        // The two address forms differ only for a value that is not text: 7 leaves the text form
        // empty but reads as "7" in the other. The e-mail takes the number as text as well.
        QTest::newRow("numbers") << QByteArray(R"({"user_email":7,"ip_address":7})") << true << "7" << "" << "7";
        QTest::newRow("texts") << QByteArray(R"({"user_email":"a@x.test","ip_address":"203.0.113.7"})") << true << "a@x.test"
                               << "203.0.113.7" << "203.0.113.7";
    }
    void entryReader()
    {
        QFETCH(QByteArray, entry);
        const company::AuditEntry read = company::readAuditEntry(json::decode(entry));
        // QTEST compares with the column of that name in the current row, so these names must
        // match the ones added in entryReader_data().
        QTEST(read.isObject, "isObject");
        QTEST(company::auditEntryEmail(read), "email");
        QTEST(read.ipAddressText, "textAddress");
        QTEST(read.ipAddressAny, "anyAddress");
    }

    void actionTextsInEveryLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::newRow("en login") << "en" << "auth.login" << "Signed in";
        QTest::newRow("ms login failed") << "ms" << "auth.login_failed" << "Log masuk gagal";
        QTest::newRow("zh authenticator") << "zh" << "authenticator.enabled" << QString::fromUtf8("验证器已启用");
        // The script part of the locale counts: zh_Hant gives the traditional characters, not the
        // texts of plain zh.
        QTest::newRow("zh-Hant telegram") << "zh_Hant" << "telegram_trend_subscription.requested" << QString::fromUtf8("已申請 Telegram 訂閱");
        // Codes are matched with their case, so "Auth.Login" is not "auth.login"; a code without a
        // match is shown as it stands.
        QTest::newRow("unknown code") << "en" << "Auth.Login" << "Auth.Login";
        QTest::newRow("empty") << "en" << "" << "";
    }
    void actionTextsInEveryLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, action);
        QFETCH(QString, text);
        QCOMPARE(company::auditActionLabel(*l10n::lookupAppLocalizations(locale), action), text);
    }

    void pagerFollowsTheReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        // The totals lie around the page size of 50: 50 rows fit on one page and need no pager, 51
        // need a second page, and 101 need a third, so page 2 then has a neighbour on both sides.
        QTest::newRow("50") << QByteArray(R"({"data":[],"total":50,"page":1})") << 1 << 1 << false << false << false;
        QTest::newRow("51 on page 1") << QByteArray(R"({"data":[],"total":51,"page":1})") << 1 << 1 << true << false << true;
        QTest::newRow("51 on page 2") << QByteArray(R"({"data":[],"total":51,"page":2})") << 2 << 2 << true << true << false;
        QTest::newRow("101 on page 2") << QByteArray(R"({"data":[],"total":101,"page":2})") << 2 << 2 << true << true << true;
        // Page 5 was asked for, but the reply says 3 and that counts. 120 rows fill three pages,
        // since 2 × 50 is too few and 3 × 50 is enough, so nothing follows page 3.
        QTest::newRow("reply page differs") << QByteArray(R"({"data":[],"total":120,"page":3})") << 5 << 3 << true << true << false;
        // With no page in the reply, the page asked for is kept. Previous is still true because it
        // depends on the page alone; it has no effect on view, as the pager is not shown.
        QTest::newRow("nothing but null") << QByteArray(R"({"data":null,"total":null})") << 4 << 4 << false << true << false;
    }
    void pagerFollowsTheReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, asked);
        QFETCH(int, page);
        QFETCH(bool, shown);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        const company::AuditPage parsed = company::parseAuditPage(json::decode(reply).as_object(), asked);
        QCOMPARE(parsed.page, page);
        QCOMPARE(company::auditPagerShown(parsed.total), shown);
        QCOMPARE(company::auditHasPrevious(parsed.page), previous);
        QCOMPARE(company::auditHasNext(parsed.page, parsed.total), next);
    }

    // Null is accepted for data and total, as the table above shows, but a value of the wrong type
    // makes the parser throw instead of falling back to a default.
    void aMistypedPageFails_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("data an object") << QByteArray(R"({"data":{}})");
        QTest::newRow("total a text") << QByteArray(R"({"total":"51"})");
        QTest::newRow("page a real") << QByteArray(R"({"page":2.5})");
    }
    void aMistypedPageFails()
    {
        QFETCH(QByteArray, reply);
        QVERIFY_THROWS_EXCEPTION(std::exception, company::parseAuditPage(json::decode(reply).as_object(), 1));
    }

    void searchReloadsPageOneAndFailuresKeepTheRows()
    {
        ScreenFixture f;
        // The state gets its timers from this clock, so the search delay passes only when the test
        // calls advance().
        ManualClock clock;
        f.context->session.setToken(QStringLiteral("tk-admin"));
        const QString path = QStringLiteral("/admin/audit-logs");
        f.backend.onJson("GET", path, 200, R"({"data":[{"action":"auth.login"},{"action":"auth.logout"}],"total":120,"page":2})");
        QStringList notices;
        company::AuditLogState state({company::CompanyUsersServices{f.context->session, f.context->backend, [&] { return clock.makeTimer(); }},
                                      std::nullopt, [&](const QString &text) { notices << text; },
                                      [this]() -> const l10n::AppLocalizations & { return *en; }});
        run(state.loadPage(2));
        QCOMPARE(state.page(), 2);
        QCOMPARE(state.total(), qint64(120));
        QCOMPARE(state.entries().size(), 2);
        // The second change comes 150 ms after the first and starts the wait anew. The request is
        // therefore due at 150 + 300 = 450 ms, and 299 ms after the second change it has not been
        // sent.
        state.setSearchText(QStringLiteral(" ab"));
        state.onSearchChanged();
        clock.advance(150);
        state.setSearchText(QStringLiteral(" abc "));
        state.onSearchChanged();
        clock.advance(299);
        // Gives a request sent too early the chance to reach the backend; without it the count
        // could be 1 merely because events were still waiting.
        pump(20);
        QCOMPARE(f.backend.countOf(path), 1);
        // The backend refuses this account: the error shows, the rows, page and total stay.
        f.backend.onJson("GET", path, 403, R"({"error":{"code":"admin_required","message":"Administrator access required"}})");
        clock.advance(1);
        QTRY_COMPARE(f.backend.countOf(path), 2);
        QTRY_VERIFY(!state.loading());
        // The search starts again from page 1 although page 2 was loaded, and it sends only the
        // last text, trimmed.
        QCOMPARE(f.backend.requestsTo(path).last().query.query(QUrl::FullyEncoded),
                 QStringLiteral("page=1&page_size=50&timezone=UTC&search=abc"));
        QTRY_COMPARE(notices.size(), 1);
        QVERIFY2(notices[0].startsWith(QStringLiteral("Error fetching audit log: ")), qPrintable(notices[0]));
        // The failed request asked for page 1, but the state still says 2, the page its rows
        // belong to.
        QCOMPARE(state.page(), 2);
        QCOMPARE(state.entries().size(), 2);
    }

    void queryCarriesPageSizeZoneAndSearch()
    {
        ScreenFixture f;
        f.context->session.setToken(QStringLiteral("tk-admin"));
        const QString path = QStringLiteral("/admin/audit-logs");
        f.backend.onJson("GET", path, 200, FakeBackend::fixture(QStringLiteral("company/audit_page.json")));
        company::CompanyUsersApi api(f.context->backend);
        // A search of blanks leaves the parameter out altogether, and the empty zone name comes
        // out as UTC.
        const json::Object first = run(api.fetchAuditLogs(1, QStringLiteral("   "), QString()));
        QCOMPARE(company::parseAuditPage(first, 1).entries.size(), 5);
        run(api.fetchAuditLogs(2, QStringLiteral(" a+b@x "), QStringLiteral("Asia/Kuala_Lumpur")));
        const QList<RecordedRequest> requests = f.backend.requestsTo(path);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].query.query(QUrl::FullyEncoded), QStringLiteral("page=1&page_size=50&timezone=UTC"));
        // The plus sign has to be encoded, since a bare one in a query is commonly read as a
        // space. The blanks around the search text are cut first.
        QCOMPARE(requests[1].query.query(QUrl::FullyEncoded),
                 QStringLiteral("page=2&page_size=50&timezone=Asia%2FKuala_Lumpur&search=a%2Bb%40x"));
        QCOMPARE(requests[1].header("Authorization"), QByteArray("Bearer tk-admin"));
    }
    // ---- The screen ------------------------------------------------------------------------------

    void thePagerOnTheScreen_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("replyPage");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::newRow("50: no pager") << 50 << 1 << false << false << false;
        QTest::newRow("51 on page 1") << 51 << 1 << true << false << true;
        QTest::newRow("51 on page 2") << 51 << 2 << true << true << false;
        QTest::newRow("101 on page 2") << 101 << 2 << true << true << true;
    }
    void thePagerOnTheScreen()
    {
        QFETCH(int, total);
        QFETCH(int, replyPage);
        QFETCH(bool, shown);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        UsersScreenRig r;
        r.prepareAdmin();
        const QString path = QStringLiteral("/admin/audit-logs");
        // The reply's page wins over the page asked for (1).
        r.backend().onJson("GET", path, 200, auditReply(3, total, replyPage));
        auto *screen = r.open(new company::AuditTrailScreen(r.services()), QStringLiteral("audit-trail"));
        QTRY_COMPARE(r.backend().countOf(path), 1);
        QTRY_VERIFY(!screen->state().loading());
        QCOMPARE(r.backend().requestsTo(path).first().query.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
        QCOMPARE(isShown(screen, company::AuditEntriesPage::kPager), shown);
        // Without a pager there are no buttons to check or press, so such a row ends here.
        if (!shown)
            return;
        QCOMPARE(require<QLabel>(screen, company::AuditEntriesPage::kPageLabel)->text(), QStringLiteral("Page %1").arg(replyPage));
        auto *previousButton = require<QToolButton>(screen, company::AuditEntriesPage::kPrevious);
        auto *nextButton = require<QToolButton>(screen, company::AuditEntriesPage::kNext);
        QCOMPARE(previousButton->isEnabled(), previous);
        QCOMPARE(nextButton->isEnabled(), next);
        // The pager works from the reply's page.
        click(next ? nextButton : previousButton);
        QTRY_COMPARE(r.backend().countOf(path), 2);
        // Next is pressed where it is enabled: page 1 of 51 rows asks for 2, and page 2 of 101
        // asks for 3. On page 2 of 51 only previous is left, which asks for 1.
        QCOMPARE(r.backend().requestsTo(path).last().query.queryItemValue(QStringLiteral("page")),
                 QString::number(next ? replyPage + 1 : replyPage - 1));
    }

    void typingAndClearingTheSearchOnTheScreen()
    {
        UsersScreenRig r;
        r.prepareAdmin();
        const QString path = QStringLiteral("/admin/audit-logs");
        r.backend().onJson("GET", path, 200, FakeBackend::fixture(QStringLiteral("company/audit_page.json")));
        auto *screen = r.open(new company::AuditTrailScreen(r.services()), QStringLiteral("audit-trail"));
        QTRY_COMPARE(r.backend().countOf(path), 1);
        QTRY_VERIFY(!screen->state().loading());
        auto *search = require<QLineEdit>(screen, company::AuditEntriesPage::kSearch);
        QVERIFY(!isShown(screen, company::AuditEntriesPage::kClearSearch));
        QVERIFY(activateWindowOf(search));
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral(" fraud"));
        // The six characters arrive while the clock stands still, so they count as one burst and
        // lead to a single request 300 ms later.
        r.clock.advance(299);
        pump(20);
        QCOMPARE(r.backend().countOf(path), 1);
        r.clock.advance(1);
        QTRY_COMPARE(r.backend().countOf(path), 2);
        QCOMPARE(r.backend().requestsTo(path).last().query.query(QUrl::FullyEncoded),
                 QStringLiteral("page=1&page_size=50&timezone=UTC&search=fraud"));
        QTRY_VERIFY(isShown(screen, company::AuditEntriesPage::kClearSearch));
        click(require<QToolButton>(screen, company::AuditEntriesPage::kClearSearch));
        QVERIFY(search->text().isEmpty());
        // Emptying the field with the button also leads to a new request, this time without the
        // search parameter.
        r.clock.advance(300);
        QTRY_COMPARE(r.backend().countOf(path), 3);
        QCOMPARE(r.backend().requestsTo(path).last().query.query(QUrl::FullyEncoded), QStringLiteral("page=1&page_size=50&timezone=UTC"));
        // A further second without a request shows that clearing has not left another timer
        // pending.
        r.clock.advance(1000);
        pump(20);
        QCOMPARE(r.backend().countOf(path), 3);
    }

    void rowsOnTheScreen()
    {
        UsersScreenRig r;
        r.prepareAdmin();
        const QString path = QStringLiteral("/admin/audit-logs");
        r.backend().onJson("GET", path, 200, FakeBackend::fixture(QStringLiteral("company/audit_page.json")));
        auto *screen = r.open(new company::AuditTrailScreen(r.services()), QStringLiteral("audit-trail"));
        // The count is checked along with loading(), because loading() by itself could also be
        // false before the load has begun.
        QTRY_VERIFY(r.backend().countOf(path) == 1 && !screen->state().loading());
        QTRY_VERIFY(isShown(screen, QStringLiteral("audit-entry:0")));
        const QStringList first = auditRowTexts(screen, 0);
        QCOMPARE(first.first(), QStringLiteral("Signed in"));
        // The subtitle is one label with line breaks. Its start and end are compared separately,
        // which leaves the log time in between open.
        QVERIFY2(first.last().startsWith(QStringLiteral("sub@acme.test\nLog Date/Time: ")), qPrintable(first.last()));
        QVERIFY2(first.last().endsWith(QStringLiteral("203.0.113.7\nUser-Agent: Quorvane/2.4.1 (Windows)\nDetails: {\"method\":\"password\"}")),
                 qPrintable(first.last()));
        // Without an e-mail the subtitle starts with "-"; reals read as they came.
        const QStringList second = auditRowTexts(screen, 1);
        QVERIFY2(second.last().startsWith(QStringLiteral("-\n")), qPrintable(second.last()));
        QVERIFY2(second.last().endsWith(QStringLiteral("Administrator Note: fraud review\nDetails: {\"score\":37.5,\"tiny\":1e-7,\"count\":42}")),
                 qPrintable(second.last()));
        ui::theme().setMode(ui::ThemeMode::Light);
        // The rows must still be on view after the theme has changed, before the screenshot is
        // taken.
        QTRY_VERIFY(isShown(screen, QStringLiteral("audit-entry:0")));
        saveScreenshot(r.window(), QStringLiteral("audit_trail"));
    }
};

QV_TEST_CLASS(AuditTrailTest)
#include "audit_trail_test.moc"
