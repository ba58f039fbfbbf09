/*
 * Drives the members screen's invitation flows from the outside, through widgets found by key and
 * requests recorded by a fake backend. A test prepares the rig with a role, scripts the replies it
 * needs, opens the screen and then clicks or types. It judges the result by the dialogs shown, the
 * messages, the clipboard and the number of requests per path. A screen load requests the
 * invitations and the members once each, so a second members request is the sign that the screen
 * reloaded after a change.
 */
#include "company_members_rig.h"
#include "support/test_registry.h"

#include "company/members/company_invitations.h"
#include "company/members/company_member_types.h"
#include "ui/widgets/form_field.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace testsupport;
using Screen = company::CompanyMembersScreen;
using Invite = company::InviteMemberDialog;
using Created = company::InvitationCreatedDialog;

namespace {

// Widget keys in the list are a fixed prefix followed by the invitation's id, so the row and each
// of its buttons can be found without knowing its position.
QString invitationButtonKey(const char *prefix, int id) { return QString::fromLatin1(prefix) + QString::number(id); }

// Collects the visible texts in display order, so that one comparison checks the offered roles,
// their order and that no further role is there.
QStringList comboTexts(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

// The rig is a member shared by all tests, but its fixture lives for one data row only. A test
// therefore calls prepare() before it touches backend(), and scripts a reply before the click that
// asks for it.
class CompanyInvitationsTest : public QObject {
    Q_OBJECT
    CompanyMembersRig r;

    // Clicks the invite button and waits for the dialog's window. It returns null if the window
    // does not appear in time, with the failure already recorded.
    QWidget *openInviteDialog()
    {
        click(require(r.screen, QString::fromLatin1(Screen::kInvite)));
        QWidget *dialog = nullptr;
        // QTRY_VERIFY leaves the enclosing function with a plain return on failure, which would
        // not compile in a function returning a pointer. The lambda takes that return, and dialog
        // is set through the reference capture.
        [&] { QTRY_VERIFY((dialog = shownTopLevel(QString::fromLatin1(Invite::kDialog)))); }();
        return dialog;
    }
    // Looks the window up anew at every call, so the result turns null once the dialog is gone and
    // can be polled with QTRY_VERIFY.
    QWidget *createdDialog() { return shownTopLevel(QString::fromLatin1(Created::kDialog)); }

private Q_SLOTS:
    // QtTest calls this after each test function and after each data row, also when the row
    // failed. Dropping the fixture keeps recorded requests, messages and clipboard contents out of
    // the next row's counts.
    void cleanup() { r.f.reset(); }

    // The check takes the text as it stands: a trailing line break already makes it invalid, so
    // trimming is left to the caller.
    void emailCheck_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("one address") << "ana@acme.test" << true;
        QTest::newRow("no dot after the @") << "ana@acme" << false;
        QTest::newRow("two @") << "ana@b@acme.test" << false;
        QTest::newRow("blank inside") << "ana maria@acme.test" << false;
        QTest::newRow("no-break space inside") << QString::fromUtf8("ana\u00A0maria@acme.test") << false;
        QTest::newRow("two addresses") << "ana@acme.test,bo@acme.test" << false;
        QTest::newRow("trailing semicolon") << "ana@acme.test;" << false;
        QTest::newRow("trailing line break") << "ana@acme.test\n" << false;
        // The domain part with its @ has 13 characters, so 241 letters give exactly 254, the
        // longest accepted address, and 242 give 255, the first one refused.
        QTest::newRow("254 characters") << QString(241, QLatin1Char('a')) + "@acme.test.io" << true;
        QTest::newRow("255 characters") << QString(242, QLatin1Char('a')) + "@acme.test.io" << false;
        QTest::newRow("empty") << "" << false;
    }
    void emailCheck()
    {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QCOMPARE(company::isValidInvitationEmail(email), valid);
    }

    // An empty or blank field is its own case: sending is disabled, yet no error shows, since
    // nothing wrong has been typed so far.
    void dialogChecksAndTrimsTheAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("sendEnabled");
        QTest::newRow("valid with blanks around") << "  ana@acme.test  " << false << true;
        QTest::newRow("no dot") << "ana@acme" << true << false;
        QTest::newRow("comma") << "ana@acme.test, bo@acme.test" << true << false;
        QTest::newRow("empty shows no error") << "" << false << false;
        QTest::newRow("only blanks shows no error") << "   " << false << false;
    }
    void dialogChecksAndTrimsTheAddress()
    {
        QFETCH(QString, typed);
        QFETCH(bool, error);
        QFETCH(bool, sendEnabled);
        r.prepare(QStringLiteral("ADMIN"));
        r.open();
        QWidget *dialog = openInviteDialog();
        QVERIFY(dialog);
        auto *input = require<QLineEdit>(dialog, QString::fromLatin1(Invite::kEmail));
        // The input's limit equals the longest address the validity check accepts.
        QCOMPARE(input->maxLength(), 254);
        typeText(input, typed);
        // The error text belongs to the form field that wraps the line edit, so it is reached
        // through the input's parent.
        auto *field = qobject_cast<ui::FormField *>(input->parentWidget());
        QVERIFY(field);
        QCOMPARE(field->error(), error ? QStringLiteral("Enter one valid email address without commas or semicolons.") : QString());
        QCOMPARE(require<QPushButton>(dialog, QString::fromLatin1(Invite::kSend))->isEnabled(), sendEnabled);
        // An administrator grants members and viewers only.
        QCOMPARE(comboTexts(require<QComboBox>(dialog, QString::fromLatin1(Invite::kRole))),
                 (QStringList{"Member", "Viewer"}));
        click(require(dialog, QString::fromLatin1(Invite::kClose)));
        QTRY_VERIFY(!shownTopLevel(QString::fromLatin1(Invite::kDialog)));
        // Gives a request sent by mistake on closing the time to reach the backend before the
        // count below is taken.
        pump(50);
        QCOMPARE(r.backend().requestsTo(kInvitationsPath).size(), 1);  // the first load only
    }

    // Follows one invitation from the typed address to the copied link: the dialog posts it, the
    // screen reloads, and a second dialog shows the link from the reply.
    void ownerInvitesAnAdministrator()
    {
        r.prepare(QStringLiteral("OWNER"));
        r.backend().onJson("POST", kInvitationsPath, 201, FakeBackend::fixture(QStringLiteral("company/invitation_created.json")));
        r.open();
        QWidget *dialog = openInviteDialog();
        QVERIFY(dialog);
        auto *role = require<QComboBox>(dialog, QString::fromLatin1(Invite::kRole));
        QCOMPARE(comboTexts(role), (QStringList{"Administrator", "Member", "Viewer"}));
        // Member is preselected although Administrator comes first, so an owner has to choose the
        // stronger role on purpose.
        QCOMPARE(role->currentText(), QStringLiteral("Member"));
        typeText(require<QLineEdit>(dialog, QString::fromLatin1(Invite::kEmail)), QStringLiteral(" ana@acme.test "));
        // Index 0 is Administrator in the owner's list, which must reach the backend as ADMIN.
        role->setCurrentIndex(0);
        pump(20);
        saveScreenshotAndMalay(dialog, QStringLiteral("invite_member_dialog"));
        // Enter sends: the dialog's default button.
        QTest::keyClick(require<QLineEdit>(dialog, QString::fromLatin1(Invite::kEmail)), Qt::Key_Return);
        QTRY_COMPARE(r.backend().requestsTo(kInvitationsPath).size(), 3);  // first load, the POST, the reload
        RecordedRequest post;
        // The loads and the creation share one path, so the POST has to be picked out by its
        // method.
        for (const RecordedRequest &request : r.backend().requestsTo(kInvitationsPath))
            if (request.method == "POST")
                post = request;
        // The address was typed with a blank on either side, so this also proves that it is
        // trimmed before sending.
        QCOMPARE(CompanyMembersRig::bodyOf(post), json::decode("{\"email\":\"ana@acme.test\",\"role\":\"ADMIN\"}").as_object());
        QCOMPARE(CompanyMembersRig::keysOf(CompanyMembersRig::bodyOf(post)), (QStringList{"email", "role"}));
        // The second members request shows that the reload fetches the whole screen and not just
        // the invitations.
        QCOMPARE(r.backend().countOf(kMembersPath), 2);
        QTRY_VERIFY(createdDialog());
        QCOMPARE(require<QLabel>(createdDialog(), QString::fromLatin1(Created::kDelivery))->text(),
                 QStringLiteral("The invitation was emailed from your company address."));
        auto *url = require<QLabel>(createdDialog(), QString::fromLatin1(Created::kUrl));
        QCOMPARE(url->text(), QStringLiteral("https://acme.test/join?invite=Q7x9"));
        // The link comes from a reply, so the label must show it literally and not interpret it as
        // rich text.
        QCOMPARE(url->textFormat(), Qt::PlainText);
        QVERIFY(url->textInteractionFlags() & Qt::TextSelectableByMouse);
        pump(20);
        saveScreenshotAndMalay(createdDialog(), QStringLiteral("invitation_created_dialog"));
        // Copying also closes the dialog, so the clipboard is compared once the dialog has gone.
        click(require(createdDialog(), QString::fromLatin1(Created::kCopy)));
        QTRY_VERIFY(!createdDialog());
        QCOMPARE(r.f->doubles.clipboard->value, QStringLiteral("https://acme.test/join?invite=Q7x9"));
        QCOMPARE(r.messages(), QStringList());
    }

    // Covers a reply with no link in it, and a 200 in place of the 201 used above. The dialog must
    // still open and explain that nothing was emailed.
    void createdDialogWithoutDeliveryOrAddress()
    {
        r.prepare(QStringLiteral("ADMIN"));
        r.backend().onJson("POST", kInvitationsPath, 200, "{\"email_delivery\":\"NONE\"}");
        // A known earlier value makes the final check meaningful: the clipboard ends up empty only
        // if the copy button really wrote the missing link as an empty text.
        r.f->doubles.clipboard->value = QStringLiteral("before");
        r.open();
        QWidget *dialog = openInviteDialog();
        typeText(require<QLineEdit>(dialog, QString::fromLatin1(Invite::kEmail)), QStringLiteral("bo@acme.test"));
        click(require(dialog, QString::fromLatin1(Invite::kSend)));
        QTRY_VERIFY(createdDialog());
        QCOMPARE(require<QLabel>(createdDialog(), QString::fromLatin1(Created::kDelivery))->text(),
                 QStringLiteral("Not emailed: set up and test Company email first. Copy the link and share it yourself."));
        QCOMPARE(require<QLabel>(createdDialog(), QString::fromLatin1(Created::kUrl))->text(), QString());
        click(require(createdDialog(), QString::fromLatin1(Created::kCopy)));
        QTRY_VERIFY(!createdDialog());
        QCOMPARE(r.f->doubles.clipboard->value, QString());
    }

    // A refused creation keeps the dialog open with the address and role: the reason shows under
    // the address when the refusal names it, else on the dialog's message line.
    void failedCreationShowsTheReason_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("underTheAddress");
        QTest::newRow("names nothing") << QByteArray("{\"error\":{\"code\":\"company_invitation_member_exists\"}}") << false;
        QTest::newRow("names the e-mail")
            << QByteArray("{\"error\":{\"code\":\"company_invitation_member_exists\",\"params\":{\"field\":\"email\"}}}") << true;
    }
    void failedCreationShowsTheReason()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, underTheAddress);
        r.prepare(QStringLiteral("OWNER"));
        r.backend().onJson("POST", kInvitationsPath, 409, reply);
        r.open();
        QWidget *dialog = openInviteDialog();
        typeText(require<QLineEdit>(dialog, QString::fromLatin1(Invite::kEmail)), QStringLiteral("mia@acme.test"));
        auto *role = require<QComboBox>(dialog, QString::fromLatin1(Invite::kRole));
        // Administrator is not the preselected role, so a dialog that reset itself after the
        // refusal would be noticed at the index check below.
        role->setCurrentIndex(0);
        click(require(dialog, QString::fromLatin1(Invite::kSend)));
        // The pointer clears itself if the dialog is destroyed, so the checks below can tell a
        // closed dialog from an open one without touching freed memory.
        QPointer<Invite> invite = dialog->findChild<Invite *>();
        QTRY_COMPARE(r.backend().requestsTo(kInvitationsPath).size(), 2);  // the first load and the POST
        // Stops waiting in both outcomes, when the dialog has gone or when it has finished saving.
        // The next line then fails with a clear text in the first case instead of a timeout.
        QTRY_VERIFY(!invite || !invite->saving());
        QVERIFY2(invite, "the refused creation closed the dialog");
        QVERIFY(shownTopLevel(QString::fromLatin1(Invite::kDialog)));
        QCOMPARE(require<QLineEdit>(dialog, QString::fromLatin1(Invite::kEmail))->text(), QStringLiteral("mia@acme.test"));
        QCOMPARE(role->currentIndex(), 0);
        const QString message = require<QLabel>(dialog, QString::fromLatin1(Invite::kMessage))->text();
        auto *address = qobject_cast<ui::FormField *>(require<QLineEdit>(dialog, QString::fromLatin1(Invite::kEmail))->parentWidget());
        // The reason must appear in exactly one of the two places: the expected one is checked for
        // a text here, the other for being empty further down.
        const QString shown = underTheAddress ? address->error() : message;
        QVERIFY(!shown.isEmpty());
        // The reader must get a sentence, not the backend's error code.
        QVERIFY(!shown.contains(QLatin1String("company_invitation_member_exists")));
        QCOMPARE((underTheAddress ? message : address->error()), QString());
        QVERIFY(require<QPushButton>(dialog, QString::fromLatin1(Invite::kSend))->isEnabled());
        QCOMPARE(r.messages(), QStringList());
        QVERIFY(!createdDialog());
        // One members request means that a refusal does not reload the screen.
        QCOMPARE(r.backend().countOf(kMembersPath), 1);
    }

    // The ids refer to the invitations the fake backend lists. Resending is offered for pending
    // and expired ones, revoking only for pending ones; a missing status is displayed as pending
    // but gets neither button.
    void rowButtonsFollowTheStatus_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("resend");
        QTest::addColumn<bool>("revoke");
        QTest::newRow("pending") << 11 << "Administrator · Pending" << true << true;
        QTest::newRow("expired") << 12 << "Viewer · Expired" << true << false;
        QTest::newRow("accepted") << 13 << "Member · Accepted" << false << false;
        QTest::newRow("revoked") << 14 << "Member · Revoked" << false << false;
        QTest::newRow("no status reads pending, offers nothing") << 15 << "Member · Pending" << false << false;
    }
    void rowButtonsFollowTheStatus()
    {
        QFETCH(int, id);
        QFETCH(QString, subtitle);
        QFETCH(bool, resend);
        QFETCH(bool, revoke);
        r.prepare(QStringLiteral("ADMIN"));
        r.open();
        QWidget *row = require(r.screen, invitationButtonKey(Screen::kInvitationRowPrefix, id));
        // The subtitle label is searched by its exact text among all labels of the row, so its
        // place in the layout does not matter.
        bool found = false;
        for (QLabel *label : row->findChildren<QLabel *>())
            found = found || label->text() == subtitle;
        QVERIFY(found);
        QCOMPARE(findOrNull(r.screen, invitationButtonKey(Screen::kResendPrefix, id)) != nullptr, resend);
        QCOMPARE(findOrNull(r.screen, invitationButtonKey(Screen::kRevokePrefix, id)) != nullptr, revoke);
        // The tooltip can be read only where the button exists, since the other rows have none to
        // require.
        if (resend)
            QCOMPARE(require<QToolButton>(r.screen, invitationButtonKey(Screen::kResendPrefix, id))->toolTip(),
                     QStringLiteral("Resend invitation (new link, valid 7 days)"));
    }

    // Resending has no request of its own: it posts the row's address and role to the creation
    // path, as the dialog does, and ends in the same created dialog.
    void resendIsANewInvitation_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("expired viewer") << 12 << QByteArray("{\"email\":\"old@acme.test\",\"role\":\"VIEWER\"}");
        // The backend decides: an administrator resends an administrator invitation as it is.
        QTest::newRow("pending administrator") << 11 << QByteArray("{\"email\":\"new@acme.test\",\"role\":\"ADMIN\"}");
    }
    void resendIsANewInvitation()
    {
        QFETCH(int, id);
        QFETCH(QByteArray, body);
        r.prepare(QStringLiteral("ADMIN"));
        r.backend().onJson("POST", kInvitationsPath, 200, FakeBackend::fixture(QStringLiteral("company/invitation_created.json")));
        r.open();
        click(require(r.screen, invitationButtonKey(Screen::kResendPrefix, id)));
        QTRY_VERIFY(createdDialog());
        QList<RecordedRequest> posts;
        for (const RecordedRequest &request : r.backend().requestsTo(kInvitationsPath))
            if (request.method == "POST")
                posts << request;
        // Exactly one POST, so a single click cannot create two invitations.
        QCOMPARE(posts.size(), 1);
        QCOMPARE(CompanyMembersRig::bodyOf(posts.first()), json::decode(body).as_object());
        QCOMPARE(r.backend().countOf(kMembersPath), 2);
        // Escape must close the created dialog too, without the copy button being used.
        QTest::keyClick(createdDialog(), Qt::Key_Escape);
        QTRY_VERIFY(!createdDialog());
    }

    // Invitation 16 does have a resend button, but without an address there is nothing to post.
    // The click must neither send a request nor open the created dialog.
    void resendWithoutAnAddressDoesNothing()
    {
        r.prepare(QStringLiteral("OWNER"));
        r.open();
        click(require(r.screen, invitationButtonKey(Screen::kResendPrefix, 16)));
        pump(100);
        QCOMPARE(r.backend().requestsTo(kInvitationsPath).size(), 1);
        QVERIFY(!createdDialog());
    }

    // The message column holds the error code of a refusal and is empty for success. It selects
    // the branch taken at the end of the test.
    void revokeNeedsNoConfirmation_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("204 without a body") << 204 << QByteArray() << "";
        QTest::newRow("200") << 200 << QByteArray("{\"revoked\":true}") << "";
        QTest::newRow("refused") << 409 << QByteArray("{\"error\":{\"code\":\"company_invitation_not_revocable\"}}")
                                 << "company_invitation_not_revocable";
    }
    void revokeNeedsNoConfirmation()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        r.prepare(QStringLiteral("OWNER"));
        // The empty reply is built without a body or headers, because a 204 carries no JSON and
        // the screen must accept that as success.
        r.backend().on("DELETE", kInvitationsPath + QStringLiteral("/11"),
                       reply.isEmpty() ? FakeResponse{status, {}, {}} : FakeResponse::json(status, reply));
        r.open();
        click(require(r.screen, invitationButtonKey(Screen::kRevokePrefix, 11)));
        // The click alone leads to the DELETE; no question is answered in between.
        QTRY_COMPARE(r.backend().countOf(kInvitationsPath + QStringLiteral("/11")), 1);
        QCOMPARE(r.backend().requestsTo(kInvitationsPath + QStringLiteral("/11")).first().method, QByteArray("DELETE"));
        if (message.isEmpty()) {
            // Success shows only in the second load, so the test waits for it before checking that
            // no message came up.
            r.waitForLoads(2);
            pump(20);
            QCOMPARE(r.messages(), QStringList());
        } else {
            QTRY_COMPARE(r.messages().size(), 1);
            // Here message is the raw error code, which must not appear in the text shown.
            QVERIFY(!r.messages().first().contains(message));
            pump(20);
            // After a refusal the list is left as it was, without a reload.
            QCOMPARE(r.backend().countOf(kMembersPath), 1);
        }
    }
};

// The moc include below has to follow the class, because a Q_OBJECT class defined in a .cpp file
// needs its generated code in the same translation unit.
QV_TEST_CLASS(CompanyInvitationsTest)
#include "company_invitations_test.moc"
