/*
 * Drives the company members screen and the functions behind it with scripted replies: what is
 * shown, which request a control sends, and who may change whom. The screen tests share the rig r
 * and keep one order: prepare() builds the fixture with default replies, a test may replace some
 * of them, and open() creates the screen and waits for its first load. After that waitForLoads()
 * takes the running total of list requests, not the number of new ones. The search delay runs on
 * the rig's manual clock, so it is checked to the millisecond. The tests of the readers and of the
 * rights call the functions directly and need no window.
 */
#include "company_members_rig.h"
#include "support/test_registry.h"

#include "company/members/company_member_types.h"
#include "ui/widgets/form_field.h"
#include "ui/widgets/info_chip.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace testsupport;
using Screen = company::CompanyMembersScreen;

namespace {

// The narrow no-break space that stands between the time and AM or PM. An ordinary space looks
// alike but fails the comparison.
const QString kNnbsp(QChar(0x202F));

QString membersText(QWidget *root, const QString &key) { return require<QLabel>(root, key)->text(); }

// A "-" leaves the key out altogether, so a row without a role can be told from one whose role is
// an empty text.
json::Object memberRow(const QString &role, const QString &status)
{
    json::Object o;
    o["user_id"] = 8;
    if (role != QLatin1String("-"))
        o["role"] = json::str(role);
    if (status != QLatin1String("-"))
        o["status"] = json::str(status);
    return o;
}

} // namespace

// One object runs all the slots, so r outlives a single test and is filled again by the next
// prepare().
class CompanyMembersTest : public QObject {
    Q_OBJECT
    CompanyMembersRig r;

    QLineEdit *search() { return require<QLineEdit>(r.screen, QString::fromLatin1(Screen::kSearch)); }
    // Gives the titles in list order, and leaves the list scrolled to its last row.
    QStringList rowTitles()
    {
        // Only the rows in view are built: each row is brought into view to be read.
        QStringList titles;
        ui::VirtualList *rows = r.screen->memberRows();
        // A hidden list counts as having no titles, even if it still holds rows. Visibility is
        // asked relative to the screen, so it does not depend on the window being shown.
        for (int i = 0; rows->isVisibleTo(r.screen) && i < rows->count(); ++i) {
            rows->scrollToRow(i);
            if (QWidget *row = rows->rowWidget(i))
                for (QLabel *label : row->findChildren<QLabel *>(QString::fromLatin1(Screen::kMemberTitle)))
                    titles << label->text();
        }
        return titles;
    }
    // Qt emits activated for a user's choice but not for setCurrentIndex(), so the signal is sent
    // by hand. It is sent even when the index was already current, which
    // filtersAndPageSizeStartOver uses to choose the same page size twice.
    void chooseInCombo(const char *key, int index)
    {
        auto *combo = require<QComboBox>(r.screen, QString::fromLatin1(key));
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row. The window and its screen go
    // while the rig's clock still exists, as their timers need. The rig's plain pointers are stale
    // from here until prepare() and open() set them again.
    void cleanup() { r.f.reset(); }

    void firstLoadShowsThePage()
    {
        r.prepare(QStringLiteral("OWNER"));
        // Replaces the fixture's invitations. It has to stand between prepare(), which registers
        // the default, and open(), which requests it.
        r.backend().onJson("GET", kInvitationsPath, 200, "[{\"id\":11,\"email\":\"new@acme.test\",\"status\":\"PENDING\"}]");
        r.open();
        const RecordedRequest first = r.backend().requestsTo(kMembersPath).first();
        // The whole query is compared, which fixes the order of its parameters and shows that an
        // unset role and an empty search are left out.
        QCOMPARE(first.query.toString(), QStringLiteral("page=1&page_size=10&member_status=CURRENT"));
        QCOMPARE(first.header("Authorization"), QByteArray("Bearer tk-members"));
        // One load asks for the invitations as well as the members.
        QCOMPARE(r.backend().countOf(kInvitationsPath), 1);
        // A blank name gives way to the e-mail; names are plain text.
        QTRY_COMPARE(rowTitles(), (QStringList{"Olivia Owner", "Adam Admin", "mia@acme.test", "<b>Vic</b> Viewer", "Lee Left", "Nora"}));
        for (QLabel *label : r.screen->findChildren<QLabel *>(QString::fromLatin1(Screen::kMemberTitle)))
            QCOMPARE(label->textFormat(), Qt::PlainText);
        // The chip is looked up inside the member's own row, because other rows use the same
        // names. row() scrolls there first, so the row exists.
        const auto chip = [this](qint64 id, const char *key) {
            return require<ui::InfoChip>(r.row(id), QString::fromLatin1(key))->label();
        };
        // The member's menu in menusFollowTheRights agrees with these chips: it leaves out the
        // role Member and offers to reactivate access.
        QCOMPARE(chip(6, Screen::kMemberRoleChip), QStringLiteral("Member"));
        QCOMPARE(chip(6, Screen::kMemberStatusChip), QStringLiteral("Suspended"));
        QCOMPARE(chip(4, Screen::kMemberRoleChip), QStringLiteral("Viewer"));
        QCOMPARE(chip(1, Screen::kMemberRoleChip), QStringLiteral("Owner"));
        // The dates line in the session's zone.
        const auto dates = [this](qint64 id) {
            return membersText(r.screen, QString::fromLatin1(Screen::kDatesPrefix) + QString::number(id));
        };
        // The joining time carries its zone, the leaving date has neither time nor zone. The zone
        // comes from the profile set in prepare(), so the texts do not depend on the machine's
        // own: 4:00 PM here is 8:00 UTC.
        QCOMPARE(dates(5), "Joined 11/1/2023 4:00" + kNnbsp + "PM (Asia/Kuala_Lumpur) · Left 4/1/2024 · removed by Olivia Owner");
        QCOMPARE(dates(3), "Joined 3/5/2024 10:00" + kNnbsp + "AM (Asia/Kuala_Lumpur)");
        QCOMPARE(dates(4), "Joined 3/6/2024 5:30" + kNnbsp + "PM (Asia/Kuala_Lumpur)");
        QVERIFY(!findOrNull(r.screen, QString::fromLatin1(Screen::kDatesPrefix) + QStringLiteral("6")));
        // The count is the reply's total, not the six rows received. The range, too, follows from
        // page 1, size 10 and the total of 57.
        QCOMPARE(membersText(r.screen, QString::fromLatin1(Screen::kCount)), QStringLiteral("57 members"));
        QCOMPARE(membersText(r.screen, QString::fromLatin1(Screen::kPageSummary)), QStringLiteral("1–10 of 57"));
        QVERIFY(!require<QToolButton>(r.screen, QString::fromLatin1(Screen::kPreviousPage))->isEnabled());
        QVERIFY(require<QToolButton>(r.screen, QString::fromLatin1(Screen::kNextPage))->isEnabled());
        // The owner manages everyone but the owner and those who left.
        for (qint64 id : {1, 5})
            QVERIFY2(!r.menuButton(id), qPrintable(QString::number(id)));
        for (qint64 id : {2, 3, 4, 6})
            QVERIFY2(r.menuButton(id), qPrintable(QString::number(id)));
        // Lets the layout settle first: a scroll bar limits its value to its current range, so
        // scrolling too early could end short of 200.
        pump(20);
        r.screen->findChild<QScrollArea *>()->verticalScrollBar()->setValue(200);
        pump(20);
        saveScreenshotAndMalay(r.window(), QStringLiteral("company_members_1280"));
    }

    void narrowWindowWrapsTheControls()
    {
        r.prepare(QStringLiteral("OWNER"), QSize(600, 900));
        r.open();
        pump(20);
        saveScreenshotAndMalay(r.window(), QStringLiteral("company_members_600"));
        // Narrower still: the second filter and the paging groups move to the next line.
        auto *role = require(r.screen, QString::fromLatin1(Screen::kRoleFilter));
        auto *status = require(r.screen, QString::fromLatin1(Screen::kStatusFilter));
        auto *summary = require(r.screen, QString::fromLatin1(Screen::kPageSummary));
        auto *pageSize = require(r.screen, QString::fromLatin1(Screen::kPageSize));
        // Positions are mapped to the screen, so widgets with different parents can be compared.
        const auto top = [this](QWidget *w) { return w->mapTo(r.screen, QPoint()).y(); };
        // At 600 pixels both filters share a line. Without this check, the difference found after
        // the resize would not prove that anything wrapped.
        QCOMPARE(top(status), top(role));
        r.window()->resize(320, 900);
        // The new layout may come with later events, so the check is retried.
        QTRY_VERIFY(top(status) > top(role));
        QTRY_VERIFY(top(summary) > top(pageSize));
        // The right edge of the summary stays within the screen, so wrapping leaves nothing cut
        // off at the side.
        QVERIFY(summary->mapTo(r.screen, QPoint(summary->width(), 0)).x() <= r.screen->width());
    }

    // The wait is 300 ms from the latest change. "ab" is typed at 0 and "c" at 100, so at 399
    // nothing has been sent and at 400 one request goes out. A wait that did not start again would
    // have fired at 300.
    void searchWaitsForAPause()
    {
        r.prepare(QStringLiteral("ADMIN"));
        r.open();
        // Moves to page 2 first, so that the return to page 1 with a new search can be seen.
        click(require(r.screen, QString::fromLatin1(Screen::kNextPage)));
        r.waitForLoads(2);
        QCOMPARE(r.lastMembersQuery().queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
        typeText(search(), QStringLiteral("ab"));
        r.clock.advance(100);
        QTest::keyClicks(search(), QStringLiteral("c"));
        r.clock.advance(299);
        // Gives a request sent too early the time to arrive; without the pause the count could
        // miss it.
        pump(50);
        QCOMPARE(r.backend().countOf(kMembersPath), 2);
        r.clock.advance(1);
        r.waitForLoads(3);
        QCOMPARE(r.lastMembersQuery().toString(), QStringLiteral("page=1&page_size=10&search=abc&member_status=CURRENT"));
        // Moving the cursor is a change too; blanks send no search.
        search()->setCursorPosition(1);
        r.clock.advance(300);
        r.waitForLoads(4);
        // Clearing and the three blanks are several changes in a row, yet they end in one load,
        // because the clock does not move between them.
        search()->clear();
        QTest::keyClicks(search(), QStringLiteral("   "));
        r.clock.advance(300);
        r.waitForLoads(5);
        QCOMPARE(r.lastMembersQuery().toString(), QStringLiteral("page=1&page_size=10&member_status=CURRENT"));
        // Confirms that no late request follows the fifth load.
        pump(50);
        QCOMPARE(r.backend().countOf(kMembersPath), 5);
    }

    // Each step is followed by waitForLoads() with the next total, because the controls are
    // disabled while a load runs and the query is read from the latest request.
    void filtersAndPageSizeStartOver()
    {
        r.prepare(QStringLiteral("OWNER"));
        r.open();
        // Starts from page 2, so that page=1 in the next query shows that the filter went back to
        // the start.
        click(require(r.screen, QString::fromLatin1(Screen::kNextPage)));
        r.waitForLoads(2);
        // By keyboard: the next role in the list.
        auto *role = require<QComboBox>(r.screen, QString::fromLatin1(Screen::kRoleFilter));
        // Key presses reach the combo box through the focus, which needs an active window.
        activateWindowOf(role);
        role->setFocus();
        QTest::keyClick(role, Qt::Key_Down);
        // Checked at once, before any waiting: the filter is locked as soon as the load starts.
        QVERIFY(!role->isEnabled());
        r.waitForLoads(3);
        QCOMPARE(r.lastMembersQuery().toString(), QStringLiteral("page=1&page_size=10&role=OWNER&member_status=CURRENT"));
        // The first entry stands for no role filter, and the parameter disappears from the query.
        chooseInCombo(Screen::kRoleFilter, 0);
        r.waitForLoads(4);
        QCOMPARE(r.lastMembersQuery().toString(), QStringLiteral("page=1&page_size=10&member_status=CURRENT"));
        // Unlike the role, the widest status choice is sent by name, as ALL.
        chooseInCombo(Screen::kStatusFilter, 4);
        r.waitForLoads(5);
        QCOMPARE(r.lastMembersQuery().toString(), QStringLiteral("page=1&page_size=10&member_status=ALL"));
        chooseInCombo(Screen::kPageSize, 1);
        r.waitForLoads(6);
        QCOMPARE(r.lastMembersQuery().toString(), QStringLiteral("page=1&page_size=25&member_status=ALL"));
        // The range follows the chosen size, not the rows received: the fixture's page is the same
        // as before.
        QCOMPARE(membersText(r.screen, QString::fromLatin1(Screen::kPageSummary)), QStringLiteral("1–25 of 57"));
        // Choosing the size already in use sends nothing, so the total stays at six.
        chooseInCombo(Screen::kPageSize, 1);
        pump(50);
        QCOMPARE(r.backend().countOf(kMembersPath), 6);
    }

    // A total counts only if it is a JSON number. Otherwise the number of rows takes its place, so
    // one row with the text "40" gives "1 member".
    void countAndRangeFollowTheReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("range");
        QTest::addColumn<bool>("next");
        QTest::addColumn<bool>("empty");
        QTest::newRow("no total: the rows") << QByteArray("{\"data\":[{\"user_id\":1},{\"user_id\":2},{\"user_id\":3}]}")
                                            << "3 members" << "1–3 of 3" << false << false;
        QTest::newRow("total as text counts as missing") << QByteArray("{\"data\":[{\"user_id\":1}],\"total\":\"40\"}")
                                                         << "1 member" << "1–1 of 1" << false << false;
        // With nothing to show the range is 0–0, not 1–0.
        QTest::newRow("nothing") << QByteArray("{\"data\":[],\"total\":0}") << "0 members" << "0–0 of 0" << false << true;
        QTest::newRow("data not a list") << QByteArray("{\"data\":{}}") << "0 members" << "0–0 of 0" << false << true;
        // One row arrives, but the total of 11 rules: the page of ten ends at 10, and since 11 is
        // more than 10 there is a next page.
        QTest::newRow("more pages") << QByteArray("{\"data\":[{\"user_id\":1}],\"total\":11}") << "11 members" << "1–10 of 11" << true
                                    << false;
    }
    void countAndRangeFollowTheReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, count);
        QFETCH(QString, range);
        QFETCH(bool, next);
        QFETCH(bool, empty);
        r.prepare(QStringLiteral("OWNER"));
        // Replaces the default page before open() requests it; later it would miss the first load.
        r.backend().onJson("GET", kMembersPath, 200, reply);
        r.open();
        QCOMPARE(membersText(r.screen, QString::fromLatin1(Screen::kCount)), count);
        QCOMPARE(membersText(r.screen, QString::fromLatin1(Screen::kPageSummary)), range);
        QCOMPARE(require<QToolButton>(r.screen, QString::fromLatin1(Screen::kNextPage))->isEnabled(), next);
        // Checked both ways, so the empty text must also stay hidden when there are rows.
        QTRY_COMPARE(isShown(r.screen, QString::fromLatin1(Screen::kEmpty)), empty);
        if (empty)
            QCOMPARE(membersText(r.screen, QString::fromLatin1(Screen::kEmpty)), QStringLiteral("No company members found."));
    }

    void rowRange_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("size");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::newRow("none") << 1 << 10 << qint64(0) << qint64(0) << qint64(0);
        // The first row is (2 - 1) * 10 + 1 = 11, and the last is the smaller of 2 * 10 and 57.
        QTest::newRow("middle") << 2 << 10 << qint64(57) << qint64(11) << qint64(20);
        QTest::newRow("last page ends at the total") << 6 << 10 << qint64(57) << qint64(51) << qint64(57);
        // Past the end the first row is not limited: 7 * 10 + 1 = 71, while the last stops at 57.
        // A caller must expect first to be greater than last.
        QTest::newRow("past the last page") << 8 << 10 << qint64(57) << qint64(71) << qint64(57);
    }
    void rowRange()
    {
        QFETCH(int, page);
        QFETCH(int, size);
        QFETCH(qint64, total);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        QCOMPARE(company::rowRangeOf(page, size, total), (company::RowRange{first, last}));
    }

    // The readers' null and type rules for the members page, a member row and an invitation row.
    void memberReplies_data()
    {
        // The last three columns describe the first row, so in cases without rows they are mere
        // fillers.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("rows");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<QString>("title");  // of the first row
        QTest::addColumn<bool>("hasUserId");
        QTest::addColumn<bool>("hasRole");
        QTest::newRow("no data") << QByteArray("{}") << 0 << qint64(0) << false << "" << false << false;
        // A null list reads like a missing one: no rows, but not malformed. The numeric total is
        // kept even so.
        QTest::newRow("data null") << QByteArray(R"({"data":null,"total":4})") << 0 << qint64(4) << false << "" << false << false;
        // A list of the wrong type is marked malformed, unlike a missing one. The total "4" is a
        // text, so the row count of 0 is used.
        QTest::newRow("data a text") << QByteArray(R"({"data":"rows","total":"4"})") << 0 << qint64(0) << true << "" << false << false;
        // The 7 is no object and is skipped, which leaves one row and, as "9" is a text, a total
        // of 1. The id "12" is accepted as a number, the blank name gives way to the e-mail, and
        // the role 3 counts as missing.
        QTest::newRow("numeric id text, blank name, numeric role")
            << QByteArray(R"({"data":[7,{"user_id":"12","name":"  ","email":"a@x.test","role":3}],"total":"9"})") << 1 << qint64(1) << false
            << "a@x.test" << true << false;
        // An unreadable id does not cost the row: it is still listed and counted, without a user
        // id.
        QTest::newRow("name shown, id not a number")
            << QByteArray(R"({"data":[{"user_id":"x","name":"Ann","email":null,"role":"ADMIN"}]})") << 1 << qint64(1) << false << "Ann"
            << false << true;
    }
    void memberReplies()
    {
        QFETCH(QByteArray, reply);
        const company::MembersPageReply page = company::readMembersPage(json::decode(reply).as_object());
        QTEST(int(page.rows.size()), "rows");
        QTEST(page.total, "total");
        QTEST(page.malformed, "malformed");
        // Leaves before rows[0] is touched, which an empty list does not have.
        if (page.rows.isEmpty())
            return;
        QTEST(company::memberTitle(page.rows[0]), "title");
        QTEST(page.rows[0].userId.has_value(), "hasUserId");
        QTEST(page.rows[0].role.has_value(), "hasRole");
    }

    // Pending and expired invitations can be sent again, but just the pending one can be revoked.
    // A missing or null role is read as MEMBER.
    void invitationReplies_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("resend");
        QTest::addColumn<bool>("revoke");
        QTest::addColumn<bool>("hasId");
        QTest::newRow("empty") << QByteArray("{}") << "MEMBER" << false << false << false;
        QTest::newRow("pending, numeric id text") << QByteArray(R"({"id":"5","role":"VIEWER","status":"PENDING"})") << "VIEWER" << true << true << true;
        QTest::newRow("expired, role null") << QByteArray(R"({"id":5,"role":null,"status":"EXPIRED"})") << "MEMBER" << true << false << true;
        // A status of the wrong type offers neither action, just like a missing one.
        QTest::newRow("status a number") << QByteArray(R"({"id":5,"status":1})") << "MEMBER" << false << false << true;
    }
    void invitationReplies()
    {
        QFETCH(QByteArray, row);
        const company::CompanyInvitation invitation = company::readCompanyInvitation(json::decode(row).as_object());
        QTEST(company::invitationRole(invitation), "role");
        QTEST(company::invitationOffersResend(invitation), "resend");
        QTEST(company::invitationOffersRevoke(invitation), "revoke");
        QTEST(invitation.id.has_value(), "hasId");
    }

    // The row's role and status come first, then the role of the session. A "-" means that the
    // value is absent.
    void whoManagesWhom_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("session");
        QTest::addColumn<bool>("manages");
        QTest::newRow("nobody manages the owner") << "OWNER" << "ACTIVE" << "OWNER" << false;
        QTest::newRow("nobody manages one who left") << "MEMBER" << "LEFT" << "OWNER" << false;
        QTest::newRow("owner, administrator") << "ADMIN" << "ACTIVE" << "OWNER" << true;
        QTest::newRow("owner, row without role") << "-" << "SUSPENDED" << "OWNER" << true;
        // For the owner an unknown status does not stand in the way, whereas LEFT does.
        QTest::newRow("owner, unknown status") << "VIEWER" << "PAUSED" << "OWNER" << true;
        QTest::newRow("administrator, member") << "MEMBER" << "SUSPENDED" << "ADMIN" << true;
        QTest::newRow("administrator, viewer") << "VIEWER" << "ACTIVE" << "ADMIN" << true;
        QTest::newRow("administrator, administrator") << "ADMIN" << "ACTIVE" << "ADMIN" << false;
        // An administrator needs a row that says MEMBER or VIEWER. A missing role is not taken for
        // MEMBER here, though the owner may manage such a row.
        QTest::newRow("administrator, row without role") << "-" << "ACTIVE" << "ADMIN" << false;
        QTest::newRow("administrator, one who left") << "VIEWER" << "LEFT" << "ADMIN" << false;
        QTest::newRow("member") << "VIEWER" << "ACTIVE" << "MEMBER" << false;
        QTest::newRow("no session role") << "VIEWER" << "ACTIVE" << "-" << false;
    }
    void whoManagesWhom()
    {
        QFETCH(QString, role);
        QFETCH(QString, status);
        QFETCH(QString, session);
        QFETCH(bool, manages);
        const std::optional<QString> sessionRole = session == QLatin1String("-") ? std::nullopt : std::optional<QString>(session);
        // The row passes through the same reader as a reply, so the rule is tested on values as
        // they are read from JSON.
        QCOMPARE(company::canManageMember(company::readCompanyMember(memberRow(role, status)), sessionRole), manages);
    }

    void menusFollowTheRights()
    {
        r.prepare(QStringLiteral("OWNER"));
        r.open();
        QMenu *menu = r.openMenu(6);
        QVERIFY(menu);
        // The member's present role is not offered. Separators are left out of the texts.
        QCOMPARE(CompanyMembersRig::menuTexts(menu),
                 (QStringList{"Transfer ownership", "Administrator", "Viewer", "Reactivate company access"}));
        // Each menu is closed before the next is opened, because openMenu() takes whichever popup
        // is active and could return the old one.
        menu->close();
        menu = r.openMenu(2);
        QCOMPARE(CompanyMembersRig::menuTexts(menu),
                 (QStringList{"Transfer ownership", "Member", "Viewer", "Suspend company access"}));
        menu->close();
        // The session's role changes: the rows follow at once.
        r.setRole(QStringLiteral("ADMIN"));
        // Waits for the rows to follow the new role; the checks after it rely on that.
        QTRY_VERIFY(!r.menuButton(2));
        QVERIFY(!r.menuButton(6));
        menu = r.openMenu(3);
        // An administrator is offered neither the transfer of ownership nor the administrator
        // role.
        QCOMPARE(CompanyMembersRig::menuTexts(menu), (QStringList{"Viewer", "Suspend company access"}));
        menu->close();
        QVERIFY(r.menuButton(4));
    }

    // The choice "status" is a switch whose direction depends on the row: an active member is
    // suspended, and the member with the unknown status is activated. A choice starting with
    // "role:" names the new role itself.
    void confirmedChangeSendsOnePatch_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("unknown status reactivates") << qint64(6) << "status" << "nora@acme.test" << QByteArray("{\"status\":\"ACTIVE\"}");
        QTest::newRow("active is suspended") << qint64(3) << "status" << "mia@acme.test" << QByteArray("{\"status\":\"SUSPENDED\"}");
        QTest::newRow("a role") << qint64(3) << "role:VIEWER" << "mia@acme.test" << QByteArray("{\"role\":\"VIEWER\"}");
        QTest::newRow("administrator") << qint64(4) << "role:ADMIN" << "vic@acme.test" << QByteArray("{\"role\":\"ADMIN\"}");
    }
    void confirmedChangeSendsOnePatch()
    {
        QFETCH(qint64, id);
        QFETCH(QString, choice);
        QFETCH(QString, email);
        QFETCH(QByteArray, body);
        r.prepare(QStringLiteral("OWNER"));
        // The wildcard stands for the user id at the end of the path. The answer names user 1,
        // whichever member was changed, so the test does not depend on the reply describing that
        // member.
        r.backend().onJson("PATCH", kMembersPath + QStringLiteral("/*"), 200, "{\"user_id\":1}");
        r.open();
        CompanyMembersRig::choose(r.openMenu(id), choice);
        QTRY_VERIFY(shownTopLevel(QString::fromLatin1(Screen::kUpdateDialog)));
        QWidget *dialog = shownTopLevel(QString::fromLatin1(Screen::kUpdateDialog));
        // The question is searched for among the dialog's labels by its full text, which must name
        // the member's e-mail address.
        bool asked = false;
        for (QLabel *label : dialog->findChildren<QLabel *>())
            asked = asked || label->text() == "Apply this membership change to " + email + "?";
        QVERIFY(asked);
        click(require(dialog, QString::fromLatin1(Screen::kUpdateConfirm)));
        QTRY_COMPARE(r.backend().countOf(kMembersPath + QStringLiteral("/") + QString::number(id)), 1);
        const RecordedRequest patch = r.backend().requestsTo(kMembersPath + QStringLiteral("/") + QString::number(id)).first();
        QCOMPARE(patch.method, QByteArray("PATCH"));
        // Both sides are decoded, so spacing does not matter, but an extra key would fail the
        // test.
        QCOMPARE(json::decode(patch.body), json::decode(body));
        QCOMPARE(patch.header("Content-Type"), QByteArray("application/json"));
        // A successful change loads the list again, which makes the second request.
        r.waitForLoads(2);
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Company member updated")});
    }

    void dismissedConfirmationSendsNothing_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Close") << false;
        QTest::newRow("Escape") << true;
    }
    // Both ways out must leave the member as it was. The dialog has to be gone before the requests
    // are counted, so that its result has been delivered.
    void dismissedConfirmationSendsNothing()
    {
        QFETCH(bool, byEscape);
        r.prepare(QStringLiteral("ADMIN"));
        r.open();
        CompanyMembersRig::choose(r.openMenu(4), QStringLiteral("status"));
        QTRY_VERIFY(shownTopLevel(QString::fromLatin1(Screen::kUpdateDialog)));
        QWidget *dialog = shownTopLevel(QString::fromLatin1(Screen::kUpdateDialog));
        if (byEscape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            click(require(dialog, QString::fromLatin1(Screen::kUpdateClose)));
        QTRY_VERIFY(!shownTopLevel(QString::fromLatin1(Screen::kUpdateDialog)));
        // Leaves time for a request that should not come, so that the zero below means something.
        pump(50);
        QCOMPARE(r.backend().countOf(kMembersPath + QStringLiteral("/4")), 0);
        // Still the first load: dismissing the dialog does not refresh the list either.
        QCOMPARE(r.backend().countOf(kMembersPath), 1);
    }

    void refusalsShowTheLocalizedReason()
    {
        // The screen only hides: a member's token reaches the backend, which refuses it.
        r.prepare(QStringLiteral("MEMBER"));
        // The code selects the text of the notice; the backend's own message, "forbidden", does
        // not appear in it.
        r.backend().onJson("GET", kMembersPath, 403,
                           "{\"error\":{\"code\":\"tenant_manage_access_required\",\"message\":\"forbidden\"}}");
        // open() waits for the load to end, not to succeed, so it works for a refused one too.
        r.open();
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral(
                                       "Unable to load company members: Tenant owner or administrator access is required.")});
        QCOMPARE(membersText(r.screen, QString::fromLatin1(Screen::kCount)), QStringLiteral("0 members"));
    }

    void failedChangeKeepsTheList()
    {
        r.prepare(QStringLiteral("OWNER"));
        // This error has no message at all, so the notice can come from the code alone.
        r.backend().onJson("PATCH", kMembersPath + QStringLiteral("/*"), 403,
                           "{\"error\":{\"code\":\"company_admin_delegation_forbidden\"}}");
        r.open();
        CompanyMembersRig::choose(r.openMenu(3), QStringLiteral("role:ADMIN"));
        QTRY_VERIFY(shownTopLevel(QString::fromLatin1(Screen::kUpdateDialog)));
        click(require(shownTopLevel(QString::fromLatin1(Screen::kUpdateDialog)), QString::fromLatin1(Screen::kUpdateConfirm)));
        QTRY_COMPARE(r.messages(), QStringList{QStringLiteral("Only a company owner can manage administrator membership.")});
        // A refused change does not load the list again.
        QCOMPARE(r.backend().countOf(kMembersPath), 1);
        // A reload that fails keeps the rows on screen.
        r.backend().onJson("GET", kInvitationsPath, 500, "{\"detail\":\"Invitations are unavailable\"}");
        click(require(r.screen, QString::fromLatin1(Screen::kRefresh)));
        // The members still answer with 200, so the failure comes from the invitations alone, and
        // it fails the refresh as a whole.
        r.waitForLoads(2);
        // The notice of the refused change is still first in the list, so the newest one is
        // compared.
        QTRY_COMPARE(r.messages().last(), QStringLiteral("Unable to load company members: Invitations are unavailable"));
        QTRY_COMPARE(rowTitles().size(), 6);
        QCOMPARE(membersText(r.screen, QString::fromLatin1(Screen::kCount)), QStringLiteral("57 members"));
    }
};

QV_TEST_CLASS(CompanyMembersTest)
#include "company_members_test.moc"
