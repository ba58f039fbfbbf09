/*
 * Checks the administration of user accounts at three levels: the functions that read a JSON
 * record, the API call and state that load the list, and the screen that shows it. The record
 * tests pass small literals and compare results in order. The load tests use a fake backend and
 * count the requests it received, while a hand-moved clock decides when the search wait ends.
 * Since those counts run on within a test, the expected numbers depend on the order of its steps.
 * The screen tests drive real widgets by mouse and keyboard, then look at both the widgets and the
 * last query sent.
 */
#include "users_admin_rig.h"
#include "users_screen_rig.h"
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "company/users/admin_user_types.h"
#include "company/users/company_users_api.h"
#include "core/json.h"
#include "l10n/catalogue.h"
#include "shell/app_context.h"
#include "company/users/device_risk_screen.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/painted_text.h"

#include <QListView>

#include <QTest>

using namespace testsupport;

namespace {

// The text must hold a JSON object at the top level; arrays go through readAdminUsersReply
// instead.
json::Object usersRecord(const QByteArray &text) { return json::decode(text).as_object(); }

// Keeps the chips in the order given, so comparing the lists also fixes the order in which they
// are shown.
QStringList chipLabels(const l10n::AppLocalizations &l, const json::Object &record)
{
    QStringList labels;
    for (const company::AdminUserChipSpec &chip : company::adminUserChips(l, record))
        labels << chip.label;
    return labels;
}

} // namespace

// Slots ending in _data feed rows to the slot of the same name without the suffix. Each test that
// needs a backend builds its own, so request counts start from 0. The catalogue member is English
// whatever the current locale, which keeps the expected labels fixed.
class UsersAdminTest : public QObject {
    Q_OBJECT
    const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");

private Q_SLOTS:
    // Every record yields a status chip and a role chip, even an empty one; the others depend on a
    // flag or a risk level.
    void chipsFollowTheRecord_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("chips");
        QTest::newRow("bare record") << QByteArray("{}") << QStringList{"In-Active", "User"};
        // Only JSON true sets a flag: the text "true" and the number 1 both count as unset, so
        // this record gives the same chips as an empty one.
        QTest::newRow("true as text is false")
            << QByteArray(R"({"is_active":"true","is_admin":"true","totp_enabled":1})") << QStringList{"In-Active", "User"};
        // The flags stand in a different order here than the chips, so the chip order comes from
        // the code and not from the record. The level matches in any case, and 37.5 keeps its
        // decimal.
        QTest::newRow("every chip, high in lower case")
            << QByteArray(R"({"is_active":true,"telegram_subscribed":true,"is_subadmin":true,"approval_pending":true,)"
                          R"("totp_enabled":true,"device_risk_level":"high","device_risk_score":37.5})")
            << QStringList{"Active", "User", "Telegram", "SubAdmin", "Waiting for Approval", "Authenticator enabled", "High Risk (37.5)"};
        QTest::newRow("missing score reads 0") << QByteArray(R"({"device_risk_level":"Medium"})")
                                               << QStringList{"In-Active", "User", "Medium Risk (0)"};
        // NONE drops the risk chip altogether, even though a score of 5 is present.
        QTest::newRow("NONE in any case") << QByteArray(R"({"device_risk_level":"nOnE","device_risk_score":5})")
                                          << QStringList{"In-Active", "User"};
        // Unlike NONE, a level that isn't recognised still gives a chip, with a fallback label and
        // the record's own score.
        QTest::newRow("unknown level") << QByteArray(R"({"device_risk_level":"severe","device_risk_score":4})")
                                       << QStringList{"In-Active", "User", "No Risk Detected (4)"};
        // is_admin replaces the "User" chip, whereas is_subadmin adds a chip of its own beside it.
        QTest::newRow("administrator and sub-administrator") << QByteArray(R"({"is_admin":true,"is_subadmin":true})")
                                                             << QStringList{"In-Active", "Administrator", "SubAdmin"};
    }
    void chipsFollowTheRecord()
    {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, chips);
        QCOMPARE(chipLabels(*en, usersRecord(record)), chips);
    }

    // The expected lists are ordered. Device risk and audit log come first for each record; the
    // rest follow the flags.
    void buttonsFollowTheRecord_data()
    {
        using B = company::AdminUserButton;
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QList<company::AdminUserButton>>("buttons");
        QTest::newRow("inactive user") << QByteArray("{}")
                                       << QList<B>{B::DeviceRisk, B::AuditLog, B::GrantSubAdmin, B::Activate};
        // Flags choose between paired buttons: a sub-administrator gets Remove where others get
        // Grant, and an active account gets Deactivate where others get Activate. Reset appears
        // here because totp_enabled is true.
        QTest::newRow("active sub-administrator with authenticator")
            << QByteArray(R"({"is_active":true,"is_subadmin":true,"totp_enabled":true})")
            << QList<B>{B::DeviceRisk, B::AuditLog, B::ResetAuthenticator, B::RemoveSubAdmin, B::Deactivate};
        // is_admin wins over is_subadmin: neither Grant nor Remove is offered, although the record
        // sets both flags.
        QTest::newRow("administrator has no sub-administrator button")
            << QByteArray(R"({"is_active":true,"is_admin":true,"is_subadmin":true})")
            << QList<B>{B::DeviceRisk, B::AuditLog, B::Deactivate};
    }
    void buttonsFollowTheRecord()
    {
        QFETCH(QByteArray, record);
        QFETCH(QList<company::AdminUserButton>, buttons);
        QCOMPARE(company::adminUserButtons(usersRecord(record)), buttons);
    }

    // What an account change reads of a row: the id's rule, the e-mail's text form, only JSON true.
    void actionTargets_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<qint64>("id");  // -1 for none
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("subadmin");
        QTest::addColumn<bool>("active");
        QTest::newRow("empty") << QByteArray("{}") << qint64(-1) << "" << false << false;
        QTest::newRow("all set") << QByteArray(R"({"id":7,"email":"a@x.test","is_subadmin":true,"is_active":true})") << qint64(7)
                                 << "a@x.test" << true << true;
        // An id of "7" is not converted, so the target has no id; a null e-mail reads as empty
        // text, and neither "true" nor 1 sets a flag.
        QTest::newRow("texts for flags and id") << QByteArray(R"({"id":"7","email":null,"is_subadmin":"true","is_active":1})")
                                                << qint64(-1) << "" << false << false;
    }
    void actionTargets()
    {
        QFETCH(QByteArray, record);
        const company::AdminUserTarget target = company::readAdminUserTarget(usersRecord(record));
        // A missing id is turned into the -1 that the data column uses for none, so no row may use
        // -1 as a real id.
        QTEST(target.id.value_or(-1), "id");
        QTEST(target.email, "email");
        QTEST(target.subadmin, "subadmin");
        QTEST(target.active, "active");
    }

    // The reply's rows: one per element, a record only for an object; a row replaced by an update.
    void replyRows_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("emails");  // "-" for a row without a record
        QTest::newRow("empty") << QByteArray("[]") << QStringList{};
        // Elements that aren't objects keep their place, so row numbers match positions in the
        // reply. The last element is an object whose e-mail is the number 42, which reads as the
        // text "42".
        QTest::newRow("texts, numbers and nulls take rows without records")
            << QByteArray(R"([{"email":"a@x"},"b@x",7,null,{"email":42}])") << QStringList{"a@x", "-", "-", "-", "42"};
        // Only the row with the integer id 7 takes the new record. The third row's id is the text
        // "7", so it doesn't match and keeps its empty e-mail.
        QTest::newRow("updated row") << QByteArray(R"([{"id":7,"email":"a@x"},{"id":8,"email":"b@x"},{"id":"7"}])")
                                     << QStringList{"new@x", "b@x", ""};
    }
    void replyRows()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, emails);
        company::AdminUserRows rows = company::readAdminUsersReply(json::decode(reply).as_array());
        // The update step hangs on the data tag: renaming that row without changing this text
        // would skip it, and the first e-mail would stay a@x. withRecord hands back the rows to
        // use, hence the assignment.
        if (QByteArray(QTest::currentDataTag()) == "updated row")
            rows = rows.withRecord(7, usersRecord(R"({"id":7,"email":"new@x","is_active":true})"));
        QStringList shown;
        for (size_t row = 0; row < rows.size(); ++row) {
            const std::optional<company::AdminUser> user = rows.at(row);
            shown << (user ? user->email : QStringLiteral("-"));
        }
        QCOMPARE(shown, emails);
        // Asking for the row one past the end must give no record instead of failing; for the
        // empty reply that is row 0.
        QVERIFY(!rows.at(rows.size()));
        QCOMPARE(rows.empty(), emails.isEmpty());
    }

    // Neither digits in a text nor a fraction pass as an id: 42.5 is refused, not cut to 42. A
    // missing e-mail reads as a null or empty string, which QCOMPARE treats here by its QString
    // equality.
    void idMustBeAJsonInteger()
    {
        QCOMPARE(company::adminUserId(usersRecord(R"({"id":42})")), std::optional<qint64>(42));
        QCOMPARE(company::adminUserId(usersRecord(R"({"id":"42"})")), std::nullopt);
        QCOMPARE(company::adminUserId(usersRecord(R"({"id":42.5})")), std::nullopt);
        QCOMPARE(company::adminUserId(usersRecord(R"({})")), std::nullopt);
        QCOMPARE(company::adminUserEmail(usersRecord(R"({"id":1})")), QString());
    }

    void queryIsBuiltInOrder_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("query");
        // The filter value "all" means no restriction and is left out of the query, as is a search
        // that is empty once trimmed.
        QTest::newRow("nothing set") << "" << "all" << "all" << "";
        QTest::newRow("blanks only") << "   " << "all" << "all" << "";
        // The search loses its outer blanks, then + becomes %2B and @ becomes %40. A bare + could
        // be read as a space by a server that decodes form data. The parameters go out as search,
        // role, account_status.
        QTest::newRow("all three") << " a+b@x " << "subadmin" << "pending" << "search=a%2Bb%40x&role=subadmin&account_status=pending";
        QTest::newRow("status alone") << "" << "all" << "inactive" << "account_status=inactive";
    }
    void queryIsBuiltInOrder()
    {
        QFETCH(QString, search);
        QFETCH(QString, role);
        QFETCH(QString, status);
        QFETCH(QString, query);
        ScreenFixture f;
        f.context->session.setToken(QStringLiteral("tk-admin"));
        f.backend.onJson("GET", QStringLiteral("/admin/users"), 200, FakeBackend::fixture(QStringLiteral("company/admin_users.json")));
        company::CompanyUsersApi api(f.context->backend);
        const json::Array users = run(api.fetchAdminUsers(company::UsersQuery{search, role, status}));
        // The fixture has six elements, one of them a text; the API returns the raw array, so that
        // one is counted too.
        QCOMPARE(users.size(), size_t(6));
        const RecordedRequest request = f.backend.requestsTo(QStringLiteral("/admin/users")).first();
        QCOMPARE(request.query.query(QUrl::FullyEncoded), query);
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tk-admin"));
        // Decoding the sent value must give back the trimmed search, for example %2B read as +
        // again. Blank searches send no such item, so they are passed over.
        if (!search.trimmed().isEmpty())
            QCOMPARE(request.query.queryItemValue(QStringLiteral("search"), QUrl::FullyDecoded), search.trimmed());
    }

    // The wait is 300 ms and starts again with each change, so a burst of typing ends in a single
    // load.
    void typingQuicklyMakesOneRequest()
    {
        UsersAdminRig r;
        r.prepare();
        r.load();
        QCOMPARE(r.loads(), 1);
        // Keys fall at 0, 100, 200, 300 and 400 ms, and the clock stands at 500 after the loop. A
        // wait counted from the first key would have ended at 300, inside the loop.
        for (const QChar c : QStringLiteral("alice")) {
            r.state->setSearchText(r.state->searchText() + c);
            r.state->onUserSearchChanged();
            r.clock.advance(100);
        }
        // 100 ms have passed since the last key, so 199 more make 299, just short of the wait; the
        // single millisecond further down completes it.
        r.clock.advance(199);
        // Gives a request sent too early the chance to reach the backend, so that the unchanged
        // count means something.
        pump(20);
        QCOMPARE(r.loads(), 1);
        r.clock.advance(1);
        r.waitForLoads(2);
        QCOMPARE(r.lastQuery(), QStringLiteral("search=alice"));
        // The search action loads at once and drops the pending wait.
        r.state->onUserSearchChanged();
        r.state->submitUserSearch();
        r.waitForLoads(3);
        QVERIFY(!r.state->searchPending());
        // Moves far beyond 300 ms: had the wait survived the submit, a fourth load would show up
        // here.
        r.clock.advance(1000);
        pump(20);
        QCOMPARE(r.loads(), 3);
    }

    // A filter change loads at once with the text typed so far, but leaves the search wait
    // running. No load is made at the start, so the role change is request 1 and the end of the
    // wait request 2.
    void filterChangeKeepsThePendingSearch()
    {
        UsersAdminRig r;
        r.prepare();
        r.state->setSearchText(QStringLiteral("bob"));
        r.state->onUserSearchChanged();
        r.state->setRoleFilter(QStringLiteral("user"));
        r.waitForLoads(1);
        QCOMPARE(r.lastQuery(), QStringLiteral("search=bob&role=user"));
        QVERIFY(r.state->searchPending());
        r.clock.advance(300);
        r.waitForLoads(2);
        QVERIFY(r.state->hasActiveUserFilters());
        // Clear filters: one request, without a query.
        r.state->onUserSearchChanged();
        // The line before starts a fresh wait so that clearing has one to drop; otherwise the
        // later advance would prove nothing.
        r.state->clearUserFilters();
        r.waitForLoads(3);
        QCOMPARE(r.lastQuery(), QString());
        r.clock.advance(1000);
        pump(20);
        QCOMPARE(r.loads(), 3);
        QVERIFY(!r.state->hasActiveUserFilters());
        // A search of blanks only doesn't count as a filter, in line with the query, which leaves
        // it out.
        r.state->setSearchText(QStringLiteral("   "));
        QVERIFY(!r.state->hasActiveUserFilters());
    }

    // The load must finish quietly: no request, no rows, and the loading flag not left set.
    void withoutATokenNothingIsRequested()
    {
        UsersAdminRig r;
        r.prepare(false);
        r.load();
        QCOMPARE(r.loads(), 0);
        QVERIFY(!r.state->loading());
        QVERIFY(r.state->users().empty());
    }

    // Covers both ways a load can fail: an error status, and a 200 whose body has the wrong shape.
    void aRefusedLoadKeepsTheRows_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notice");
        QTest::newRow("not an administrator")
            << 403 << QByteArray(R"({"error":{"code":"admin_required","message":"Administrator access required"}})")
            << QStringLiteral("Error fetching users: ");
        QTest::newRow("an object instead of a list") << 200 << QByteArray(R"({"users":[]})") << QStringLiteral("Error fetching users: ");
    }
    void aRefusedLoadKeepsTheRows()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, notice);
        UsersAdminRig r;
        r.prepare();
        r.load();
        QCOMPARE(r.state->users().size(), size_t(6));
        // This answer must take the place of the one set by prepare(). The first load comes before
        // it, so there are six rows to keep.
        r.backend().onJson("GET", kAdminUsersPath, status, body);
        r.load();
        QCOMPARE(r.state->users().size(), size_t(6));
        QVERIFY(!r.state->loading());
        QCOMPARE(r.notices.size(), 1);
        // Only the opening of the notice is fixed; the size check demands that some detail follows
        // it.
        QVERIFY2(r.notices[0].startsWith(notice) && r.notices[0].size() > notice.size(), qPrintable(r.notices[0]));
    }

    // At the API level the wrong shape surfaces as an exception. The state, tested above, is what
    // turns such a failure into a notice and keeps its rows.
    void aReplyThatIsNoListFails()
    {
        ScreenFixture f;
        f.context->session.setToken(QStringLiteral("tk-admin"));
        f.backend.onJson("GET", QStringLiteral("/admin/users"), 200, "{\"users\":[]}");
        company::CompanyUsersApi api(f.context->backend);
        bool failed = false;
        try {
            run(api.fetchAdminUsers({}));
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
    }
    // ---- The screen ------------------------------------------------------------------------------

    void theFirstSearchComesFromTheViewState_data()
    {
        QTest::addColumn<QVariant>("viewState");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("clearShown");
        QTest::newRow("settings entry: nothing set") << QVariant() << QString() << false;
        // The view state's "search" entry is trimmed and encoded like typed text, and it makes the
        // clear button visible from the start.
        QTest::newRow("ticker item") << QVariant(QVariantMap{{"search", " new+1@acme.test "}})
                                     << QStringLiteral("search=new%2B1%40acme.test") << true;
        QTest::newRow("blanks only") << QVariant(QVariantMap{{"search", "   "}}) << QString() << false;
    }
    void theFirstSearchComesFromTheViewState()
    {
        QFETCH(QVariant, viewState);
        QFETCH(QString, query);
        QFETCH(bool, clearShown);
        UsersScreenRig r;
        r.prepareAdmin();
        company::UsersAdminScreen *screen = r.openUsers(viewState);
        QVERIFY(screen);
        QVERIFY(r.settled(screen, 1));
        QCOMPARE(r.lastUsersQuery(), query);
        QCOMPARE(isShown(screen, company::UsersAdminScreen::kClearFilters), clearShown);
        // The start made its one request: nothing is waiting.
        r.clock.advance(1000);
        // Together with the advance of 1000 ms, this shows that filling the search field from the
        // view state did not also start a search wait.
        pump(20);
        QCOMPARE(r.userLoads(), 1);
    }

    // The load numbers run through the whole test: 1 on opening, 2 after typing, 3 for the role, 4
    // for Enter and 5 for clearing.
    void typingAndClearingOnTheScreen()
    {
        UsersScreenRig r;
        r.prepareAdmin();
        company::UsersAdminScreen *screen = r.openUsers();
        QVERIFY(r.settled(screen, 1));
        auto *search = require<QLineEdit>(screen, company::UsersAdminScreen::kSearch);
        // Qt gives a widget the keyboard focus only while its window is active, so this has to
        // come before setFocus.
        QVERIFY(activateWindowOf(search));
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("alice"));
        // The clock stands still while the five keys are typed, so the wait is measured from one
        // moment: 299 ms is too early, 300 is due.
        r.clock.advance(299);
        pump(20);
        QCOMPARE(r.userLoads(), 1);
        r.clock.advance(1);
        QVERIFY(r.settled(screen, 2));
        QCOMPARE(r.lastUsersQuery(), QStringLiteral("search=alice"));
        // A role chosen by keyboard loads at once.
        auto *role = require<QComboBox>(screen, company::UsersAdminScreen::kRoleFilter);
        role->setFocus();
        // Down moves from "All" to the next entry, whose query value is admin.
        QTest::keyClick(role, Qt::Key_Down);
        QVERIFY(r.settled(screen, 3));
        QCOMPARE(r.lastUsersQuery(), QStringLiteral("search=alice&role=admin"));
        // Enter searches at once; "Clear filters" makes one request without a query.
        search->setFocus();
        // The query is the same as before, yet Enter still makes a request: load 4 comes from the
        // key alone.
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(r.settled(screen, 4));
        QTRY_VERIFY(isShown(screen, company::UsersAdminScreen::kClearFilters));
        click(require<QToolButton>(screen, company::UsersAdminScreen::kClearFilters));
        QVERIFY(r.settled(screen, 5));
        QCOMPARE(r.lastUsersQuery(), QString());
        r.clock.advance(1000);
        pump(20);
        QCOMPARE(r.userLoads(), 5);
        // Clearing has to reset the widgets as well as the query, or the screen would show filters
        // that aren't applied.
        QCOMPARE(role->currentText(), QStringLiteral("All"));
        QCOMPARE(require<QComboBox>(screen, company::UsersAdminScreen::kStatusFilter)->currentText(), QStringLiteral("All"));
        QVERIFY(search->text().isEmpty());
        QVERIFY(!isShown(screen, company::UsersAdminScreen::kClearFilters));
    }

    void rowsShowTheRecordsAsPlainText()
    {
        using Row = company::AdminUserRow;
        UsersScreenRig r;
        r.prepareAdmin();
        company::UsersAdminScreen *screen = r.openUsers();
        QVERIFY(r.settled(screen, 1));
        company::AdminUsersListView *list = screen->list();
        // Rows are built some time after the load is applied, so wait for the first and the last
        // before reading them.
        QTRY_VERIFY(list->rowWidget(0) && list->rowWidget(5));
        // A text among the records is a row of no height.
        QCOMPARE(list->rowHeight(4), 0);
        // The text element keeps its index but gets no widget. The rows after it therefore still
        // match their positions in the reply.
        QVERIFY(!list->rowWidget(4));
        // The administrator has no sub-administrator button, though its "SubAdmin" chip shows.
        QVERIFY(!findOrNull(list, UsersScreenRig::key(Row::kSubAdminPrefix, 0)));
        QStringList chips;
        for (ui::InfoChip *chip : list->rowWidget(0)->chips())
            chips << chip->label();
        // The parentheses keep the commas of the braced list from being taken as separate
        // arguments of the macro.
        QCOMPARE(chips, (QStringList{"Active", "Administrator", "SubAdmin", "Authenticator enabled"}));
        QCOMPARE(list->rowWidget(1)->chips().last()->label(), QStringLiteral("Low Risk (12)"));
        // Another person's e-mail is never read as rich text.
        QCOMPARE(require<ui::PaintedText>(list, UsersScreenRig::key(Row::kEmailPrefix, 3))->text(), QStringLiteral("<b>new</b>@acme.test"));
        // The button names the change it would make: row 3 is inactive and offers to activate, row
        // 1 is active and offers the opposite.
        QCOMPARE(require<QToolButton>(list, UsersScreenRig::key(Row::kActivePrefix, 3))->toolTip(), QStringLiteral("Activate User"));
        QCOMPARE(require<QToolButton>(list, UsersScreenRig::key(Row::kActivePrefix, 1))->toolTip(), QStringLiteral("Deactivate User"));
    }

    void rowButtonsOpenTheAccountPages()
    {
        using Row = company::AdminUserRow;
        UsersScreenRig r;
        r.prepareAdmin();
        // Row 1 holds the account with id 2, so the row number and the id in the path differ; a
        // mix-up of the two would miss these answers.
        r.backend().onJson("GET", QStringLiteral("/admin/users/2/device-risk"), 200, R"({"risk_level":"LOW","devices":[]})");
        r.backend().onJson("GET", QStringLiteral("/admin/users/2/audit-logs"), 200, R"({"data":[],"total":0})");
        company::UsersAdminScreen *screen = r.openUsers();
        QVERIFY(r.settled(screen, 1));
        company::AdminUsersListView *list = screen->list();
        QTRY_VERIFY(list->rowWidget(2));
        // An id given as text opens nothing.
        click(require<QToolButton>(list, UsersScreenRig::key(Row::kDeviceRiskPrefix, 2)));
        click(require<QToolButton>(list, UsersScreenRig::key(Row::kAuditLogPrefix, 2)));
        // Time for a wrongly opened page to appear before the current page is checked.
        pump(20);
        QCOMPARE(r.navigator->currentPage(), screen);
        click(require<QToolButton>(list, UsersScreenRig::key(Row::kDeviceRiskPrefix, 1)));
        QTRY_COMPARE(r.navigator->currentPage()->objectName(), QString::fromLatin1(company::DeviceRiskScreen::kScreen));
        // The path carries the id, so this count proves that the page asked for the clicked row's
        // account and did so once.
        QTRY_COMPARE(r.backend().countOf(QStringLiteral("/admin/users/2/device-risk")), 1);
        r.navigator->pop();
        // The users page has to be current again before its audit log button can be focused.
        QTRY_COMPARE(r.navigator->currentPage(), screen);
        // By keyboard: the audit log button of the same row, focused and pressed.
        auto *audit = require<QToolButton>(list, UsersScreenRig::key(Row::kAuditLogPrefix, 1));
        QVERIFY(activateWindowOf(audit));
        audit->setFocus();
        QTest::keyClick(audit, Qt::Key_Space);
        QTRY_COMPARE(r.navigator->currentPage()->objectName(), QStringLiteral("AuditLogScreen"));
        QTRY_COMPARE(r.backend().countOf(QStringLiteral("/admin/users/2/audit-logs")), 1);
    }

    void aRefusedLoadOnTheScreenKeepsTheRows()
    {
        UsersScreenRig r;
        r.prepareAdmin();
        company::UsersAdminScreen *screen = r.openUsers();
        QVERIFY(r.settled(screen, 1));
        // Swapped in after the first load succeeded, so that the refusal meets a list that already
        // shows rows.
        r.backend().onJson("GET", QStringLiteral("/admin/users"), 403,
                           R"({"error":{"code":"admin_required","message":"Administrator access required"}})");
        QVERIFY(activateWindowOf(screen));
        require<QLineEdit>(screen, company::UsersAdminScreen::kSearch)->setFocus();
        // The search field holds the focus while the key goes to the window, so the refresh must
        // work without the list being focused.
        QTest::keyClick(screen->window(), Qt::Key_F5);
        QVERIFY(r.settled(screen, 2));
        QTRY_COMPARE(r.messages().size(), 1);
        QVERIFY2(r.messages().first().startsWith(QStringLiteral("Error fetching users: ")), qPrintable(r.messages().first()));
        // All six rows are kept, the one without a record included, and the list isn't replaced by
        // an error or empty view.
        QCOMPARE(screen->list()->rowCount(), 6);
        QVERIFY(screen->list()->isVisible());
    }

    void anEmptyListSaysSo()
    {
        UsersScreenRig r;
        r.prepareAdmin();
        // Must come after prepareAdmin, which sets the fixture answer, and before openUsers, which
        // makes the first load.
        r.backend().onJson("GET", QStringLiteral("/admin/users"), 200, "[]");
        company::UsersAdminScreen *screen = r.openUsers();
        QVERIFY(r.settled(screen, 1));
        QTRY_VERIFY(isShown(screen, company::UsersAdminScreen::kEmpty));
        QCOMPARE(require<QLabel>(screen, company::UsersAdminScreen::kEmpty)->text(), QStringLiteral("No users found"));
        // Refreshing must stay possible with no rows to show.
        click(require<QToolButton>(screen, company::UsersAdminScreen::kRefresh));
        QVERIFY(r.settled(screen, 2));
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        QTest::newRow("1280 light") << 1280 << "light" << "en";
        QTest::newRow("1280 dark") << 1280 << "dark" << "en";
        QTest::newRow("600 light") << 600 << "light" << "en";
        QTest::newRow("600 dark") << 600 << "dark" << "en";
        QTest::newRow("zh") << 1280 << "light" << "zh";
        QTest::newRow("ms") << 1280 << "light" << "ms";
        QTest::newRow("ms 600") << 600 << "light" << "ms";
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(QString, theme);
        QFETCH(QString, language);
        // Set before the screen is made, so that it is built in the row's language and theme.
        l10n::CurrentCatalogue::instance().setLocale(language);
        ui::theme().setMode(theme == QLatin1String("dark") ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        UsersScreenRig r;
        r.prepareAdmin(QSize(width, 800));
        company::UsersAdminScreen *screen = r.openUsers();
        QVERIFY(r.settled(screen, 1));
        QTRY_VERIFY(screen->list()->rowWidget(5));
        pump(50);
        // At 600 px the two filters must sit at different heights; at 1280 px they must share one.
        const bool stacked = width < company::kUserFilterStackWidth;
        auto *role = require<QComboBox>(screen, company::UsersAdminScreen::kRoleFilter);
        auto *status = require<QComboBox>(screen, company::UsersAdminScreen::kStatusFilter);
        // Stacked below 640 px, side by side from there on.
        QCOMPARE(role->mapTo(screen, QPoint()).y() != status->mapTo(screen, QPoint()).y(), stacked);
        // The parts that vary go into the name, such as users_admin_600_dark or
        // users_admin_1280_ms. The zh name has no width, so a second zh row would need a name of
        // its own.
        saveScreenshot(r.window(), language == QLatin1String("zh") ? QStringLiteral("users_admin_zh")
                                   : language == QLatin1String("ms") ? QStringLiteral("users_admin_%1_ms").arg(width)
                                                                   : QStringLiteral("users_admin_%1_%2").arg(width).arg(theme));
        // Theme and locale are shared by the whole process; left changed, they would carry over
        // into tests that expect English texts.
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }
};

QV_TEST_CLASS(UsersAdminTest)
#include "users_admin_test.moc"
