/*
 * Drives the sign-up approval screen against a fake backend, and checks the reader of the
 * registration reply on its own. A screen test goes one way: init() prepares an owner's session,
 * openWith() registers the GET reply, opens the screen and waits for the load to end, then the
 * test registers the reply of the write it is about and clicks. Results are read back from three
 * places: the widgets, the rig's messages and the requests the backend recorded. The reply to a
 * write has to be registered before the click that sends it.
 */
#include "company_access_rig.h"
#include "support/test_registry.h"

#include "company/members/signup_approval_screen.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace testsupport;
using SignUpScreen = company::SignUpApprovalScreen;

namespace {

// GET reads the state here and PUT saves the switch; decisions go to a path below it, such as
// /company/registration/41/reject.
const QString kRegistration = QStringLiteral("/company/registration");

// Texts come in the order findChildren gives the labels, so a comparison with this list also
// checks that the e-mail precedes the name and that no further label is on the card.
QStringList cardTexts(QWidget *card)
{
    QStringList texts;
    for (QLabel *label : card->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

} // namespace

class SignUpApprovalTest : public QObject {
    Q_OBJECT
    CompanyAccessRig r;
    // Set anew by openWith() and cleared in cleanup(), so a test that opens no screen holds null
    // here.
    SignUpScreen *screen = nullptr;

    void openWith(const QByteArray &reply)
    {
        // Registered ahead of the opening, because the load waited for below is the one that
        // fetches this reply.
        r.backend().onJson("GET", kRegistration, 200, reply);
        screen = r.open(new SignUpScreen(company::SignUpApprovalServices{r.session(), r.client()}), QStringLiteral("signup"));
        QTRY_VERIFY(!screen->loading());
    }
    // Null when no card has this id, which the tests use to see that a decided sign-up has gone.
    QWidget *card(int id) { return findOrNull(screen, QString::fromLatin1(SignUpScreen::kCardPrefix) + QString::number(id)); }
    QPushButton *button(const char *prefix, int id)
    {
        return require<QPushButton>(screen, QString::fromLatin1(prefix) + QString::number(id));
    }

private Q_SLOTS:
    void init() { r.prepare(QStringLiteral("OWNER")); }
    void cleanup()
    {
        // The pointer is dropped before the fixture goes, so it does not outlive what the screen
        // was opened in.
        screen = nullptr;
        r.f.reset();
    }

    // The registration state as read: the flags only as JSON true, the user id as a number (a real
    // cut to its whole part) or a text of one, the texts in their text form; entries that are no
    // object skipped.
    void registrationReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("requiresApproval");
        QTest::addColumn<bool>("platform");
        QTest::addColumn<QStringList>("pending");  // id|email|name
        QTest::newRow("empty") << QByteArray("{}") << false << false << QStringList{};
        // The text "true" and the number 1 both read as false, and a null list reads as an empty
        // one.
        QTest::newRow("flags as texts") << QByteArray(R"({"requires_approval":"true","platform":1,"pending":null})") << false
                                        << false << QStringList{};
        // Three entries give two rows: the text "7" becomes id 7, the bare string "b@x" is
        // skipped, and 7.5 is cut to 7 while the number 9 becomes the e-mail text "9". A null name
        // reads as empty, hence the trailing bar.
        QTest::newRow("mixed list")
            << QByteArray(R"({"requires_approval":true,"platform":true,"pending":[{"user_id":"7","email":"a@x","name":null},)"
                          R"("b@x",{"user_id":7.5,"email":9,"name":"Bea"}]})")
            << true << true << QStringList{"7|a@x|", "7|9|Bea"};
        // A lone object in place of the array is not taken as a list of one.
        QTest::newRow("pending an object") << QByteArray(R"({"pending":{"user_id":1}})") << false << false << QStringList{};
    }
    void registrationReply()
    {
        QFETCH(QByteArray, reply);
        const company::RegistrationSettings read = company::readRegistrationReply(json::decode(reply).as_object());
        QTEST(read.requiresApproval, "requiresApproval");
        QTEST(read.platform, "platform");
        QStringList pending;
        // Flattening each sign-up to id|email|name lets one list comparison cover count, order and
        // fields; a missing id prints as "-", so it cannot pass for 0.
        for (const company::PendingSignUp &signUp : read.pending)
            pending << (signUp.userId ? QString::number(*signUp.userId) : QStringLiteral("-")) + QLatin1Char('|') + signUp.email
                           + QLatin1Char('|') + signUp.name;
        QTEST(pending, "pending");
    }

    void cardsShowEmailAndName()
    {
        openWith(FakeBackend::fixture(QStringLiteral("company/registration_two_pending.json")));
        // The first request on this path is the opening load, and it must already carry the
        // session's token.
        QCOMPARE(r.backend().requestsTo(kRegistration).first().header("Authorization"), QByteArray("Bearer tk-access"));
        QVERIFY(require<QCheckBox>(screen, QString::fromLatin1(SignUpScreen::kRequiresApproval))->isChecked());
        QTRY_VERIFY(isShown(screen, QString::fromLatin1(SignUpScreen::kPlatformNote)));
        // A name is shown as plain text under the e-mail; a name equal to the e-mail is shown once.
        QCOMPARE(cardTexts(card(41)), (QStringList{"nadia@example.test", "Nadia <b>Rahman</b>"}));
        QCOMPARE(cardTexts(card(42)), QStringList{"quinn@example.test"});
        // QLabel guesses the format by default and would draw the <b> in the name as bold, so the
        // text comparison above is not enough: the format of every label is checked too.
        for (QLabel *label : screen->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(!findOrNull(screen, QString::fromLatin1(SignUpScreen::kNonePending)));
        pump(20);
        saveScreenshotAndMalay(r.window(), QStringLiteral("signup_approval"));
    }

    void rejectAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancelled") << false;
        QTest::newRow("confirmed") << true;
    }
    void rejectAsksFirst()
    {
        QFETCH(bool, confirm);
        openWith(FakeBackend::fixture(QStringLiteral("company/registration_two_pending.json")));
        // Registered for the cancelled row as well, which expects to find no request here. The
        // reply lists only 42, so card 41 goes because of the reply.
        r.backend().onJson("POST", kRegistration + QStringLiteral("/41/reject"), 200,
                           "{\"requires_approval\":true,\"pending\":[{\"user_id\":42,\"email\":\"quinn@example.test\"}]}");
        click(button(SignUpScreen::kRejectPrefix, 41));
        // Looked up from a null root rather than under the screen, since the question is in a
        // modal of the window.
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(SignUpScreen::kRejectConfirm)));
        QLabel *question = nullptr;
        // The label is picked by its first word alone; the comparison after the loop then pins the
        // whole sentence, with the e-mail address in it.
        for (QLabel *label : ui::currentModal(r.window())->findChildren<QLabel *>())
            if (label->text().startsWith(QLatin1String("Reject ")))
                question = label;
        QVERIFY(question);
        QCOMPARE(question->text(), QStringLiteral("Reject nadia@example.test? The account stays switched off."));
        click(require<QPushButton>(nullptr, QString::fromLatin1(confirm ? SignUpScreen::kRejectConfirm : SignUpScreen::kRejectCancel)));
        if (confirm) {
            QTRY_VERIFY(!card(41));
            QCOMPARE(r.messages(), QStringList{"nadia@example.test rejected."});
            QCOMPARE(r.backend().requestsTo(kRegistration + QStringLiteral("/41/reject")).size(), 1);
        } else {
            QTRY_VERIFY(!ui::currentModal(r.window()));
            // A count of zero proves little right after the click, so a request sent by mistake
            // gets 50 ms to show up first.
            pump(50);
            QCOMPARE(r.backend().requestsTo(kRegistration + QStringLiteral("/41/reject")).size(), 0);
            QVERIFY(card(41));
        }
    }

    // Approval asks nothing; while it runs every control is off; its reply replaces everything.
    void approvalIsBusyThenReplacesTheList()
    {
        openWith(FakeBackend::fixture(QStringLiteral("company/registration_two_pending.json")));
        FakeResponse reply = FakeResponse::json(200, "{\"requires_approval\":false,\"pending\":[{\"user_id\":42,\"email\":\"quinn@example.test\"}]}");
        // The delay keeps the approval under way long enough for the checks between the two busy()
        // waits to see the controls switched off.
        reply.delayMs = 300;
        r.backend().on("POST", kRegistration + QStringLiteral("/41/approve"), reply);
        click(button(SignUpScreen::kApprovePrefix, 41));
        QTRY_VERIFY(screen->busy());
        QVERIFY(!ui::currentModal(r.window()));
        QVERIFY(!require<QCheckBox>(screen, QString::fromLatin1(SignUpScreen::kRequiresApproval))->isEnabled());
        // Both cards are checked, not just the one being approved: a second decision cannot start
        // while the first one runs.
        for (int id : {41, 42}) {
            QVERIFY(!button(SignUpScreen::kApprovePrefix, id)->isEnabled());
            QVERIFY(!button(SignUpScreen::kRejectPrefix, id)->isEnabled());
        }
        QTRY_VERIFY(!screen->busy());
        QTRY_VERIFY(!card(41));
        QVERIFY(card(42));
        // The fixture had the switch on and the platform note shown. The reply says false for the
        // switch and leaves "platform" out, which reads as false, so both change; merging the
        // reply into the old state would keep the note.
        QVERIFY(!require<QCheckBox>(screen, QString::fromLatin1(SignUpScreen::kRequiresApproval))->isChecked());
        QVERIFY(!isShown(screen, QString::fromLatin1(SignUpScreen::kPlatformNote)));
        QCOMPARE(r.messages(), QStringList{"nadia@example.test approved. They can sign in now."});
        // The id goes into the path as a decimal integer.
        QCOMPARE(r.backend().requestsTo(kRegistration + QStringLiteral("/41/approve")).size(), 1);
    }

    // The switch keeps the stored value while the save runs and after a failure.
    void switchShowsTheStoredValue()
    {
        openWith("{\"requires_approval\":false}");
        QTRY_VERIFY(isShown(screen, QString::fromLatin1(SignUpScreen::kNonePending)));
        r.backend().onJson("PUT", kRegistration, 400, "{\"error\":{\"code\":\"company_owner_access_required\"}}");
        auto *box = require<QCheckBox>(screen, QString::fromLatin1(SignUpScreen::kRequiresApproval));
        click(box);
        // A plain checkbox would be ticked at this point, because a click toggles it; here it
        // stays on the stored false while the PUT is still unanswered.
        QVERIFY(!box->isChecked());
        QTRY_COMPARE(r.messages().size(), 1);
        QVERIFY(!box->isChecked());
        // GET and PUT share the path, so the last request is the save. It carries the wanted
        // value, true, although the box still shows false.
        QCOMPARE(r.bodyOf(r.backend().requestsTo(kRegistration).last()), json::decode("{\"requires_approval\":true}").as_object());
        // From here on the same PUT succeeds, so the second click differs from the first only in
        // its answer.
        r.backend().onJson("PUT", kRegistration, 200, "{\"requires_approval\":true}");
        click(box);
        QTRY_VERIFY(box->isChecked());
        QCOMPARE(r.messages().last(), QStringLiteral("Sign-up approval saved."));
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after it.
QV_TEST_CLASS(SignUpApprovalTest)
#include "signup_approval_test.moc"
