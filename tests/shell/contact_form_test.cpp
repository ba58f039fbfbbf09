/*
 * Drives the contact form as a user would: it fills the fields, picks files through a fake file
 * dialog, presses Submit, and then looks at both the page and the request that the fake backend
 * recorded. init() signs in and applies a brand before it builds the screen, since the form takes
 * its name, email and support address from them. The screen is pushed over a home page in a
 * navigator, so a test can tell whether the form closed or stayed. Short notices are read from a
 * messenger in the same window, reached by the application through a global key.
 */
#include "support/screen_fixture.h"
#include "support/hostile_file_names.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "shell/app_context.h"
#include "shell/contact_us_screen.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/style.h"
#include "ui/widgets/form_field.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using shell::ContactUsScreen;

namespace {

// Relies on the line edit being a direct child of its FormField. With another widget in between
// the cast gives null, and the callers use the result unchecked.
ui::FormField *fieldOf(QWidget *root, const char *key)
{
    return qobject_cast<ui::FormField *>(require<QLineEdit>(root, key)->parentWidget());
}

} // namespace

class ContactFormTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // These raw pointers are valid from init() to cleanup(). The navigator and the messenger
    // belong to the fixture's window and are destroyed with it.
    ui::Navigator *navigator = nullptr;
    ContactUsScreen *screen = nullptr;
    // One directory serves all the tests of the class and is deleted with the test object. A file
    // made again under the same name is truncated first.
    QTemporaryDir dir;
    ui::Messenger *messenger = nullptr;

    QWidget *window() { return f->window.get(); }
    // Writes size bytes of 'x', so a test can recognise the content in a request body. The QFile
    // closes as the function returns, which puts all the bytes on disk before the path is used.
    QString makeFile(const QString &name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(size, 'x'));
        return path;
    }
    // Sets just the two fields that the profile does not fill. The subject is padded on purpose:
    // tests look for the trimmed text in the request and the untouched text in the field.
    void fillValidForm()
    {
        require<QLineEdit>(screen, ContactUsScreen::kSubject)->setText(QStringLiteral("  Chart lag  "));
        require<QPlainTextEdit>(screen, ContactUsScreen::kDescription)->setPlainText(QStringLiteral("The chart is slow today"));
    }
    // Gives an empty text when there is no snack bar, so comparing with QString() checks that none
    // is shown.
    QString snack() { auto *l = findOrNull<QLabel>(window(), ui::Messenger::kText); return l ? l->text() : QString(); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>(ScreenFixture::Context::Build, QSize(800, 900));
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.displayName = QStringLiteral("Lee");
        // Signing in and branding come before the screen is constructed, so that its fields and
        // the support address have values from the start.
        f->signIn(profile, QStringLiteral("tok-contact"));
        f->context->siteSettings.applyBrandSiteInfo(1, json::Object{{"support_email", "help@example.com"}});
        navigator = new ui::Navigator;
        window()->layout()->addWidget(navigator);
        messenger = new ui::Messenger(window());
        ui::appMessengerKey().set(messenger);
        // The page underneath gives the navigator something to return to when the form closes.
        navigator->push(new QWidget, QStringLiteral("home"));
        screen = new ContactUsScreen(f->context->session, f->context->backend, f->context->siteSettings);
        navigator->push(screen, QStringLiteral("contact"));
        pump(20);
    }
    void cleanup()
    {
        // The key is global and outlives the window, so it is cleared before the messenger it
        // points to is destroyed.
        ui::appMessengerKey().set(nullptr);
        f.reset();
    }

    void validation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("errors");  // name, email, subject, description
        // A name or description made of spaces counts as empty and gets the "required" message,
        // not the one about length.
        QTest::newRow("all empty") << " " << "" << "" << "  "
                                   << QStringList{"Name is required", "Email is required", "Subject is required",
                                                  "Description is required"};
        // The length is taken after trimming: thirteen characters are typed, nine remain, and ten
        // are needed.
        QTest::newRow("no at-sign, nine characters") << "Lee" << "lee.example.com" << "Hi" << "  123456789  "
                                   << QStringList{"", "Enter a valid email address", "", "Please enter at least 10 characters"};
        // The lowest input that passes: an email needs no more than text and an at-sign here, and
        // the description has exactly ten characters once its two spaces are gone.
        QTest::newRow("bare at-sign, ten characters") << "Lee" << "lee@" << "Hi" << " 1234567890 "
                                                      << QStringList{"", "", "", ""};
    }
    void validation()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, subject);
        QFETCH(QString, description);
        QFETCH(QStringList, errors);
        // A valid form is sent; the reply never comes, so the form stays to be read.
        f->backend.on("POST", QStringLiteral("/contact-requests"), FakeResponse::never());
        // Overwrites what the profile filled in, so the row alone decides the name and the email.
        require<QLineEdit>(screen, ContactUsScreen::kName)->setText(name);
        require<QLineEdit>(screen, ContactUsScreen::kEmail)->setText(email);
        require<QLineEdit>(screen, ContactUsScreen::kSubject)->setText(subject);
        require<QPlainTextEdit>(screen, ContactUsScreen::kDescription)->setPlainText(description);
        click(require<QPushButton>(screen, ContactUsScreen::kSubmit));
        pump(20);
        QCOMPARE(fieldOf(screen, ContactUsScreen::kName)->error(), errors[0]);
        QCOMPARE(fieldOf(screen, ContactUsScreen::kEmail)->error(), errors[1]);
        QCOMPARE(fieldOf(screen, ContactUsScreen::kSubject)->error(), errors[2]);
        // The description is a QPlainTextEdit with an error label of its own, so fieldOf() does
        // not apply to it.
        QCOMPARE(require<QLabel>(screen, ContactUsScreen::kDescriptionError)->text(), errors[3]);
        // Four empty errors mean a valid row. That one must reach the backend, while a row with an
        // error must send nothing.
        const bool valid = errors == QStringList{"", "", "", ""};
        if (valid)
            QVERIFY(f->backend.waitForRequest(QStringLiteral("/contact-requests")));
        else
            QCOMPARE(f->backend.countOf(QStringLiteral("/contact-requests")), 0);
    }

    void hardLimitsWithCounters()
    {
        auto *name = require<QLineEdit>(screen, ContactUsScreen::kName);
        QCOMPARE(name->maxLength(), shell::kContactNameMax);
        QCOMPARE(require<QLineEdit>(screen, ContactUsScreen::kSubject)->maxLength(), shell::kContactSubjectMax);
        auto *description = require<QPlainTextEdit>(screen, ContactUsScreen::kDescription);
        // QPlainTextEdit has no maximum length of its own, so the limit is tested by its effect:
        // 10005 characters go in and 10000 remain.
        description->setPlainText(QString(shell::kContactDescriptionMax + 5, u'a'));
        QCOMPARE(description->toPlainText().size(), shell::kContactDescriptionMax);
        QVERIFY(!screen->findChildren<QLabel *>().isEmpty());
        bool counterShown = false;
        // The counter is found by its text among all the labels of the screen, and one match is
        // enough.
        for (QLabel *label : screen->findChildren<QLabel *>())
            counterShown |= label->text() == QStringLiteral("10000/10000");
        QVERIFY(counterShown);
    }

    void attachmentLimitAndMultipartBody()
    {
        f->backend.onJson("POST", QStringLiteral("/contact-requests"), 201, "{\"id\":1}");
        // The two sides of the limit: a file of exactly the maximum size is accepted, and one byte
        // more is refused.
        const QString fits = makeFile(QStringLiteral("report.log"), shell::kContactAttachmentMaxBytes);
        const QString tooLarge = makeFile(QStringLiteral("big.log"), shell::kContactAttachmentMaxBytes + 1);
        // The fake dialog hands these out in order, the first to the button and the second to the
        // click on the row.
        f->doubles.fileDialogs->answers = {fits, tooLarge};
        click(require<QToolButton>(screen, ContactUsScreen::kPickAttachment));
        QTRY_COMPARE(screen->attachmentPath(), std::optional<QString>(fits));
        QCOMPARE(require<QLabel>(screen, ContactUsScreen::kAttachmentName)->text(), QStringLiteral("report.log"));
        click(require<QWidget>(screen, ContactUsScreen::kAttachmentRow));  // the row picks again
        QTRY_COMPARE(snack(), QStringLiteral("Attachment must be 5 MB or smaller"));
        QCOMPARE(screen->attachmentPath(), std::optional<QString>(fits));  // the previous one stays

        // The indexes are tied to the values expected in the body below: severity 0 is sent as P0,
        // category 2 as bug_report.
        require<QComboBox>(screen, ContactUsScreen::kSeverity)->setCurrentIndex(0);
        require<QComboBox>(screen, ContactUsScreen::kCategory)->setCurrentIndex(2);
        fillValidForm();
        // Takes the size refusal away before the screenshot and before the wait for the success
        // text.
        messenger->clearSnackBars();
        window()->resize(800, 1100);
        pump(50);
        saveScreenshot(window(), QStringLiteral("contact_form"));
        click(require<QPushButton>(screen, ContactUsScreen::kSubmit));
        // A 5 MB multipart body: time enough for a busy machine to send and parse it.
        QVERIFY(f->backend.waitForRequest(QStringLiteral("/contact-requests"), 1, 20000));
        const RecordedRequest sent = f->backend.requestsTo(QStringLiteral("/contact-requests")).value(0);
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok-contact"));
        QVERIFY(!sent.header("X-App-Corp-Id").isEmpty());
        // The parts must come in the listed order. Each search starts at the previous match and
        // has to end beyond it, so a missing part (-1) fails as well as one that comes too early.
        // Starting at 0 works for the first part because a boundary line precedes it.
        qsizetype at = 0;
        // Each pattern runs from the field's name over the blank line to the end of its value, so
        // "Chart lag" followed by the line break proves that the typed spaces were trimmed.
        for (const QByteArray part : {QByteArray("name=\"name\"\r\n\r\nLee\r\n"), QByteArray("name=\"email\"\r\n\r\nlee@example.com\r\n"),
                                      QByteArray("name=\"severity\"\r\n\r\nP0\r\n"), QByteArray("name=\"category\"\r\n\r\nbug_report\r\n"),
                                      QByteArray("name=\"subject\"\r\n\r\nChart lag\r\n"),
                                      QByteArray("name=\"description\"\r\n\r\nThe chart is slow today\r\n"),
                                      QByteArray("name=\"attachment\"; filename=\"report.log\"")}) {
            const qsizetype found = sent.body.indexOf(part, at);
            QVERIFY2(found > at, part.constData());
            at = found;
        }
        QVERIFY(!sent.body.contains(dir.path().toUtf8()));  // the name only, never the path
        // QByteArray::count() counts overlapping matches, so a longer run of 'x' would give more
        // than one. With a limit of 3, "xxx" counts 1 and "xxxx" counts 2. One match therefore
        // means the file arrived whole, once and without extra bytes.
        QCOMPARE(sent.body.count(QByteArray(shell::kContactAttachmentMaxBytes, 'x')), 1);
        // Success closes the form.
        QTRY_COMPARE(snack(), QStringLiteral("Your request has been submitted to support."));
        // Closing the page may follow the notice a little later, hence the wait.
        QTRY_VERIFY(!navigator->holdsPage(screen));
    }

    // The rows supply the two columns fetched below: the name that the file gets on disk, and the
    // bytes expected for it in the request.
    void hostileFileNameStaysInItsHeader_data() { addHostileFileNameRows(QStringLiteral("log")); }
    void hostileFileNameStaysInItsHeader()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, sent);
        f->backend.onJson("POST", QStringLiteral("/contact-requests"), 201, "{\"id\":1}");
        f->doubles.fileDialogs->answers = {makeFile(name, 10)};
        click(require<QToolButton>(screen, ContactUsScreen::kPickAttachment));
        QTRY_VERIFY(screen->attachmentPath());
        fillValidForm();
        click(require<QPushButton>(screen, ContactUsScreen::kSubmit));
        QVERIFY(f->backend.waitForRequest(QStringLiteral("/contact-requests"), 1, 20000));
        // Ten bytes of 'x' are the whole content, so anything from the name that spilled over into
        // the part's body would show.
        checkFilePart(f->backend.requestsTo(QStringLiteral("/contact-requests")).value(0), "attachment", sent, QByteArray(10, 'x'));
    }

    void removedAttachmentSendsNoFilePartAndFailureKeepsTheForm()
    {
        f->backend.onJson("POST", QStringLiteral("/contact-requests"), 422,
                          "{\"error\":{\"code\":\"contact_support_not_configured\"}}");
        f->doubles.fileDialogs->answers = {makeFile(QStringLiteral("a.txt"), 10)};
        click(require<QToolButton>(screen, ContactUsScreen::kPickAttachment));
        QTRY_VERIFY(screen->attachmentPath());
        click(require<QToolButton>(screen, ContactUsScreen::kRemoveAttachment));
        // Removing takes effect within the click, unlike picking, which is waited for.
        QVERIFY(!screen->attachmentPath());
        QVERIFY(isShown(screen, ContactUsScreen::kPickAttachment));
        fillValidForm();
        click(require<QPushButton>(screen, ContactUsScreen::kSubmit));
        // A 5 MB multipart body: time enough for a busy machine to send and parse it.
        QVERIFY(f->backend.waitForRequest(QStringLiteral("/contact-requests"), 1, 20000));
        // The request arriving does not mean that the answer has been handled. The message is read
        // once the screen has stopped submitting.
        QTRY_VERIFY(!screen->submitting());
        // The refusal above Submit, on the page; no snack bar.
        auto *line = require<QLabel>(screen, ContactUsScreen::kMessage);
        // isVisibleTo() asks whether the label itself is hidden within the screen, whatever the
        // state of the window around it.
        QVERIFY(line->isVisibleTo(screen));
        QVERIFY2(line->text().startsWith(QStringLiteral("Unable to submit contact request: ")), qPrintable(line->text()));
        QCOMPARE(snack(), QString());
        QVERIFY(!f->backend.requestsTo(QStringLiteral("/contact-requests")).value(0).body.contains("name=\"attachment\""));
        QVERIFY(navigator->holdsPage(screen));
        // The spaces are still there: trimming applies to what is sent, not to what the user
        // typed.
        QCOMPARE(require<QLineEdit>(screen, ContactUsScreen::kSubject)->text(), QStringLiteral("  Chart lag  "));
    }

    // A refusal naming one of the form's fields shows under it alone, with everything as typed.
    void refusalUnderTheFieldItNames_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("key");
        // The first column is the field's name as the backend gives it, the second the object name
        // of the line edit that must show the message.
        QTest::newRow("subject") << "subject" << QString::fromLatin1(ContactUsScreen::kSubject);
        QTest::newRow("email") << "email" << QString::fromLatin1(ContactUsScreen::kEmail);
    }
    void refusalUnderTheFieldItNames()
    {
        QFETCH(QString, field);
        QFETCH(QString, key);
        // The row's name is spliced into params.field, giving for example
        // "params":{"field":"subject"}. That entry leads the message to its field.
        f->backend.onJson("POST", QStringLiteral("/contact-requests"), 400,
                          R"({"error":{"code":"x","message":"Not accepted here","params":{"field":")" + field.toUtf8() + R"("}}})");
        fillValidForm();
        require<QLineEdit>(screen, ContactUsScreen::kEmail)->setText(QStringLiteral("ann@example.com"));
        click(require<QPushButton>(screen, ContactUsScreen::kSubmit));
        QVERIFY(f->backend.waitForRequest(QStringLiteral("/contact-requests")));
        QTRY_VERIFY(!screen->submitting());
        QCOMPARE(fieldErrorOf(require<QLineEdit>(screen, key)), QStringLiteral("Not accepted here"));
        // The general line above Submit stays hidden, so the same refusal is not shown twice.
        QVERIFY(!require<QLabel>(screen, ContactUsScreen::kMessage)->isVisibleTo(screen));
        QCOMPARE(require<QLineEdit>(screen, ContactUsScreen::kSubject)->text(), QStringLiteral("  Chart lag  "));
        QCOMPARE(snack(), QString());
        QVERIFY(navigator->holdsPage(screen));
    }

    void choicesStackBelow560_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<bool>("sideBySide");
        // The two widths on either side of the switch: 559 still stacks the choices, 560 is the
        // first to put them side by side.
        QTest::newRow("559") << 559 << false;
        QTest::newRow("560") << 560 << true;
    }
    void choicesStackBelow560()
    {
        QFETCH(int, available);
        QFETCH(bool, sideBySide);
        // The choices get the page's width less a margin on each side, so both margins are added
        // to leave them exactly the width of the row.
        navigator->resize(available + 2 * ui::kSpacingL, 900);
        screen->resize(available + 2 * ui::kSpacingL, 900);
        pump(20);
        auto *layout = qobject_cast<QBoxLayout *>(require<QWidget>(screen, ContactUsScreen::kChoices)->layout());
        // Comparing two booleans covers both rows: a stacked layout has another direction and must
        // give false.
        QCOMPARE(layout->direction() == QBoxLayout::LeftToRight, sideBySide);
    }

    void copySupportEmail()
    {
        // The address is the one from the brand that init() applied.
        QCOMPARE(require<QLabel>(screen, ContactUsScreen::kSupportEmail)->text(), QStringLiteral("help@example.com"));
        click(require<QToolButton>(screen, ContactUsScreen::kCopySupportEmail));
        QCOMPARE(f->doubles.clipboard->text(), QStringLiteral("help@example.com"));
        QTRY_COMPARE(snack(), QStringLiteral("Support email copied: help@example.com"));
    }
};

QV_TEST_CLASS(ContactFormTest)
#include "contact_form_test.moc"
